// The probe's commands for the lock, pause and policy scenarios (lock_and_state.sh and its
// neighbours), kept apart from probe.cpp's own:
//   policy get|set-sz|set-dword|del NAME [VALUE]
//       a value of the screensaver's policy key (HKCU, Software\Policies\Microsoft\Windows,
//       then Control Panel\Desktop), as `reg` does for the user's own key
//   spi-send set-active VALUE [HWND TEXT TIMEOUT_MS]
//       switches the screensaver as another program does: SPI_SETSCREENSAVEACTIVE with
//       SPIF_UPDATEINIFILE | SPIF_SENDCHANGE, which stores it and broadcasts WM_SETTINGCHANGE
//       (Wine broadcasts only with both); with HWND, it then waits until that
//       window's text reads TEXT and prints "ms=N", the time from the switch to then (status 1
//       when it does not within TIMEOUT_MS)
//   send HWND MESSAGE WPARAM LPARAM
//       SendMessageTimeout; prints the answer
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lock_checks {

constexpr char kPolicyKey[] = "Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";

long long Number(const char* text) { return std::strtoll(text, nullptr, 0); }

class OpenKey {
 public:
  OpenKey() {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPolicyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

int Policy(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string op = argv[2];
  const char* name = argv[3];
  OpenKey key;
  if (key.get() == nullptr) return 3;
  if (op == "get") {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      std::printf("missing\n");
      return 0;
    }
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(key.get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      return 3;
    }
    if (type == REG_DWORD && size == sizeof(DWORD)) {
      DWORD value = 0;
      std::memcpy(&value, data.data(), sizeof value);
      std::printf("REG_DWORD\t%lu\n", value);
    } else {
      std::printf("REG_SZ\t%s\n", reinterpret_cast<const char*>(data.data()));
    }
    return 0;
  }
  if (op == "set-sz" && argc >= 5) {
    const char* data = argv[4];
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                          static_cast<DWORD>(std::strlen(data) + 1)) == ERROR_SUCCESS
               ? 0
               : 1;
  }
  if (op == "set-dword" && argc >= 5) {
    const auto value = static_cast<DWORD>(Number(argv[4]));
    return RegSetValueExA(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS
               ? 0
               : 1;
  }
  if (op == "del") {
    const LONG rc = RegDeleteValueA(key.get(), name);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  return 2;
}

void Pump(DWORD milliseconds) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::string TextOf(HWND window) {
  char text[256] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 2000, &copied)) {
    return "<no answer>";
  }
  return text;
}

int SpiSend(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "set-active") != 0) return 2;
  // A window of its own: under Wine the display driver takes the switch from a process that has
  // one (see platform-notes).
  HWND own =
      CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  const auto start = std::chrono::steady_clock::now();
  const BOOL ok = SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(Number(argv[3])),
                                        nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  int status = ok ? 0 : 1;
  if (ok && argc >= 7) {
    const auto watched = reinterpret_cast<HWND>(static_cast<UINT_PTR>(Number(argv[4])));
    const std::string wanted = argv[5];
    const auto limit = std::chrono::milliseconds(Number(argv[6]));
    status = 1;
    for (;;) {
      const auto elapsed = std::chrono::steady_clock::now() - start;
      if (TextOf(watched) == wanted) {
        std::printf("ms=%lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        status = 0;
        break;
      }
      if (elapsed > limit) break;
      Pump(10);
    }
  }
  for (int i = 0; i < 4; ++i) Pump(25);  // the display driver passes the switch on
  if (own != nullptr) DestroyWindow(own);
  return status;
}

int Send(int argc, char** argv) {
  if (argc < 6) return 2;
  const auto window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(Number(argv[2])));
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(
          window, static_cast<UINT>(Number(argv[3])), static_cast<WPARAM>(Number(argv[4])),
          static_cast<LPARAM>(Number(argv[5])), SMTO_ABORTIFHUNG, 10000, &answer)) {
    return 3;
  }
  std::printf("%lld\n", static_cast<long long>(answer));
  return 0;
}

}  // namespace lock_checks

// -1 when the command is none of these.
int RunLockChecks(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string command = argv[1];
  if (command == "policy") return lock_checks::Policy(argc, argv);
  if (command == "spi-send") return lock_checks::SpiSend(argc, argv);
  if (command == "send") return lock_checks::Send(argc, argv);
  return -1;
}
