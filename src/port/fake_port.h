// FakePort: an in-memory Windows behind the WinPort interface, for native
// tests. It keeps a registry (HKEY_CURRENT_USER only), the screensaver system
// parameters, a desktop window that records posted messages, the shutdown
// calls, and a directory tree with links; it logs every call and lets a test
// make chosen calls fail.
//
// Paths and names are compared as Windows does: per character of the code
// page, ASCII letters case-insensitively. Handles are never reused, so a double close or a stale
// handle fails like an invalid one.
//
// Every public method, the set-up helpers included, may be called from several
// threads at once: one mutex guards all state. What a getter returns is a copy.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "port.h"

namespace dormil {

// Error codes the fake returns beyond those in port.h.
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorBadPathname = 161;
inline constexpr long kErrorKeyDeleted = 1018;

// RegCreateKeyExA dispositions.
inline constexpr std::uint32_t kRegCreatedNewKey = 1;
inline constexpr std::uint32_t kRegOpenedExistingKey = 2;

class FakePort : public WinPort {
 public:
  // One logged call: the function's name and its key arguments, formatted as
  // below (numbers decimal unless marked 0x; a key handle is shown as the path
  // of its key relative to HKEY_CURRENT_USER, "HKCU" for the root itself, or
  // "invalid"):
  //   SystemParametersInfoA  "action, uiParam, null|ptr, fWinIni"
  //   GetDesktopWindow       ""
  //   PostMessageA           "0xwindow, 0xmsg, 0xwParam, lParam"
  //   EnableShutdownPrivilege ""
  //   ExitWindowsEx          "0xflags, 0xreason"
  //   RegCreateKeyExA        "0xroot, subKey, options, 0xaccess"
  //   RegQueryValueExA       "key, name, null" (size query) or "key, name, bufferSize"
  //   RegSetValueExA         "key, name, type, size"
  //   RegCloseKey            "key"
  //   FindFirstFileA         "pattern"
  //   FindNextFileA, FindClose  "pattern of that search" or "invalid"
  //   GetWindowsDirectoryA   "size"
  //   GetFinalPathNameA      "path"
  //   IsDBCSLeadByte         "0xbyte"
  //   GetACP                 ""
  //   GetFileAttributesA, GetFileDescriptionA  "path"
  //   ReadFileBytes          "path, offset, size"
  //   LoadStringFromFileA    "path, id"
  //   CreateProcessA         "application | commandLine | directory"
  //   CreateMutexA, FindWindowA, RegisterWindowMessageA  "name"
  //   CloseHandle            "0xhandle"
  //   SendMessageTimeoutA    "0xwindow, 0xmsg, 0xflags, timeoutMs"
  //   AllowSetForegroundWindow "0xprocessId"
  //   GetTickCount64         ""
  //   Sleep                  "milliseconds"
  //   GetSystemTimeAsFileTime ""
  //   FormatTimeOfDay        "utcFileTime"
  struct Call {
    std::string function;
    std::string args;
    bool operator==(const Call&) const = default;
  };

  // A registry value as stored: its type and raw bytes.
  struct Value {
    std::uint32_t type{};
    std::vector<std::uint8_t> bytes;
    bool operator==(const Value&) const = default;
  };

  // One message posted with PostMessageA.
  struct PostedMessage {
    WindowHandle window{};
    std::uint32_t msg{};
    std::uintptr_t wParam{};
    std::intptr_t lParam{};
    bool operator==(const PostedMessage&) const = default;
  };

  // One ExitWindowsEx call.
  struct ExitRequest {
    std::uint32_t flags{};
    std::uint32_t reason{};
    bool operator==(const ExitRequest&) const = default;
  };

  // Which bytes IsDBCSLeadByte reports as lead bytes.
  enum class CodePage {
    kSingleByte,  // no lead bytes (Western code pages); the default
    kShiftJis,    // lead bytes 0x81-0x9F and 0xE0-0xFC
    kUtf8,        // 65001: no lead bytes; lengths count UTF-16 units
  };

