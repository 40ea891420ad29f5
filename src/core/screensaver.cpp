#include "screensaver.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dormil {

namespace {

[[noreturn]] void RegistryError(const char* text, const std::string& name) {
  throw ERegistryException(std::string(text) + " '" + name + "'");
}

}  // namespace

// Desktop key access -----------------------------------------------------------

DesktopKeyAccess::DesktopKeyAccess(Registry& registry) : registry_(registry) {
  const char* path = kDesktopKeyPath;
  if (*path == '\\') ++path;  // absolute path: opened from the root key itself
  KeyHandle key = 0;
  std::uint32_t disposition = 0;
  // key_ is set only on success; its zero is what the other members and the destructor test to see
  // that there is nothing to use or close.
  if (registry_.RegCreateKeyExA(kHkeyCurrentUser, path, kRegOptionNonVolatile, kKeyAllAccess, &key,
                                &disposition) == kErrorSuccess) {
    key_ = key;
  }
}

DesktopKeyAccess::~DesktopKeyAccess() {
  if (key_ != 0) registry_.RegCloseKey(key_);
}

std::string DesktopKeyAccess::ReadString(const std::string& name) {
  if (key_ == 0) return {};
  std::uint32_t type = kRegNone;
  std::uint32_t size = 0;
  // The first query only learns the size. Its failure counts as a missing value and gives "",
  // whereas a failure of the second throws, since the value was there a moment ago. A value of
  // zero bytes returns here, before its type is looked at.
  if (registry_.RegQueryValueExA(key_, name, &type, nullptr, &size) != kErrorSuccess || size == 0) {
    return {};
  }
  std::string data(size, '\0');
  // The second query overwrites its size argument, so the buffer's own size is kept apart to cap
  // the result.
  std::uint32_t got = size;
  if (registry_.RegQueryValueExA(key_, name, &type, reinterpret_cast<std::uint8_t*>(data.data()),
                                 &got) != kErrorSuccess) {
    RegistryError("Failed to get data for", name);
  }
  // Uses the type from the second query, the one that belongs to the bytes just read.
  if (type != kRegSz && type != kRegExpandSz) RegistryError("Invalid data type for", name);
  data.resize(std::min<std::size_t>(got, size));
  // Six stored bytes "a.scr" plus zero become five characters; data stored without a terminator is
  // kept whole.
  std::size_t zero = data.find('\0');
  if (zero != std::string::npos) data.resize(zero);
  return data;
}

void DesktopKeyAccess::WriteString(const std::string& name, const std::string& value) {
  if (key_ == 0) RegistryError("Failed to set data for", name);
  // c_str() carries the one terminating zero byte.
  if (registry_.RegSetValueExA(key_, name, kRegSz,
                               reinterpret_cast<const std::uint8_t*>(value.c_str()),
                               static_cast<std::uint32_t>(value.size() + 1)) != kErrorSuccess) {
    RegistryError("Failed to set data for", name);
  }
}

// System parameters ------------------------------------------------------------

bool IsScreenSaverActive(ScreenSaverSettings& settings) {
  // A failed query counts as inactive, so StartScreenSaver then does nothing.
  std::int32_t active = 0;
  return settings.SystemParametersInfoA(kSpiGetScreenSaveActive, 0, &active, 0) != 0 && active != 0;
}

bool StartScreenSaver(ScreenSaverSettings& settings, Session& session) {
  if (!IsScreenSaverActive(settings)) return false;
  // Posting returns without waiting for the message to be handled, so true means the start was
  // requested, not that the screensaver is already showing.
  session.PostMessageA(session.GetDesktopWindow(), kWmSysCommand, kScScreenSave, 0);
  return true;
}

void SetScreenSaverActive(ScreenSaverSettings& settings, bool enable) {
  // The last argument, 0, asks neither for the user profile to be updated nor for a change
  // broadcast; the same holds for the other set calls here.
  settings.SystemParametersInfoA(kSpiSetScreenSaveActive, enable ? 1 : 0, nullptr, 0);
}

int GetScreenSaverTimeout(ScreenSaverSettings& settings) {
  std::int32_t seconds = 0;
  if (settings.SystemParametersInfoA(kSpiGetScreenSaveTimeout, 0, &seconds, 0) == 0) return 0;
  // 90 seconds give 1 and 59 give 0, so 0 can also stand for a timeout under a minute, not just
  // for a failed call.
  return seconds / 60;  // truncates toward zero
}

bool SetScreenSaverTimeout(ScreenSaverSettings& settings, int minutes) {
  // Refused values never reach Windows. Accepted ones are converted to seconds, 10 minutes
  // becoming 600.
  if (minutes < 1 || minutes > 60) return false;
  return settings.SystemParametersInfoA(kSpiSetScreenSaveTimeout,
                                        static_cast<std::uint32_t>(minutes * 60), nullptr, 0) != 0;
}

bool SetSessionScreenSaveSecure(ScreenSaverSettings& settings, bool secure) {
  return settings.SystemParametersInfoA(kSpiSetScreenSaveSecure, secure ? 1 : 0, nullptr, 0) != 0;
}

bool IsScreenSaverRunning(ScreenSaverSettings& settings) {
  std::int32_t running = 0;
  return settings.SystemParametersInfoA(kSpiGetScreenSaverRunning, 0, &running, 0) != 0 &&
         running != 0;
}

namespace {

// Whether `text` starts at `at` with `word`, letters A to Z without case.
bool StartsWithNoCase(const std::string& text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

std::string ResolveScreenSaverPath(const std::string& value, const std::string& windowsDir,
                                   const std::function<bool(const std::string&)>& exists) {
  std::string path;
  for (std::size_t i = 0; i < value.size();) {
    bool replaced = false;
    for (const std::string_view name :
         {std::string_view("%SYSTEMROOT%"), std::string_view("%WINDIR%")}) {
      if (value[i] == '%' && StartsWithNoCase(value, i, name)) {
        path += windowsDir;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) path += value[i++];
  }
  if (path.empty() || path.find_first_of("\\/:") != std::string::npos) return path;
  const std::string inSystem = windowsDir + "\\System32\\" + path;
  if (exists(inSystem)) return inSystem;
  const std::string inWindows = windowsDir + "\\" + path;
  return exists(inWindows) ? inWindows : inSystem;
}

// Registry values --------------------------------------------------------------

std::string ReadScreenSaverPath(Registry& registry) {
  // The key closes on return, and also when ReadString throws.
  DesktopKeyAccess access(registry);
  return access.ReadString(kScreenSaverPathValue);
}

void WriteScreenSaverPath(Registry& registry, const std::string& path) {
  DesktopKeyAccess access(registry);
  access.WriteString(kScreenSaverPathValue, path);
}

// Taking an open access lets a caller do several reads and writes on one key.
std::string ReadScreenSaverSecure(DesktopKeyAccess& access) {
  return access.ReadString(kScreenSaverSecureValue);
}

void WriteScreenSaverSecure(DesktopKeyAccess& access, const std::string& value) {
  access.WriteString(kScreenSaverSecureValue, value);
}

}  // namespace dormil
