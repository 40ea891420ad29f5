// Screensaver settings and discovery: every read and write of Windows'
// screensaver configuration, the start of the screensaver, and the search for
// screensaver files. Plain routines without state; each asks Windows afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "error.h"
#include "registry.h"
#include "screen_saver_settings.h"
#include "session.h"

namespace dormil {

// Error raised by a desktop key read or write. Its message is exactly one of
// "Invalid data type for '%s'", "Failed to get data for '%s'",
// "Failed to set data for '%s'" with the value's name for %s.
class ERegistryException : public Error {
 public:
  using Error::Error;
};

inline constexpr const char* kDesktopKeyPath = "\\Control Panel\\Desktop";
inline constexpr const char* kScreenSaverPathValue = "SCRNSAVE.EXE";
inline constexpr const char* kScreenSaverSecureValue = "ScreenSaverIsSecure";

// One desktop key access: opens "\Control Panel\Desktop" under
// HKEY_CURRENT_USER with KEY_ALL_ACCESS, creating it when missing, and closes
// it when the object goes out of scope, on every path. A failed open is not
// reported: reads then give "" and writes fail.
class DesktopKeyAccess {
 public:
  explicit DesktopKeyAccess(Registry& registry);
  ~DesktopKeyAccess();
  DesktopKeyAccess(const DesktopKeyAccess&) = delete;
  DesktopKeyAccess& operator=(const DesktopKeyAccess&) = delete;

  bool IsOpen() const { return key_ != 0; }
  // Read of a string value: "" when missing, no key open or 0 bytes;
  // REG_SZ/REG_EXPAND_SZ up to the first zero byte, not expanded; other types
  // throw "Invalid data type for '%s'"; a value that grew between the size and
  // data queries throws "Failed to get data for '%s'".
  std::string ReadString(const std::string& name);
  // Write as REG_SZ with one terminating zero byte; throws
  // "Failed to set data for '%s'" when refused or no key is open.
  void WriteString(const std::string& name, const std::string& value);

 private:
  Registry& registry_;
  KeyHandle key_ = 0;
};

// Part of the settings interface used by the window and the commands.
bool StartScreenSaver(ScreenSaverSettings& settings, Session& session);
bool IsScreenSaverActive(ScreenSaverSettings& settings);
void SetScreenSaverActive(ScreenSaverSettings& settings, bool enable);
int GetScreenSaverTimeout(ScreenSaverSettings& settings);  // whole minutes, 0 on failure
bool SetScreenSaverTimeout(ScreenSaverSettings& settings, int minutes);  // 1..60 checked first
std::string ReadScreenSaverPath(Registry& registry);
void WriteScreenSaverPath(Registry& registry, const std::string& path);
std::string ReadScreenSaverSecure(DesktopKeyAccess& access);
void WriteScreenSaverSecure(DesktopKeyAccess& access, const std::string& value);
// Session password-on-resume flag (SPI_SETSCREENSAVESECURE): true when
// Windows took it. Windows before Vista (and Wine) lack the action.
bool SetSessionScreenSaveSecure(ScreenSaverSettings& settings, bool secure);
// Whether a screensaver runs now (SPI_GETSCREENSAVERRUNNING); false when the
// query fails.
bool IsScreenSaverRunning(ScreenSaverSettings& settings);

// The file Windows starts for a "SCRNSAVE.EXE" value, for `windowsDir` (no
// trailing backslash): "%SystemRoot%" and "%windir%" (any case) stand for
// the Windows directory; a bare file name (no "\", "/" or ":") is found in
// the system directory, then in the Windows directory, as Windows finds it,
// and is the system directory's when in neither. `exists` tells whether a
// path names a file.
std::string ResolveScreenSaverPath(const std::string& value, const std::string& windowsDir,
                                   const std::function<bool(const std::string&)>& exists);

}  // namespace dormil
