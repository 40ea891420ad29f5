// The contract harness of the real Windows (or Wine): trees under the
// temporary directory, scratch keys under HKEY_CURRENT_USER\Software, and the
// screensaver system parameters and desktop values saved and restored.
#include <windows.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "port_harness.h"
#include "win32_ports.h"

namespace dormil::contract {
namespace {

// Lets the contract tests run against real Windows calls. It hands out the real ports for the
// calls under test, and prepares files, registry keys and windows beside them with direct Win32
// calls. What it makes or is about to change is recorded in members, and the destructor works
// through those records in a fixed order to undo it. Set-up steps stop with an exception through
// Fail, while the clean-up helpers ignore failed calls and carry on. Where Wine lacks a working
// call for links, the Unix tools are started instead.
constexpr DWORD kAllowUnprivilegedCreate = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
constexpr const char* kScratchParent = "Software\\Dormil contract tests";
constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// Callers count on this never returning: they go on to use the handle or path with no else branch.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + " failed, error " + std::to_string(::GetLastError()));
}

// The fixture's own file calls take any length: wide calls with "\\?\" lift
// MAX_PATH (the ANSI ones keep it even then).
std::wstring Long(const std::string& path) {
  // The prefix also switches off path clean-up in Windows, so the path must be absolute, with
  // single backslashes and no "." or ".." parts. C:\t becomes \\?\C:\t.
  const std::string full = "\\\\?\\" + path;
  // A source length of -1 makes the count include the terminator: 9 for the 8 characters of
  // \\?\C:\t.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, full.c_str(), -1, nullptr, 0);
  // A failed conversion reports 0. Taking 1 instead lets the trimming below end at an empty
  // string, where 0 - 1 would wrap around.
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, full.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// Measures, fills and trims as Long does, but back into the ANSI code page in which the harness
// keeps its paths, and without adding a prefix.
std::string Narrow(const wchar_t* text) {
  const int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}

// Owns one registry handle and closes it at the end of the scope, also when Fail throws. Copying
// is ruled out because two owners would close the same handle.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  // Meant for a RegKey that is still empty. Opening into one that already holds a handle would
  // overwrite it, and the first handle would never be closed.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// An empty bytes vector does not mean that the value was missing, since a registry value may hold
// 0 bytes. Only the type tells the two apart.
struct SavedValue {
  std::string name;
  std::optional<DWORD> type;  // none: the value did not exist
  std::vector<BYTE> bytes;
};

// A registry key with its values and subkeys, as saved before it is deleted.
struct SavedKey {
  std::string name;
  std::vector<SavedValue> values;
  // The struct holds a vector of itself, which std::vector allows for a type still incomplete
  // since C++17.
  std::vector<SavedKey> children;
};

// Copies the key depth first into memory. Any failure throws, so DeleteDesktopKey does not reach
// its delete call with a copy that is only partly filled.
SavedKey SaveKey(HKEY parent, const std::string& name) {
  SavedKey saved{name, {}, {}};
  RegKey key;
  if (::RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
    Fail("RegOpenKeyExA " + name);
  }
  // The longest lengths are asked for once and size the buffers below. For names they leave out
  // the terminator.
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
  if (::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                         &values, &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
    Fail("RegQueryInfoKeyA " + name);
  }
  for (DWORD i = 0; i < values; ++i) {
    // The spare room holds the terminator that the call writes after the name, and keeps both
    // buffers from being empty.
    std::vector<char> valueName(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    // Both lengths go in as capacity and come out as what was used, so they must be set afresh for
    // each value.
    DWORD nameLength = static_cast<DWORD>(valueName.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (::RegEnumValueA(key.get(), i, valueName.data(), &nameLength, nullptr, &type, data.data(),
                        &dataLength) != ERROR_SUCCESS) {
      Fail("RegEnumValueA " + name);
    }
    data.resize(dataLength);
    // nameLength comes back without the terminator. The key's unnamed default value gives an empty
    // name, which writes the default value again on restore. The type is filled in for every value
    // saved here.
    saved.values.push_back({std::string(valueName.data(), nameLength), type, std::move(data)});
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::vector<char> subkeyName(longestSubkey + 2);
    DWORD length = static_cast<DWORD>(subkeyName.size());
    if (::RegEnumKeyExA(key.get(), i, subkeyName.data(), &length, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
      Fail("RegEnumKeyExA " + name);
    }
    // Goes down one level relative to the open key, so only the name of the child is needed and
    // not its full path.
    saved.children.push_back(SaveKey(key.get(), std::string(subkeyName.data(), length)));
  }
  return saved;
}

// The counterpart of SaveKey, called from the destructor. It gives up quietly where a key cannot
// be made, because an exception leaving a destructor would end the test program.
void RestoreKey(HKEY parent, const SavedKey& saved) {
  RegKey key;
  if (::RegCreateKeyExA(parent, saved.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.out(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  // Reading *value.type needs a type to be there, which holds for values from SaveKey. Those from
  // KeepDesktopValue may have none and are restored by RestoreDesktopValues instead.
  for (const SavedValue& value : saved.values) {
    ::RegSetValueExA(key.get(), value.name.c_str(), 0, *value.type, value.bytes.data(),
                     static_cast<DWORD>(value.bytes.size()));
  }
  for (const SavedKey& child : saved.children) RestoreKey(key.get(), child);
}

// Under Wine the Unix path of a Windows path; empty elsewhere.
std::string UnixPathOf(const std::string& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
  // Windows itself does not export this function, so an empty result also serves the callers as
  // the sign that they are not on Wine.
  if (convert == nullptr) return {};
  // One wide character for each byte and one for the terminator is enough, since a character of
  // several bytes needs fewer wide characters than bytes.
  std::vector<wchar_t> wide(path.size() + 1);
  if (::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(),
                            static_cast<int>(wide.size())) == 0) {
    return {};
  }
  char* unixPath = convert(wide.data());
  if (unixPath == nullptr) return {};
  // Copied before the buffer goes back to the process heap, from which the Wine function allocated
  // it.
  std::string result = unixPath;
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

// Runs a program to its end; true when it could be started.
bool RunToEnd(std::string commandLine) {
  // The command line is taken by value because CreateProcessA wants a buffer that it may write to.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::WaitForSingleObject(process.hProcess, 30000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Also true when the program failed or was still running after the wait of 30 seconds; the exit
  // code is not read. Callers therefore look at the file system for the result.
  return true;
}

// Whether the directory entry itself exists (a link is not followed).
bool EntryExists(const std::string& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(Long(path).c_str(), &found);
  // Every failure of the search counts as no entry, not only a missing name.
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

// Removes a directory link. Wine 8 removes none through the Windows calls
// (and may report success all the same): there the Unix rm does it, and the
// harness waits until the link is gone.
void RemoveLink(const std::string& path) {
  const std::string unixPath = UnixPathOf(path);
  if (unixPath.empty()) {
    // A link to a directory is removed as a directory, which leaves its target alone. DeleteFileW
    // is the second try, for an entry that is not a directory.
    if (!::RemoveDirectoryW(Long(path).c_str())) ::DeleteFileW(Long(path).c_str());
    return;
  }
  // The quotes keep a path with spaces together as one argument.
  if (!RunToEnd("/bin/rm -f \"" + unixPath + "\"")) return;
  // Looks up to 100 times with 50 ms between, about 5 seconds, and then goes on even if the link
  // is still there.
  for (int tries = 0; tries < 100 && EntryExists(path); ++tries) ::Sleep(50);
}

// Removes a tree made by the harness. Links are removed, never followed.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAW found{};
  // The search is closed before the directory itself is removed at the end, because an open handle
  // keeps Windows from finishing the removal.
  const HANDLE search = ::FindFirstFileW(Long(path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = Narrow(found.cFileName);
      // Every directory lists itself and its parent. Without this line the recursion would never
      // end and would climb out of the tree.
      if (name == "." || name == "..") continue;
      // The read-only attribute is cleared on the child next, because DeleteFileW refuses a file
      // that has it.
      const std::string child = path + "\\" + name;
      ::SetFileAttributesW(Long(child).c_str(),
                           found.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      // Must be asked before the directory attribute: a directory link has both, and treating it
      // as a directory would empty the link's target.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLink(child);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::DeleteFileW(Long(child).c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(Long(path).c_str());
}

bool IsDirectoryLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Long(path).c_str());
  // The value for failure has all bits set, so without the first test a missing path would pass as
  // a directory link. The attributes are those of the link itself, not of its target.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Converts like Long, but from UTF-8 and without the path prefix, as used for window titles.
std::wstring Wide(const std::string& utf8) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// The way back from Wide, used for the program name that OwnProgram reports.
std::string Utf8(const std::wstring& wide) {
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

// The class of the harness's own top-level windows.
constexpr const wchar_t* kOwnWindowClass = L"DormilContractWindow";

// Each method that makes something also records it in the matching member, and the destructor
// works only from those records. A new kind of set-up needs a record and a clean-up step of its
// own.
class Win32Harness : public PortHarness {
 public:
  Win32Harness() {
    // Read at construction, before a test can change them. The flags remember whether reading
    // worked, so that the destructor does not write the default of 0 over a setting it never saw.
    haveSavedActive_ = ::SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &savedActive_, 0) != 0;
    haveSavedTimeout_ =
        ::SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &savedTimeout_, 0) != 0;
  }

  ~Win32Harness() override {
    // The entries stay in the map but are not used again. Windows closed through CloseOwnWindow
    // were taken out, so none is destroyed twice.
    for (const auto& [number, window] : windows_) ::DestroyWindow(window);
    // Links first: Wine lists no link whose target is gone.
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) RemoveLink(*it);
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) RemoveTree(*it);
    // Some of these names may never have been created or may be gone already; deleting them then
    // just fails and the loop goes on.
    for (const std::string& key : keys_) ::RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    // RegDeleteKeyA removes only a key without subkeys, so the shared parent stays as long as
    // another test process has scratch keys in it.
    if (!keys_.empty()) ::RegDeleteKeyA(HKEY_CURRENT_USER, kScratchParent);
    // The whole key comes back before the single values. Its copy was taken at the first deletion
    // and can hold what a test had written by then.
    if (savedDesktopKey_) {
      ::RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopKey);  // the key itself too
      RestoreKey(HKEY_CURRENT_USER, *savedDesktopKey_);
    }
    // Must follow the step above, because it only opens the desktop key and does nothing if there
    // is none. It also replaces test values that came back with the saved key by the ones kept
    // earlier.
    RestoreDesktopValues();
    if (haveSavedActive_) {
      ::SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, savedActive_, nullptr, 0);
    }
    if (haveSavedTimeout_) {
      ::SystemParametersInfoA(SPI_SETSCREENSAVETIMEOUT, static_cast<UINT>(savedTimeout_), nullptr,
                              0);
    }
  }

  ScreenSaverSettings& settings() override { return ports_.settings(); }
  Registry& registry() override { return ports_.registry(); }
  FileSystem& files() override { return ports_.files(); }
  Programs& programs() override { return ports_.programs(); }
  Session& session() override { return ports_.session(); }
  Clock& clock() override { return ports_.clock(); }
  Power& power() override { return ports_.power(); }

  std::string NewDirectory() override {
    char temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof temp, temp);
    // When the buffer is too small the call returns the size it needs, so a large result means
    // that temp was not filled.
    if (length == 0 || length > MAX_PATH) Fail("GetTempPathA");
    char longTemp[MAX_PATH + 1];
    const DWORD longLength = ::GetLongPathNameA(temp, longTemp, sizeof longTemp);
    // The temporary path may contain short 8.3 names. The long form is used if it can be had, and
    // the path as given otherwise.
    std::string base = (longLength != 0 && longLength <= MAX_PATH) ? longTemp : temp;
    if (!base.empty() && base.back() == '\\') base.pop_back();
    for (int attempt = 0;; ++attempt) {
      // The process id keeps parallel runs apart and the counter keeps the directories of one
      // harness apart, as in dormil-contract-1234-1, then -2.
      const std::string path = base + "\\dormil-contract-" +
                               std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(++directoryCounter_);
      if (::CreateDirectoryW(Long(path).c_str(), nullptr)) {
        // Recorded only once this call has made it, so the destructor never removes a directory
        // that was there before.
        directories_.push_back(path);
        return path;
      }
      // A name left over from an earlier process with the same id is passed over by trying the
      // next number. Any other error stops at once, since a new name would not help.
      if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) {
        Fail("CreateDirectoryW " + path);
      }
    }
  }

  void MakeDirectory(const std::string& path, std::uint32_t attributes) override {
    if (!::CreateDirectoryW(Long(path).c_str(), nullptr)) Fail("CreateDirectoryW " + path);
    attributes &= ~DWORD{FILE_ATTRIBUTE_DIRECTORY};  // implied, and not settable
    if (attributes != 0 && !::SetFileAttributesW(Long(path).c_str(), attributes)) {
      Fail("SetFileAttributesW " + path);
    }
  }

  void MakeFile(const std::string& path, std::uint32_t attributes) override {
    // CREATE_NEW fails if the file is there already, so a test cannot take over an entry by
    // mistake.
    const HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW " + path);
    ::CloseHandle(file);
    // Set after the file is made and closed. With 0 the file keeps the normal attributes it was
    // created with.
    if (attributes != 0 && !::SetFileAttributesW(Long(path).c_str(), attributes)) {
      Fail("SetFileAttributesW " + path);
    }
  }

  void WriteFileBytes(const std::string& path, const std::string& bytes) override {
    // Unlike MakeFile this replaces a file that exists, so a test can write the same path again.
    const HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW " + path);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    // Checked after the handle is closed, so the exception leaves no open file behind. A write of
    // fewer bytes than asked counts as a failure too.
    if (!ok || written != bytes.size()) Fail("WriteFile " + path);
  }

  void MakeEntryNamedInUtf8(const std::string& directory, const std::string& utf8Name,
                            bool isDirectory) override {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, nullptr, 0);
    std::wstring name(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, name.data(), length);
    name.resize(name.size() - 1);
    // Only the directory goes through the ANSI code page. The name is converted straight from
    // UTF-8, so it can hold characters which that code page lacks.
    const std::wstring path = Long(directory) + L"\\" + name;
    if (isDirectory) {
      if (!::CreateDirectoryW(path.c_str(), nullptr)) Fail("CreateDirectoryW " + utf8Name);
      return;
    }
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW " + utf8Name);
    ::CloseHandle(file);
  }

  bool MakeDirectoryLink(const std::string& path, const std::string& target) override {
    // Windows: a symbolic link (administrators, or developer mode with the
    // unprivileged flag). Wine 8 reports success for it without making
    // anything, so the result is checked on the file system.
    if (::CreateSymbolicLinkA(path.c_str(), target.c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivilegedCreate) ||
        ::CreateSymbolicLinkA(path.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
      if (IsDirectoryLink(path)) {
        // Recorded apart from the directories, because the destructor has to remove links before
        // the trees that hold them or their targets.
        links_.push_back(path);
        return true;
      }
    }
    // Wine: a Unix symbolic link between the Unix paths of both, made by the
    // Unix ln, which Wine starts like any program.
    const std::string unixTarget = UnixPathOf(target);
    const std::string unixLink = UnixPathOf(path);
    // On Windows itself both paths are empty, so the method ends here and tells the test that no
    // link can be made.
    if (unixTarget.empty() || unixLink.empty()) return false;
    if (!RunToEnd("/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\"")) return false;
    // Wine may report the Unix process ended before it has; wait for the link.
    for (int tries = 0; tries < 100; ++tries) {
      if (IsDirectoryLink(path)) {
        links_.push_back(path);
        return true;
      }
      ::Sleep(50);
    }
    // About 5 seconds have passed without the link showing up.
    return false;
  }

  std::string ScratchKey() override {
    // Gives names such as Software\Dormil contract tests\1234-1. The key is cleared and not
    // created, because tests expect their own first create to report a new key.
    std::string key = std::string(kScratchParent) + "\\" + std::to_string(::GetCurrentProcessId()) +
                      "-" + std::to_string(++keyCounter_);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());  // a leftover of a crashed run
    keys_.push_back(key);
    return key;
  }

  void KeepDesktopValue(const std::string& name) override {
    RegKey key;
    // Creates the desktop key if it is missing, so a value can be kept on a profile that has none.
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
      Fail("RegCreateKeyExA Control Panel\\Desktop");
    }
    // Starts out as a value that did not exist. If the query below does not succeed it stays that
    // way, and restoring will delete the value.
    SavedValue saved{name, std::nullopt, {}};
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the size and the second fills a buffer of that size.
    if (::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved.bytes.resize(size);
      if (::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, saved.bytes.data(), &size) !=
          ERROR_SUCCESS) {
        Fail("RegQueryValueExA " + name);
      }
      saved.bytes.resize(size);
      saved.type = type;
    }
    desktopValues_.push_back(std::move(saved));
  }

