// The narrow port to Windows: exactly the Windows calls Dormil makes, with
// portable types so that the core builds and is tested without <windows.h>.
//
// Two implementations exist: Win32Port (src/port/win32_port.*), which forwards
// each call to the real API, and FakePort (src/port/fake_port.*), an in-memory
// Windows for native tests. Both follow the same contract, checked by the
// tests in tests/contract against each of them.
//
// Each method mirrors one Windows call; its arguments and results keep the
// meaning Windows gives them (error codes are Win32 error codes, BOOLs are
// nonzero for success). Strings are ANSI (code page bytes), as in the "A" calls.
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

// Predefined root key, same value as HKEY_CURRENT_USER on Windows.
inline constexpr KeyHandle kHkeyCurrentUser = 0x80000001u;

// Win32 error codes the core relies on.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorMoreData = 234;

// Registry value types.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// Registry access and options.
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kRegOptionNonVolatile = 0;

// System parameters actions used by Dormil.
inline constexpr std::uint32_t kSpiGetScreenSaveTimeout = 14;
inline constexpr std::uint32_t kSpiSetScreenSaveTimeout = 15;
inline constexpr std::uint32_t kSpiGetScreenSaveActive = 16;
inline constexpr std::uint32_t kSpiSetScreenSaveActive = 17;
inline constexpr std::uint32_t kSpiGetScreenSaveSecure = 0x76;
inline constexpr std::uint32_t kSpiSetScreenSaveSecure = 0x77;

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

class WinPort {
 public:
  virtual ~WinPort() = default;