  FakePort();
  ~FakePort() override;
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  // WinPort ----------------------------------------------------------------
  int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                            std::uint32_t fWinIni) override;
  WindowHandle GetDesktopWindow() override;
  int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                   std::intptr_t lParam) override;
  bool EnableShutdownPrivilege() override;
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;
  long RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                       std::uint32_t access, KeyHandle* result,
                       std::uint32_t* disposition) override;
  long RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override;
  long RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                      const std::uint8_t* data, std::uint32_t size) override;
  long RegCloseKey(KeyHandle key) override;
  long RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                     KeyHandle* result) override;
  int LockWorkStation(long* error) override;
  // How many times LockWorkStation was called.
  int LockCount() const {
    std::lock_guard lock(mutex_);
    return locks_;
  }
  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override;
  int FindNextFileA(FindHandle search, FindData* data) override;
  int FindClose(FindHandle search) override;
  std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) override;
  bool GetFinalPathNameA(const std::string& path, std::string* finalPath) override;
  bool IsDBCSLeadByte(std::uint8_t byte) override;
  std::uint32_t GetACP() override;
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
  std::uint64_t GetTickCount64() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t GetSystemTimeAsFileTime() override;
  // "HH:MM", 24-hour, of the time shifted by the time zone's bias.
  std::string FormatTimeOfDay(std::uint64_t utcFileTime) override;

  // Call log ---------------------------------------------------------------
  // Every WinPort call so far, in order. The set-up helpers below are not
  // logged.
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The args of every logged call of one function, in order.
  std::vector<std::string> CallsTo(const std::string& function) const;
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Stops (or resumes) logging calls, for runs of many thousand calls that
  // never read the log.
  void KeepCallLog(bool keep) {
    std::lock_guard lock(mutex_);
    keepCallLog_ = keep;
  }

  // Injected failures --------------------------------------------------------
  // Makes calls of `function` (a WinPort method name) fail: the nth call
  // counted from now (1-based), or every call when nth is 0. A failing call
  // changes nothing and returns 0/false, or `error` for the Reg* functions.
  void FailCall(const std::string& function, int nth = 0, long error = kErrorAccessDenied);
  // RegCreateKeyExA of this key (path under HKEY_CURRENT_USER) with any access
  // beyond KEY_READ fails with ERROR_ACCESS_DENIED.
  void DenyFullAccess(const std::string& keyPath);
  // After the next size query (data null) of this value, the value grows by
  // `extra` bytes, so a following data query sized by it gets ERROR_MORE_DATA.
  void GrowValueAfterSizeQuery(const std::string& keyPath, const std::string& name,
                               std::uint32_t extra);
  // RegSetValueExA on this key fails with ERROR_ACCESS_DENIED.
  void RefuseWrites(const std::string& keyPath);

  // Registry state (paths under HKEY_CURRENT_USER, e.g. "Control Panel\Desktop")
  // Stores a value, creating the key and its parents when missing.
  void SetValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                std::vector<std::uint8_t> bytes);
  // Removes one value, as another program may; nothing when it is missing.
  void DeleteValue(const std::string& keyPath, const std::string& name);
  // Convenience: a REG_SZ of the text followed by one zero byte.
  void SetString(const std::string& keyPath, const std::string& name, const std::string& text);
  std::optional<Value> GetValue(const std::string& keyPath, const std::string& name) const;
  bool KeyExists(const std::string& keyPath) const;
  // Creates the key (and its parents) without values.
  void CreateKey(const std::string& keyPath);
  // Deletes the key with everything under it, as another program may. Handles
  // open on it stay valid but every query and write through them fails with
  // ERROR_KEY_DELETED, as on Windows; creating the key again makes a new one.
  void DeleteKey(const std::string& keyPath);
  // Every key and value now, to compare the whole registry before and after:
  // a key as "path\" with no value, a value as "path\name" with its type and
  // bytes. Paths and names are given as they were first made.
  std::map<std::string, std::optional<Value>> RegistrySnapshot() const;
  // Key handles open now (the predefined root not counted).
  int OpenKeyCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(openKeys_.size());
  }

  // System parameters --------------------------------------------------------
  void SetScreenSaverActiveState(bool active) {
    std::lock_guard lock(mutex_);
    screenSaverActive_ = active;
  }
  bool ScreenSaverActiveState() const {
    std::lock_guard lock(mutex_);
    return screenSaverActive_;
  }
  // While set, Windows refuses to switch the screensaver on or off, as in
  // power-saving mode or while the session is locked: the set returns 0 and
  // the state stays.
  void RefuseScreenSaverSwitches(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseSwitches_ = refuse;
  }
  void SetTimeoutSeconds(int seconds) {
    std::lock_guard lock(mutex_);
    timeoutSeconds_ = seconds;
  }
  int TimeoutSeconds() const {
    std::lock_guard lock(mutex_);
    return timeoutSeconds_;
  }
  // Whether SPI_GET/SETSCREENSAVESECURE work (Windows: yes; Wine 8: no, the
  // call returns 0). Supported by default.
  void SetScreenSaveSecureSupported(bool supported) {
    std::lock_guard lock(mutex_);
    secureSupported_ = supported;
  }
  bool ScreenSaveSecureState() const {
    std::lock_guard lock(mutex_);
    return screenSaveSecure_;
  }
  void SetScreenSaveSecureState(bool secure) {
    std::lock_guard lock(mutex_);
    screenSaveSecure_ = secure;
  }

  // Desktop and shutdown ------------------------------------------------------
  WindowHandle DesktopWindow() const {
    std::lock_guard lock(mutex_);
    return desktopWindow_;
  }
  std::vector<PostedMessage> PostedMessages() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::vector<ExitRequest> ExitRequests() const {
    std::lock_guard lock(mutex_);
    return exitRequests_;
  }
  int ShutdownPrivilegeRequests() const {
    std::lock_guard lock(mutex_);
    return shutdownPrivilegeRequests_;
  }

  // File system --------------------------------------------------------------
  // Paths are absolute ("C:\WIN\SYS"); drives exist once a path on them is
  // added; missing parent directories are created. Entries enumerate in the
  // order added, after "." and ".." (which a drive's root lacks). The search
  // follows Windows: a pattern may hold up to kMaxFindPatternLength characters
  // of the code page; the mask is matched with Windows' DOS wildcard rules
  // (ReferenceMaskMatches, src/port/reference_mask.h) against the long name
  // or the 8.3 short name Windows would generate, which the entry reports as
  // its shortName ("*.scr" finds "x.scrx", short name "X~1.SCR"). Wine 8
  // differs for some masks with "?" or ending in "*." (see the contract tests).
  // Unlike Wine, names starting with "." are not made hidden.
  // Adds a directory; the directory bit is always set.
  void AddDirectory(const std::string& path, std::uint32_t attributes = kFileAttributeDirectory);
  // Adds a file; the directory bit is always cleared.
  void AddFile(const std::string& path, std::uint32_t attributes = kFileAttributeArchive);
  // Adds a directory link (symlink/junction) at path, with the attributes
  // DIRECTORY|REPARSE_POINT, whose contents are those of targetPath. The
  // target need not exist (a dangling link lists nothing).
  void AddDirectoryLink(const std::string& path, const std::string& targetPath);
  // Removes a file, or a directory with everything below it (a link itself,
  // not its target).
  void RemoveEntry(const std::string& path);
  // Directory against which relative paths resolve; "C:\" by default.
  void SetCurrentDirectory(const std::string& path) {
    std::lock_guard lock(mutex_);
    currentDirectory_ = path;
    ForgetResolvedPaths();
  }
  // What GetWindowsDirectoryA reports; "C:\windows" by default.
  void SetWindowsDirectory(const std::string& path) {
    std::lock_guard lock(mutex_);
    windowsDirectory_ = path;
  }
  std::string WindowsDirectory() const {
    std::lock_guard lock(mutex_);
    return windowsDirectory_;
  }
  void SetCodePage(CodePage codePage) {
    std::lock_guard lock(mutex_);
    codePage_ = codePage;
    ForgetResolvedPaths();
  }
  // Find handles open now.
  int OpenFindCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(searches_.size());
  }

  // File contents and resources (the file is added when missing). A file
  // without contents reads as empty; without a description or string it has
  // none. CreateProcessA, like Windows, starts only a file whose contents
  // are a PE image ("MZ", e_lfanew, "PE\0\0").
  void SetFileContents(const std::string& path, std::string bytes);
  void SetFileDescription(const std::string& path, std::string description);
  void SetFileString(const std::string& path, std::uint32_t id, std::string text);
  // A minimal PE image: what SetFileContents needs for a startable program.
  static std::string MinimalPeImage();

  // Processes started with CreateProcessA, in order.
  struct Launch {
    std::string application;
    std::string commandLine;
    std::string directory;
    bool operator==(const Launch&) const = default;
  };
  std::vector<Launch> Launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }

  // Instances ---------------------------------------------------------------
  // Another process holds a handle to this named mutex, until the fake clock
  // reaches `releasedAtMs` (by default for good).
  void HoldMutexElsewhere(const std::string& name,
                          std::uint64_t releasedAtMs = std::numeric_limits<std::uint64_t>::max());
  // Kernel handles (mutexes) open now.
  int OpenHandleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(mutexHandles_.size());
  }
  // How a window of another process answers SendMessageTimeoutA.
  enum class WindowReply {
    kAnswers,      // at once, with the given answer
    kSlow,         // after `delayMs`, with the answer (a timeout elapses first when shorter)
    kHung,         // never: SMTO_ABORTIFHUNG gives up at once, otherwise the timeout elapses
    kNeverAnswers  // not hung, but busy for good: the whole timeout elapses
  };
  // A top-level window of another process, found by FindWindowA from
  // `appearsAtMs` on (the fake clock, see GetTickCount64).
  WindowHandle AddForeignWindow(const std::string& className, WindowReply reply,
                                std::uintptr_t answer, std::uint64_t appearsAtMs = 0,
                                std::uint32_t delayMs = 0);
  // Messages that windows of other processes received (answered or not).
  std::vector<PostedMessage> SentMessages() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int ForegroundPermissions() const {
    std::lock_guard lock(mutex_);
    return foregroundPermissions_;
  }
  // The fake clock in milliseconds: only Sleep and waiting in
  // SendMessageTimeoutA move it.
  std::uint64_t NowMs() const {
    std::lock_guard lock(mutex_);
    return nowMs_;
  }

  // The wall clock ------------------------------------------------------------
  // GetSystemTimeAsFileTime moves with the fake clock above (Sleep and
  // AdvanceTime move both), from 2026-01-01 09:00:00 UTC unless set.
  // Time passes: both clocks move on, as during a sleep of the computer.
  void AdvanceTime(std::uint64_t milliseconds) {
    std::lock_guard lock(mutex_);
    nowMs_ += milliseconds;
  }
  // The user sets the clock: the time of day jumps, the tick count does not.
  void SetSystemTime(std::uint64_t utcFileTime) {
    std::lock_guard lock(mutex_);
    wallAtTickZero_ = utcFileTime - nowMs_ * kFileTimeTicksPerMs;
  }
  // Minutes east of UTC of the local time zone that FormatTimeOfDay uses; 0 by
  // default.
  void SetTimeZoneBias(int minutes) {
    std::lock_guard lock(mutex_);
    timeZoneBiasMinutes_ = minutes;
  }

 private:
  struct Key;
  struct Node;
  struct Search {
    std::string pattern;
    std::vector<FindData> entries;
    std::size_t next = 0;
  };
  struct OpenKey {
    Key* key;
    std::uint32_t access;
  };
  struct Injection {
    std::string function;
    int nth;  // 0 = always
    int seen = 0;
    long error;
  };
  struct Growth {
    std::string keyPath;
    std::string name;
    std::uint32_t extra;
  };

  void Log(const char* function, std::string args);
  bool ShouldFail(const char* function, long* error);
  Key* FindKey(const std::string& keyPath) const;
  Key* MakeKey(const std::string& keyPath, bool* created);
  Key* KeyOf(KeyHandle handle) const;
  std::string KeyName(KeyHandle handle) const;
  std::string KeyPathOf(const Key* key) const;
  std::string Absolute(const std::string& path) const;
  Node* MakeNode(const std::string& path, std::uint32_t attributes);
  // The node a path names (following a link at its end when asked), or null.
  // Answers for a whole path (hops == 0) are remembered until the tree, the
  // current directory or the code page changes: a walk asks for the same
  // directories again and again.
  Node* Resolve(const std::string& path, bool followLastLink, int hops) const;
  Node* ResolveAnew(const std::string& path, bool followLastLink, int hops) const;
  void ForgetResolvedPaths() const {
    resolved_[0].clear();
    resolved_[1].clear();
  }
  Node* Follow(Node* node, int hops) const;
  std::string NodePath(const Node* node) const;
  bool Dbcs() const { return codePage_ == CodePage::kShiftJis; }

  // Guards everything below; recursive because public methods call each other.
  mutable std::recursive_mutex mutex_;
  std::vector<Call> calls_;
  bool keepCallLog_ = true;
  std::vector<Injection> injections_;
  std::vector<std::string> deniedKeys_;
  std::vector<std::string> refusedKeys_;
  std::vector<Growth> growths_;

  std::unique_ptr<Key> registryRoot_;
  std::vector<std::unique_ptr<Key>> deletedKeys_;  // kept for the handles still open on them
  std::map<KeyHandle, OpenKey> openKeys_;
  KeyHandle nextKey_ = 0x1000;

  bool screenSaverActive_ = true;
  int timeoutSeconds_ = 600;
  bool secureSupported_ = true;
  bool screenSaveSecure_ = false;

  WindowHandle desktopWindow_ = 0x10010;
  std::vector<PostedMessage> posted_;
  int locks_ = 0;
  bool refuseSwitches_ = false;
  std::vector<ExitRequest> exitRequests_;
  int shutdownPrivilegeRequests_ = 0;

  std::vector<std::unique_ptr<Node>> drives_;
  std::map<FindHandle, Search> searches_;
  FindHandle nextSearch_ = 0x2000;
  struct FileExtras {
    std::string contents;
    std::optional<std::string> description;
    std::map<std::uint32_t, std::string> strings;
  };
  struct ForeignWindow {
    std::string className;
    WindowHandle handle;
    WindowReply reply;
    std::uintptr_t answer;
    std::uint64_t appearsAtMs;
    std::uint32_t delayMs;
  };
  FileExtras& ExtrasOf(const std::string& path);
  const FileExtras* FindExtras(const std::string& path) const;

  std::map<const Node*, FileExtras> fileExtras_;
  std::vector<Launch> launches_;
  std::map<std::string, int> mutexUsers_;  // lower-case name -> open handles of this process
  std::multimap<std::string, std::uint64_t> mutexHoldsElsewhere_;  // lower-case name -> release
  std::map<KernelHandle, std::string> mutexHandles_;
  KernelHandle nextHandle_ = 0x3000;
  std::map<std::string, std::uint32_t> windowMessages_;  // lower-case name -> id
  std::vector<ForeignWindow> foreignWindows_;
  WindowHandle nextWindow_ = 0x20020;
  std::vector<PostedMessage> sent_;
  int foregroundPermissions_ = 0;
  std::uint64_t nowMs_ = 1000000;
  // 2026-01-01 09:00:00 UTC when nowMs_ has its first value.
  std::uint64_t wallAtTickZero_ =
      (11644473600ull + 1767225600ull + 9 * 3600) * kFileTimeTicksPerSecond -
      1000000 * kFileTimeTicksPerMs;
  int timeZoneBiasMinutes_ = 0;
  std::string currentDirectory_ = "C:\\";
  // Resolve's answers: [followLastLink] path -> node (null: nothing there).
  mutable std::unordered_map<std::string, Node*> resolved_[2];
  std::string windowsDirectory_ = "C:\\windows";
  CodePage codePage_ = CodePage::kSingleByte;
};

}  // namespace dormil
