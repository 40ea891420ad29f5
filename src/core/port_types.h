// The portable types of the ports to Windows: handles, the constants of the
// Windows calls Dormil makes, and a file search's entry. The ports themselves
// (screen_saver_settings.h, registry.h, file_system.h, programs.h,
// session.h, clock.h) use nothing but these, so that the core builds and is
// tested without <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dormil {

// Opaque handles. Zero is never a valid handle of any kind.
using KeyHandle = std::uintptr_t;
using FindHandle = std::uintptr_t;
using WindowHandle = std::uintptr_t;
using KernelHandle = std::uintptr_t;

// Predefined root keys, same values as HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE on Windows.
inline constexpr KeyHandle kHkeyCurrentUser = 0x80000001u;
inline constexpr KeyHandle kHkeyLocalMachine = 0x80000002u;

// Win32 error codes the core and the ports rely on.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorCallNotImplemented = 120;
inline constexpr long kErrorBadPathname = 161;
inline constexpr long kErrorPrivilegeNotHeld = 1314;
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorKeyDeleted = 1018;

// Registry value types.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// Registry access and options.
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kKeyRead = 0x20019;  // KEY_READ
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kRegOptionNonVolatile = 0;
// The key lives only until the user's hive is unloaded (the session's end).
inline constexpr std::uint32_t kRegOptionVolatile = 1;

// System parameters actions used by Dormil.
inline constexpr std::uint32_t kSpiGetScreenSaveTimeout = 14;
inline constexpr std::uint32_t kSpiSetScreenSaveTimeout = 15;
inline constexpr std::uint32_t kSpiGetScreenSaveActive = 16;
inline constexpr std::uint32_t kSpiSetScreenSaveActive = 17;
inline constexpr std::uint32_t kSpiGetScreenSaveSecure = 0x76;
inline constexpr std::uint32_t kSpiSetScreenSaveSecure = 0x77;
inline constexpr std::uint32_t kSpiGetScreenSaverRunning = 0x72;

// Window messages.
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uintptr_t kScScreenSave = 0xF140;

// File attributes.
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeSystem = 0x04;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;

// ExitWindowsEx flags.
inline constexpr std::uint32_t kEwxShutdown = 0x01;
inline constexpr std::uint32_t kEwxForce = 0x04;
inline constexpr std::uint32_t kEwxForceIfHung = 0x10;

// GetFileAttributesA's answer for a path that names nothing.
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// SendMessageTimeoutA flags.
inline constexpr std::uint32_t kSmtoBlock = 0x0001;
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;

// AllowSetForegroundWindow: any process.
inline constexpr std::uint32_t kAsfwAny = 0xFFFFFFFFu;

// One entry of a file search (the parts of WIN32_FIND_DATAA Dormil uses).
struct FindData {
  std::string name;            // cFileName: the long name
  std::uint32_t attributes{};  // dwFileAttributes
  std::string shortName;       // cAlternateFileName: the 8.3 name, empty when there is none
};

// The longest pattern FindFirstFileA starts a search for, in characters of the
// ANSI code page (a double-byte character counts once): the call converts the
// pattern into a Unicode buffer of MAX_PATH + 1 characters, terminating zero
// included, and fails with ERROR_FILENAME_EXCED_RANGE beyond it (checked on
// Wine 8: 260 characters list, 261 do not, whatever the directory's length).
// Under the UTF-8 code page (65001) the count is of UTF-16 units instead, the
// length of the converted pattern.
inline constexpr std::size_t kMaxFindPatternLength = 260;

// The ANSI code page that is UTF-8.
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// 100-nanosecond units of GetSystemTimeAsFileTime.
inline constexpr std::uint64_t kFileTimeTicksPerMs = 10'000;
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;

}  // namespace dormil