  // user32 -----------------------------------------------------------------
  // SystemParametersInfoA. For the get actions pvParam points at a 32-bit
  // value (BOOL or int); for the set actions it is null. Returns the BOOL
  // result (nonzero = success).
  virtual int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                                    std::uint32_t fWinIni) = 0;
  virtual WindowHandle GetDesktopWindow() = 0;
  virtual int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                           std::intptr_t lParam) = 0;
  // Enables SE_SHUTDOWN_NAME in the process token (OpenProcessToken,
  // LookupPrivilegeValueA, AdjustTokenPrivileges). Returns true when the
  // privilege is held afterwards.
  virtual bool EnableShutdownPrivilege() = 0;
  virtual int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) = 0;
  // LockWorkStation: the BOOL; on failure *error (may be null) is GetLastError().
  virtual int LockWorkStation(long* error) = 0;

  // advapi32 ---------------------------------------------------------------
  // RegCreateKeyExA with reserved 0, class null, security null. On success
  // *result is an open key and *disposition (may be null) tells created (1)
  // or opened (2). Returns a Win32 error code.
  virtual long RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                               std::uint32_t access, KeyHandle* result,
                               std::uint32_t* disposition) = 0;
  // RegQueryValueExA: data may be null to learn the size. *size is in/out as
  // on Windows; ERROR_MORE_DATA when the buffer is too small.
  virtual long RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) = 0;
  virtual long RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t size) = 0;
  virtual long RegCloseKey(KeyHandle key) = 0;
  // RegOpenKeyExA with options 0: opens an existing key only, never creates
  // one (ERROR_FILE_NOT_FOUND when it is missing).
  virtual long RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                             KeyHandle* result) = 0;

  // kernel32 ---------------------------------------------------------------
  // FindFirstFileA: returns 0 when the search cannot start (nothing matches,
  // no such directory, pattern too long, ...); otherwise a handle to close
  // with FindClose, with *data holding the first entry.
  virtual FindHandle FindFirstFileA(const std::string& pattern, FindData* data) = 0;
  virtual int FindNextFileA(FindHandle search, FindData* data) = 0;
  virtual int FindClose(FindHandle search) = 0;
  // GetWindowsDirectoryA: writes a zero-terminated string when it fits and
  // returns its length; returns the size needed when it does not; 0 on failure.
  virtual std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) = 0;
  // The final, normalised path of an existing file or directory, following
  // directory links (CreateFileA with FILE_FLAG_BACKUP_SEMANTICS and
  // GetFinalPathNameByHandleA, "\\?\" prefix removed). False when the path
  // cannot be opened or resolved.
  virtual bool GetFinalPathNameA(const std::string& path, std::string* finalPath) = 0;
  // IsDBCSLeadByte for the ANSI code page.
  virtual bool IsDBCSLeadByte(std::uint8_t byte) = 0;
  // GetACP: the ANSI code page (65001 when Windows runs it as UTF-8).
  virtual std::uint32_t GetACP() = 0;

  // Files and programs -------------------------------------------------------
  // GetFileAttributesA: the attributes, or kInvalidFileAttributes when the
  // path names no file or directory.
  virtual std::uint32_t GetFileAttributesA(const std::string& path) = 0;
  // Up to `size` bytes of a file from `offset` (CreateFileA for reading,
  // sharing read, write and delete; SetFilePointerEx; ReadFile; CloseHandle).
  // False when the file cannot be opened or read; *bytes is shorter than
  // `size` at the end of the file. Only reads: nothing of the file runs.
  virtual bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::uint32_t size,
                             std::string* bytes) = 0;
  // The FileDescription string of the file's version resource
  // (GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA): of the
  // first language listed under \VarFileInfo\Translation, else of US English
  // in code page 1252 or in Unicode. False when there is none.
  virtual bool GetFileDescriptionA(const std::string& path, std::string* description) = 0;
  // String resource `id` of the file, mapped as an image resource without
  // running any of its code (LoadLibraryExA with LOAD_LIBRARY_AS_DATAFILE |
  // LOAD_LIBRARY_AS_IMAGE_RESOURCE, LoadStringA, FreeLibrary). False when the
  // file cannot be mapped or has no such string.
  virtual bool LoadStringFromFileA(const std::string& path, std::uint32_t id,
                                   std::string* text) = 0;
  // CreateProcessA(applicationName, commandLine, no handle inheritance, no
  // creation flags, this process's environment, currentDirectory, default
  // start-up info); the new process's handles are closed at once. Returns the
  // BOOL; on failure *error (may be null) is GetLastError().
  virtual int CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                             const std::string& currentDirectory, long* error) = 0;

  // The running instance -------------------------------------------------------
  // CreateMutexA(no security attributes, not owned, name): the handle, 0 on
  // failure; *alreadyExisted (may be null) tells whether the mutex existed
  // before (GetLastError() == ERROR_ALREADY_EXISTS).
  virtual KernelHandle CreateMutexA(const std::string& name, bool* alreadyExisted) = 0;
  virtual int CloseHandle(KernelHandle handle) = 0;
  // FindWindowA(className, no window name): a top-level window of the class.
  virtual WindowHandle FindWindowA(const std::string& className) = 0;
  virtual std::uint32_t RegisterWindowMessageA(const std::string& name) = 0;
  // SendMessageTimeoutA; *result (may be null) gets the answer. Returns
  // nonzero when the window answered in time.
  virtual std::intptr_t SendMessageTimeoutA(WindowHandle window, std::uint32_t msg,
                                            std::uintptr_t wParam, std::intptr_t lParam,
                                            std::uint32_t flags, std::uint32_t timeoutMs,
                                            std::uintptr_t* result) = 0;
  virtual int AllowSetForegroundWindow(std::uint32_t processId) = 0;
  virtual std::uint64_t GetTickCount64() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // The wall clock ---------------------------------------------------------------
  // GetSystemTimeAsFileTime: the time of day, UTC, in 100-nanosecond units
  // since 1 January 1601. It follows the user's changes of the clock.
  virtual std::uint64_t GetSystemTimeAsFileTime() = 0;
  // A UTC time (GetSystemTimeAsFileTime's units) as the user reads the time
  // of day: converted to local time (FileTimeToSystemTime,
  // SystemTimeToTzSpecificLocalTime with the current time zone) and written
  // by GetTimeFormatA for the user's locale with TIME_NOSECONDS. Empty when
  // a step fails.
  virtual std::string FormatTimeOfDay(std::uint64_t utcFileTime) = 0;
};

// 100-nanosecond units of GetSystemTimeAsFileTime.
inline constexpr std::uint64_t kFileTimeTicksPerMs = 10'000;
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;

}  // namespace dormil