  bool DeleteDesktopKey() override {
    if (UnixPathOf("C:\\").empty()) return false;  // not Wine: a user's own settings
    // Only the first deletion saves the key. At a later one it would hold what the tests had made
    // in between, and that would overwrite the user's settings.
    if (!savedDesktopKey_) savedDesktopKey_ = SaveKey(HKEY_CURRENT_USER, kDesktopKey);
    if (::RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopKey) != ERROR_SUCCESS) {
      Fail("RegDeleteTreeA Control Panel\\Desktop");
    }
    return true;
  }

  // The real system offers the harness no count of open searches, so there is no number for a test
  // to compare.
  std::optional<int> OpenFindCount() override { return std::nullopt; }
  // The order in which a real file system lists entries is its own matter, so tests cannot count
  // on creation order here.
  bool ListsInCreationOrder() const override { return false; }
  bool LocksForReal() const override { return !IsWine(); }
  bool IsWine() const override {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }

  std::optional<int> OpenOwnWindow(const std::string& title, bool visible) override {
    // A window class can be registered only once in a process, and a new harness may be made for
    // each test. The static runs the registration once and shares its result.
    static const ATOM registered = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &::DefWindowProcW;
      windowClass.hInstance = ::GetModuleHandleW(nullptr);
      windowClass.lpszClassName = kOwnWindowClass;
      return ::RegisterClassW(&windowClass);
    }();
    if (registered == 0) Fail("RegisterClassW");
    // Created without WS_VISIBLE, so the window stays hidden unless the caller asked for a visible
    // one.
    HWND window =
        ::CreateWindowExW(0, kOwnWindowClass, Wide(title).c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200,
                          100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
      // Wine without a display makes no window (and sets no error); the
      // scenario that runs these tests on a display says that it needs them.
      if (IsWine() && ::GetEnvironmentVariableA("DORMIL_CONTRACT_WINDOWS", nullptr, 0) == 0) {
        return std::nullopt;
      }
      Fail("CreateWindowExW");
    }
    // Shows the window without making it the active one, so keyboard input stays where it was.
    if (visible) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    // Numbers start at 1 and are not reused within a harness, so an old number never leads to a
    // newer window.
    windows_[++windowCounter_] = window;
    return windowCounter_;
  }
  void CloseOwnWindow(int number) override {
    const auto found = windows_.find(number);
    // An unknown number, or one closed before, is ignored.
    if (found == windows_.end()) return;
    ::DestroyWindow(found->second);
    windows_.erase(found);
  }
  std::uint32_t OwnProcessId() override { return ::GetCurrentProcessId(); }
  std::string OwnProgram() override {
    // Room for the longest path Windows allows, 32767 characters, and its terminator, so the name
    // is not cut off.
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    // Keeps what follows the last slash of either kind, so C:\t\tests.exe gives tests.exe; a path
    // without a slash is used whole.
    return Utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
  }

 private:
  void RestoreDesktopValues() {
    RegKey key;
    // With nothing kept the key is not even opened.
    if (desktopValues_.empty() || ::RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0,
                                                  KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS) {
      return;
    }
    // Newest first: if a test kept the same name twice, the earliest record is written last and
    // wins.
    for (auto it = desktopValues_.rbegin(); it != desktopValues_.rend(); ++it) {
      // No type means that the value was not there before, so whatever a test wrote under that
      // name is deleted.
      if (it->type) {
        ::RegSetValueExA(key.get(), it->name.c_str(), 0, *it->type, it->bytes.data(),
                         static_cast<DWORD>(it->bytes.size()));
      } else {
        ::RegDeleteValueA(key.get(), it->name.c_str());
      }
    }
  }

  Win32Ports ports_;
  std::vector<std::string> directories_;
  std::vector<std::string> links_;
  std::vector<std::string> keys_;
  std::vector<SavedValue> desktopValues_;
  // Empty until the first DeleteDesktopKey, and the sign for the destructor that the whole key has
  // to be rebuilt.
  std::optional<SavedKey> savedDesktopKey_;
  std::map<int, HWND> windows_;
  int windowCounter_ = 0;
  int directoryCounter_ = 0;
  int keyCounter_ = 0;
  BOOL savedActive_ = FALSE;
  int savedTimeout_ = 0;
  bool haveSavedActive_ = false;
  bool haveSavedTimeout_ = false;
};

}  // namespace

// The only way in from other source files, as the class itself is in an unnamed namespace. The
// caller owns the harness, and destroying it starts the clean-up.
std::unique_ptr<PortHarness> MakeWin32Harness() { return std::make_unique<Win32Harness>(); }

}  // namespace dormil::contract
