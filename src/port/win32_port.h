// Win32Port: the real Windows behind the WinPort interface. Each method is the
// one Windows call it names (the ANSI "A" form), with the types of port.h.
#pragma once

#include "port.h"

namespace dormil {

// Handles cross this interface as plain integers and are cast back to Windows types in the method
// bodies. Optional out-parameters are checked for null before they are written, and registry calls
// return their status directly instead of through GetLastError.
class Win32Port : public WinPort {
 public:
  int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                            std::uint32_t fWinIni) override;
  WindowHandle GetDesktopWindow() override;
  // Only queues the message; a nonzero result does not mean that the window has handled it.
  int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                   std::intptr_t lParam) override;
  // Enables the privilege in the process token, which ExitWindowsEx needs for shutting down or
  // restarting. False also when the account does not hold the privilege.
  bool EnableShutdownPrivilege() override;
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;
  // The caller closes the returned key with RegCloseKey. With a null result the key is created or
  // opened and closed again at once.
  long RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                       std::uint32_t access, KeyHandle* result,
                       std::uint32_t* disposition) override;
  // On entry size is the capacity of data in bytes, on return the size of the value; type is
  // written on success and on ERROR_MORE_DATA.
  long RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override;
  long RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                      const std::uint8_t* data, std::uint32_t size) override;
  long RegCloseKey(KeyHandle key) override;
  // Fails when the key does not exist, where RegCreateKeyExA would create it; result is written
  // only on success.
  long RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                     KeyHandle* result) override;
  // A nonzero result means locking was started, not finished; error is written only on failure.
  int LockWorkStation(long* error) override;
  // Returns 0 on failure, not INVALID_HANDLE_VALUE. A nonzero search must be ended with FindClose.
  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override;
  // 0 means no more entries or an error, and data is then left unchanged.
  int FindNextFileA(FindHandle search, FindData* data) override;
  int FindClose(FindHandle search) override;
  std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) override;
  // Opens the path, so it must exist, and returns the resolved name without its long-path prefix.
  bool GetFinalPathNameA(const std::string& path, std::string* finalPath) override;
  bool IsDBCSLeadByte(std::uint8_t byte) override;
  std::uint32_t GetACP() override;
  // Files, programs and the running instance: win32_port_programs.cpp.
  std::uint32_t GetFileAttributesA(const std::string& path) override;
  bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::uint32_t size,
                     std::string* bytes) override;
  bool GetFileDescriptionA(const std::string& path, std::string* description) override;
  bool LoadStringFromFileA(const std::string& path, std::uint32_t id, std::string* text) override;
  int CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                     const std::string& currentDirectory, long* error) override;
  KernelHandle CreateMutexA(const std::string& name, bool* alreadyExisted) override;
  int CloseHandle(KernelHandle handle) override;
  WindowHandle FindWindowA(const std::string& className) override;
  std::uint32_t RegisterWindowMessageA(const std::string& name) override;
  std::intptr_t SendMessageTimeoutA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                    std::intptr_t lParam, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override;
  int AllowSetForegroundWindow(std::uint32_t processId) override;
  // This and the three methods after it have the same signatures as in Win32Clock.
  std::uint64_t GetTickCount64() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t GetSystemTimeAsFileTime() override;
  std::string FormatTimeOfDay(std::uint64_t utcFileTime) override;
};

}  // namespace dormil
