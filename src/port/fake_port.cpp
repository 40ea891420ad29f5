/*
 * Imitates in memory the Windows calls for the registry, files, screen saver settings, mutexes,
 * windows, time and process launch. Registry keys and file nodes form two trees in which a parent
 * owns its children, while open keys are reached through a map from handle to key. A typical call
 * takes mutex_, logs itself, asks ShouldFail about an injected failure and then works on state
 * that setup methods such as SetValue or AddFile prepared beforehand. Setup methods write no log
 * entry. Time is simulated: Sleep and SendMessageTimeoutA advance nowMs_ instead of waiting.
 */
#include "fake_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "lead_bytes.h"
#include "reference_mask.h"

namespace dormil {

namespace {

// Access bits of KEY_READ; anything beyond them asks for write access.
constexpr std::uint32_t kKeySetValue = 0x0002;
// How many links one path resolution may follow before giving up.
constexpr int kMaxLinkHops = 32;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The do-while runs once even for zero, so 0 gives "0x0". Remainders come lowest digit first,
// hence the insertion at the front: 26 gives "a", then "1a".
std::string Hex(std::uint64_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 16]);
    n /= 16;
  } while (n != 0);
  return "0x" + out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsShiftJisLead(char c) {
  // Where char is signed, 0x81 would read as a negative number and miss both ranges.
  auto b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Names compare as on Windows, character by character: ASCII letters
// case-insensitively, a double-byte character (dbcs: Shift-JIS) byte for byte,
// its trail byte never taken for a letter.
bool EqualsNoCase(std::string_view a, std::string_view b, bool dbcs) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A lead byte in the last position has no trail byte, so it drops to the single-byte
    // comparison instead of reading past the end.
    if (dbcs && IsShiftJisLead(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Splits on "\" and "/", dropping empty parts. With dbcs set, the byte after
// a lead byte belongs to its character and never splits. The parts view the
// path, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path, bool dbcs = false) {
  std::vector<std::string_view> parts;
  // An estimate that avoids regrowth for paths written with "\"; "/" is not counted and at worst
  // makes the vector grow.
  parts.reserve(static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1);
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A trail byte can be 0x5C, the code of "\", so it has to be skipped together with its lead
    // byte or the name would be cut in half.
    if (dbcs && IsShiftJisLead(path[i]) && i + 1 < path.size()) {
      ++i;
    } else if (IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  if (path.size() > start) parts.push_back(path.substr(start));
  return parts;
}

// Bytes from 0x80 up pass, which lets the bytes of non-ASCII characters into short names. A space,
// "+" or "." does not pass: it makes IsDosName fail (the dot is handled there separately) and is
// dropped by ShortName.
bool IsShortNameChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    return true;
  }
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Whether the name is already a DOS 8.3 name (case aside), so that it has no
// generated short name of its own.
bool IsDosName(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::size_t baseLength = dot == std::string::npos ? name.size() : dot;
  const std::size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
  // "readme.txt" (6 and 3) passes; "x.scrx" fails on its extension of 4, and ".profile" on its
  // empty base.
  if (baseLength == 0 || baseLength > 8 || extLength > 3) return false;
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c == '.' || IsShortNameChar(c); });
}

// The generated short name, in the usual form: up to six characters of the
// base, "~1", and up to three of the last extension, upper case.
std::string ShortName(const std::string& name) {
  // The last dot separates the extension, earlier ones are dropped with the other characters not
  // allowed: "my.long.name" gives "MYLONG~1.NAM".
  const std::size_t dot = name.rfind('.');
  auto pick = [](const std::string& from, std::size_t limit) {
    std::string out;
    for (char c : from) {
      if (out.size() == limit) break;
      if (IsShortNameChar(c)) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
  };
  // A leading dot starts no extension: ".profile" is taken whole as the base and becomes
  // "PROFIL~1".
  std::string shortName = pick(name.substr(0, dot == 0 ? name.size() : dot), 6) + "~1";
  if (dot != std::string::npos && dot != 0) {
    shortName += '.';
    shortName += pick(name.substr(dot + 1), 3);
  }
  return shortName;
}

// cAlternateFileName: the generated short name of a name that is no 8.3 name;
// none for one that is.
std::string ShortNameOf(const std::string& name) {
  if (name == "." || name == ".." || IsDosName(name)) return {};
  return ShortName(name);
}

// The lead bytes of the fake's code pages, for the reference mask matcher.
const LeadByteTable& LeadBytesOf(bool dbcs) {
  // Both tables are built once and shared. The Shift-JIS one is read from a separate, temporary
  // FakePort, so the log and state of the port being searched stay untouched.
  static const LeadByteTable kSingleByte;
  static const LeadByteTable kShiftJis = [] {
    FakePort port;
    port.SetCodePage(FakePort::CodePage::kShiftJis);
    return LeadByteTable::FromPort(port);
  }();
  return dbcs ? kShiftJis : kSingleByte;
}

// The pattern's length in characters of the code page; under UTF-8 in
// UTF-16 units, as Windows converts it.
std::size_t CharacterCount(const std::string& text, bool dbcs, bool utf8 = false) {
  // In UTF-8 a continuation byte cancels the loop's own increment, and a four-byte lead adds one
  // more: C3 A9 counts 1, F0 9F 98 80 counts 2. In Shift-JIS a lead byte and its trail byte count
  // 1 together.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i, ++count) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (utf8) {
      if (byte >= 0x80 && byte < 0xC0) --count;  // a continuation byte
      if (byte >= 0xF0) ++count;                 // beyond the BMP: a surrogate pair
    } else if (dbcs && IsShiftJisLead(text[i]) && i + 1 < text.size()) {
      ++i;
    }
  }
  return count;
}

}  // namespace

// A registry key. It owns its subkeys; the parent pointer does not own and is null for the root,
// which is how KeyPathOf and DeleteKey recognise it.
struct FakePort::Key {
  std::string name;
  Key* parent = nullptr;
  // Set by DeleteKey for a key and its descendants, so that handles still open on them can report
  // kErrorKeyDeleted.
  bool deleted = false;
  std::vector<std::unique_ptr<Key>> children;
  // Kept in the order added, under the spelling first used; Find ignores ASCII case when it looks
  // a name up.
  std::vector<std::pair<std::string, Value>> values;

  Key* Child(std::string_view childName, bool dbcs) const {
    for (const auto& child : children) {
      if (EqualsNoCase(child->name, childName, dbcs)) return child.get();
    }
    return nullptr;
  }
  // The result points into the values vector, so adding or erasing a value can invalidate it. Use
  // it before the next change.
  Value* Find(const std::string& valueName, bool dbcs) {
    for (auto& [n, v] : values) {
      if (EqualsNoCase(n, valueName, dbcs)) return &v;
    }
    return nullptr;
  }
};

// A drive, directory, file or directory link. Drives are the nodes without a parent; files differ
// from directories by the attribute bit alone.
struct FakePort::Node {
  std::string name;
  // Starting as a directory lets MakeNode create drives and missing parents without setting
  // attributes.
  std::uint32_t attributes = kFileAttributeDirectory;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  bool isLink = false;
  // An absolute path that Follow looks up anew when needed, not a pointer. The target may
  // therefore be missing, or be added, removed or replaced after the link was made.
  std::string linkTarget;

  bool IsDirectory() const { return (attributes & kFileAttributeDirectory) != 0; }
  Node* Child(std::string_view childName, bool dbcs) const {
    for (const auto& child : children) {
      if (EqualsNoCase(child->name, childName, dbcs)) return child.get();
    }
    return nullptr;
  }
};

// The constructor and destructor stand here because Key and Node are complete at this point, which
// the unique_ptr members need to create and destroy them.
FakePort::FakePort() : registryRoot_(std::make_unique<Key>()) {}
FakePort::~FakePort() = default;

// Log and injection ----------------------------------------------------------

void FakePort::Log(const char* function, std::string args) {
  // Takes no lock itself: callers hold mutex_. They log before asking ShouldFail, so calls with an
  // injected failure appear in the log too.
  if (keepCallLog_) calls_.push_back(Call{function, std::move(args)});
}

// Gives the argument strings in call order. The result is empty when the function was not called
// or while the log is switched off.
std::vector<std::string> FakePort::CallsTo(const std::string& function) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Call& call : calls_) {
    if (call.function == function) out.push_back(call.args);
  }
  return out;
}

// With nth 0 all later calls of the function fail. Otherwise the nth call fails, counted from this
// moment since seen starts at 0: with nth 2 the next call passes, the second fails, the third
// passes.
void FakePort::FailCall(const std::string& function, int nth, long error) {
  std::lock_guard lock(mutex_);
  injections_.push_back(Injection{function, nth, 0, error});
}

// Also does the counting, so a call must ask exactly once. The loop runs on after a hit so that
// the counts of the other injections for this function stay right; when several hit at once, the
// error of the last one added is reported.
bool FakePort::ShouldFail(const char* function, long* error) {
  bool fail = false;
  for (Injection& injection : injections_) {
    if (injection.function != function) continue;
    ++injection.seen;
    if (injection.nth == 0 || injection.seen == injection.nth) {
      fail = true;
      if (error != nullptr) *error = injection.error;
    }
  }
  return fail;
}

// Makes RegCreateKeyExA refuse this key when access beyond kKeyRead is asked for. Requests within
// kKeyRead still succeed. Subkeys are not covered, as the whole path has to match.
void FakePort::DenyFullAccess(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  deniedKeys_.push_back(keyPath);
}

// Arms a single growth: the next size query for this value reports the old size, then the value
// gets longer. It lets a test exercise a caller's reaction to kErrorMoreData.
void FakePort::GrowValueAfterSizeQuery(const std::string& keyPath, const std::string& name,
                                       std::uint32_t extra) {
  std::lock_guard lock(mutex_);
  growths_.push_back(Growth{keyPath, name, extra});
}

// Makes RegSetValueExA fail on this key even through a handle opened for writing. The setup method
// SetValue still works on it.
void FakePort::RefuseWrites(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  refusedKeys_.push_back(keyPath);
}

// System parameters, desktop, shutdown ----------------------------------------

int FakePort::SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                                    std::uint32_t fWinIni) {
  std::lock_guard lock(mutex_);
  // The pointer is logged as "ptr" or "null" because its address would differ from run to run.
  Log("SystemParametersInfoA", std::to_string(action) + ", " + std::to_string(uiParam) + ", " +
                                   (pvParam != nullptr ? "ptr" : "null") + ", " +
                                   std::to_string(fWinIni));
  if (ShouldFail("SystemParametersInfoA", nullptr)) return 0;
  // Copies with memcpy because pvParam is untyped and need not be aligned. A null pointer makes
  // the query fail with 0 instead of being written through.
  auto put = [pvParam](std::int32_t value) {
    if (pvParam == nullptr) return 0;
    std::memcpy(pvParam, &value, sizeof value);
    return 1;
  };
  switch (action) {
    case kSpiGetScreenSaveTimeout:
      return put(timeoutSeconds_);
    case kSpiSetScreenSaveTimeout:
      timeoutSeconds_ = static_cast<int>(uiParam);
      return 1;
    case kSpiGetScreenSaveActive:
      return put(screenSaverActive_ ? 1 : 0);
    case kSpiSetScreenSaveActive:
      // The refusal leaves the stored state as it was, so a later query still shows the old
      // setting.
      if (refuseSwitches_) return 0;
      screenSaverActive_ = uiParam != 0;
      return 1;
    case kSpiGetScreenSaveSecure:
      // Without support, both reading and setting the secure flag fail, and pvParam is left
      // unwritten.
      return secureSupported_ ? put(screenSaveSecure_ ? 1 : 0) : 0;
    case kSpiSetScreenSaveSecure:
      if (!secureSupported_) return 0;
      screenSaveSecure_ = uiParam != 0;
      return 1;
    default:
      return 0;
  }
}

WindowHandle FakePort::GetDesktopWindow() {
  std::lock_guard lock(mutex_);
  Log("GetDesktopWindow", "");
  if (ShouldFail("GetDesktopWindow", nullptr)) return 0;
  return desktopWindow_;
}

int FakePort::PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                           std::intptr_t lParam) {
  std::lock_guard lock(mutex_);
  Log("PostMessageA",
      Hex(window) + ", " + Hex(msg) + ", " + Hex(wParam) + ", " + std::to_string(lParam));
  if (ShouldFail("PostMessageA", nullptr)) return 0;
  // The message is recorded before the window is checked, so one sent to a window other than the
  // desktop is still found in posted_ although the call returns 0.
  posted_.push_back(PostedMessage{window, msg, wParam, lParam});
  return window == desktopWindow_ ? 1 : 0;
}

bool FakePort::EnableShutdownPrivilege() {
  std::lock_guard lock(mutex_);
  Log("EnableShutdownPrivilege", "");
  // Counts requests, including those that are then made to fail.
  ++shutdownPrivilegeRequests_;
  return !ShouldFail("EnableShutdownPrivilege", nullptr);
}

int FakePort::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  std::lock_guard lock(mutex_);
  Log("ExitWindowsEx", Hex(flags) + ", " + Hex(reason));
  if (ShouldFail("ExitWindowsEx", nullptr)) return 0;
  // Reached when no failure was injected, so exitRequests_ holds the accepted requests and the
  // call log holds the attempts.
  exitRequests_.push_back(ExitRequest{flags, reason});
  return 1;
}

// Registry ---------------------------------------------------------------------

namespace {

// Compares components rather than text, so "Software\\X\" and "software/x" name the same key.
bool SameKeyPath(const std::string& a, const std::string& b, bool dbcs) {
  std::vector<std::string_view> pa = SplitPath(a, dbcs), pb = SplitPath(b, dbcs);
  if (pa.size() != pb.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    if (!EqualsNoCase(pa[i], pb[i], dbcs)) return false;
  }
  return true;
}

// Matches whole paths: listing "a" does not cover "a\b".
bool ListedKey(const std::vector<std::string>& list, const std::string& keyPath, bool dbcs) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& p) { return SameKeyPath(p, keyPath, dbcs); });
}

}  // namespace

// An empty path has no components and yields the root. Null means that some component is missing;
// nothing is created, unlike in MakeKey.
FakePort::Key* FakePort::FindKey(const std::string& keyPath) const {
  Key* key = registryRoot_.get();
  for (std::string_view part : SplitPath(keyPath, Dbcs())) {
    key = key->Child(part, Dbcs());
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Walks the path and adds what is missing, so it does not return null. The pointer stays valid
// while the tree grows, because the children vectors hold unique_ptrs and move those, not the
// keys.
FakePort::Key* FakePort::MakeKey(const std::string& keyPath, bool* created) {
  Key* key = registryRoot_.get();
  if (created != nullptr) *created = false;
  for (std::string_view part : SplitPath(keyPath, Dbcs())) {
    Key* child = key->Child(part, Dbcs());
    if (child == nullptr) {
      auto fresh = std::make_unique<Key>();
      fresh->name = std::string(part);
      fresh->parent = key;
      child = fresh.get();
      key->children.push_back(std::move(fresh));
      // Set when any component had to be added, not just the last one.
      if (created != nullptr) *created = true;
    }
    key = child;
  }
  return key;
}

// Returns deleted keys as well, since their handles stay open until closed. Callers that must not
// touch such a key have to test its deleted flag.
FakePort::Key* FakePort::KeyOf(KeyHandle handle) const {
  if (handle == kHkeyCurrentUser) return registryRoot_.get();
  auto it = openKeys_.find(handle);
  return it == openKeys_.end() ? nullptr : it->second.key;
}

// Builds the path from the leaf upwards and stops at the root, whose name is left out: the root
// itself gives an empty string. A deleted key keeps its parent pointer and so still reports its
// old path.
std::string FakePort::KeyPathOf(const Key* key) const {
  std::string path;
  for (; key != nullptr && key->parent != nullptr; key = key->parent) {
    path = path.empty() ? key->name : key->name + "\\" + path;
  }
  return path;
}

// The text for the call log. It must cope with unknown handles because logging comes before the
// handle is checked.
std::string FakePort::KeyName(KeyHandle handle) const {
  if (handle == kHkeyCurrentUser) return "HKCU";
  const Key* key = KeyOf(handle);
  return key == nullptr ? "invalid" : KeyPathOf(key);
}

long FakePort::RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                               std::uint32_t access, KeyHandle* result,
                               std::uint32_t* disposition) {
  std::lock_guard lock(mutex_);
  Log("RegCreateKeyExA",
      Hex(root) + ", " + subKey + ", " + std::to_string(options) + ", " + Hex(access));
  long error = 0;
  if (ShouldFail("RegCreateKeyExA", &error)) return error;
  Key* base = KeyOf(root);
  if (base == nullptr) return kErrorInvalidHandle;
  // Without this test the path below would recreate the deleted key under its old name.
  if (base->deleted) return kErrorKeyDeleted;
  if (result == nullptr) return kErrorInvalidParameter;
  if (!subKey.empty() && IsSeparator(subKey.front())) return kErrorBadPathname;
  // Lists and lookups work with paths from the root, so the subkey is joined to the path of the
  // base key. Below the root itself no "\" is put in front.
  std::string basePath = KeyPathOf(base);
  std::string path = basePath.empty() ? subKey : basePath + "\\" + subKey;
  // Tested before MakeKey so that a denied request leaves no new key behind. Bits within kKeyRead
  // do not count: a read request on a listed key goes through.
  if ((access & ~kKeyRead) != 0 && ListedKey(deniedKeys_, path, Dbcs())) return kErrorAccessDenied;
  bool created = false;
  Key* key = MakeKey(path, &created);
  // Opening the same key twice gives two handles with their own access rights. RegSetValueExA
  // later checks the rights stored here.
  KeyHandle handle = nextKey_;
  nextKey_ += 4;
  openKeys_[handle] = OpenKey{key, access};
  *result = handle;
  if (disposition != nullptr) *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
  return kErrorSuccess;
}

long FakePort::RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                             KeyHandle* result) {
  std::lock_guard lock(mutex_);
  Log("RegOpenKeyExA", Hex(root) + ", " + subKey + ", " + Hex(access));
  long error = 0;
  if (ShouldFail("RegOpenKeyExA", &error)) return error;
  Key* base = KeyOf(root);
  if (base == nullptr) return kErrorInvalidHandle;
  if (result == nullptr) return kErrorInvalidParameter;
  std::string basePath = KeyPathOf(base);
  std::string path = basePath.empty() ? subKey : basePath + "\\" + subKey;
  Key* key = FindKey(path);
  // Opening creates nothing, and *result is left as it was on failure. Neither deniedKeys_ nor the
  // requested access is consulted.
  if (key == nullptr || key->deleted) return kErrorFileNotFound;
  KeyHandle handle = nextKey_;
  nextKey_ += 4;
  openKeys_[handle] = OpenKey{key, access};
  *result = handle;
  return kErrorSuccess;
}

int FakePort::LockWorkStation(long* error) {
  std::lock_guard lock(mutex_);
  Log("LockWorkStation", "");
  long failure = 0;
  // Windows would report the reason through GetLastError; here it goes to the optional error
  // parameter. A failed call does not count in locks_.
  if (ShouldFail("LockWorkStation", &failure)) {
    if (error != nullptr) *error = failure;
    return 0;
  }
  ++locks_;
  return 1;
}

long FakePort::RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) {
  std::lock_guard lock(mutex_);
  // Tells a size query ("null") from a read with a buffer (its size) and from a buffer passed
  // without a size ("nosize").
  std::string bufferSize = "null";
  if (data != nullptr) bufferSize = size != nullptr ? std::to_string(*size) : "nosize";
  Log("RegQueryValueExA", KeyName(key) + ", " + name + ", " + bufferSize);
  long error = 0;
  if (ShouldFail("RegQueryValueExA", &error)) return error;
  Key* k = KeyOf(key);
  if (k == nullptr) return kErrorInvalidHandle;
  if (k->deleted) return kErrorKeyDeleted;
  Value* value = k->Find(name, Dbcs());
  if (value == nullptr) return kErrorFileNotFound;
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  if (type != nullptr) *type = value->type;
  // Taken before any growth below, so that a size query reports the old length.
  auto needed = static_cast<std::uint32_t>(value->bytes.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    std::string keyPath = KeyPathOf(k);
    for (auto it = growths_.begin(); it != growths_.end(); ++it) {
      if (SameKeyPath(it->keyPath, keyPath, Dbcs()) && EqualsNoCase(it->name, name, Dbcs())) {
        // With 4 bytes stored and an extra of 3, this query reports 4. A read with a 4-byte buffer
        // then gets kErrorMoreData and the size 7. The growth is erased so that it happens once,
        // and the loop must stop there because erasing invalidates the iterator.
        value->bytes.insert(value->bytes.end(), it->extra, std::uint8_t{'x'});
        growths_.erase(it);
        break;
      }
    }
    return kErrorSuccess;
  }
  // On a short buffer no data is copied, but the needed size is returned so that the caller can
  // try again.
  if (*size < needed) {
    *size = needed;
    return kErrorMoreData;
  }
  // For an empty value the vector's data() may be null, which memcpy must not be given even for
  // zero bytes.
  if (needed != 0) std::memcpy(data, value->bytes.data(), needed);
  *size = needed;
  return kErrorSuccess;
}

long FakePort::RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t size) {
  std::lock_guard lock(mutex_);
  Log("RegSetValueExA",
      KeyName(key) + ", " + name + ", " + std::to_string(type) + ", " + std::to_string(size));
  long error = 0;
  if (ShouldFail("RegSetValueExA", &error)) return error;
  Key* k = KeyOf(key);
  if (k == nullptr) return kErrorInvalidHandle;
  if (k->deleted) return kErrorKeyDeleted;
  // KeyOf has already found the handle, so the [] lookup cannot insert a new entry. The predefined
  // root is not in openKeys_ and counts as writable.
  if (key != kHkeyCurrentUser && (openKeys_[key].access & kKeySetValue) == 0) {
    return kErrorAccessDenied;
  }
  if (ListedKey(refusedKeys_, KeyPathOf(k), Dbcs())) return kErrorAccessDenied;
  // A null pointer with size 0 is accepted and stores an empty value.
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  std::vector<std::uint8_t> bytes;
  if (size != 0) bytes.assign(data, data + size);
  // An overwritten value keeps its place and the spelling of its name; its type and bytes are both
  // replaced.
  if (Value* existing = k->Find(name, Dbcs())) {
    *existing = Value{type, std::move(bytes)};
  } else {
    k->values.emplace_back(name, Value{type, std::move(bytes)});
  }
  return kErrorSuccess;
}

long FakePort::RegCloseKey(KeyHandle key) {
  std::lock_guard lock(mutex_);
  // The name has to be read before the handle is erased, otherwise the log would show "invalid"
  // for a good handle.
  Log("RegCloseKey", KeyName(key));
  long error = 0;
  if (ShouldFail("RegCloseKey", &error)) return error;
  // The predefined root handle is not in openKeys_; closing it succeeds and changes nothing.
  if (key == kHkeyCurrentUser) return kErrorSuccess;
  return openKeys_.erase(key) != 0 ? kErrorSuccess : kErrorInvalidHandle;
}

// Writes straight into the tree, adding missing keys. Access rights, refused keys and injected
// failures do not apply.
void FakePort::SetValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                        std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Key* key = MakeKey(keyPath, nullptr);
  if (Value* existing = key->Find(name, Dbcs())) {
    *existing = Value{type, std::move(bytes)};
  } else {
    key->values.emplace_back(name, Value{type, std::move(bytes)});
  }
}

void FakePort::DeleteValue(const std::string& keyPath, const std::string& name) {
  std::lock_guard lock(mutex_);
  Key* key = FindKey(keyPath);
  if (key == nullptr) return;
  Value* value = key->Find(name, Dbcs());
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    // Find has already settled which name matches, so the entry is recognised by its address. When
    // Find returned null, no entry matches and nothing is erased.
    if (&it->second == value) {
      key->values.erase(it);
      return;
    }
  }
}

void FakePort::SetString(const std::string& keyPath, const std::string& name,
                         const std::string& text) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // The terminating zero is part of the stored data, so "abc" takes 4 bytes and a size query
  // reports 4.
  bytes.push_back(0);
  // Locks mutex_ a second time on the same thread, so the mutex has to be a recursive one.
  SetValue(keyPath, name, kRegSz, std::move(bytes));
}

// Returns a copy, which stays valid when the registry changes later. A missing key and a missing
// value look the same to the caller.
std::optional<FakePort::Value> FakePort::GetValue(const std::string& keyPath,
                                                  const std::string& name) const {
  std::lock_guard lock(mutex_);
  Key* key = FindKey(keyPath);
  if (key == nullptr) return std::nullopt;
  Value* value = key->Find(name, Dbcs());
  if (value == nullptr) return std::nullopt;
  return *value;
}

bool FakePort::KeyExists(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  return FindKey(keyPath) != nullptr;
}

void FakePort::CreateKey(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  MakeKey(keyPath, nullptr);
}

void FakePort::DeleteKey(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  Key* key = FindKey(keyPath);
  // The root has no parent to be detached from and cannot be deleted.
  if (key == nullptr || key->parent == nullptr) return;
  auto& siblings = key->parent->children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [key](const std::unique_ptr<Key>& child) { return child.get() == key; });
  // The key is moved to deletedKeys_ instead of being destroyed because openKeys_ may hold raw
  // pointers to it or to keys below it. Its descendants stay alive with it.
  deletedKeys_.push_back(std::move(*it));
  siblings.erase(it);
  // Marks the whole subtree, since handles can be open on any key in it. An explicit stack takes
  // the place of recursion.
  std::vector<Key*> pending = {key};
  while (!pending.empty()) {
    Key* next = pending.back();
    pending.pop_back();
    next->deleted = true;
    for (const auto& child : next->children) pending.push_back(child.get());
  }
}

std::map<std::string, std::optional<FakePort::Value>> FakePort::RegistrySnapshot() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::optional<Value>> snapshot;
  std::vector<const Key*> pending = {registryRoot_.get()};
  while (!pending.empty()) {
    const Key* key = pending.back();
    pending.pop_back();
    const std::string path = KeyPathOf(key);
    // The trailing "\" tells a key from a value: below "a", the subkey "b" is listed as "a\b\" and
    // the value "b" as "a\b". Keys are listed without data, so that empty ones show up when two
    // snapshots are compared.
    snapshot[path + "\\"] = std::nullopt;
    for (const auto& [name, value] : key->values) snapshot[path + "\\" + name] = value;
    for (const auto& child : key->children) pending.push_back(child.get());
  }
  return snapshot;
}

// File system --------------------------------------------------------------------

std::string FakePort::Absolute(const std::string& path) const {
  // Takes the first two characters, such as "C:"; the length test protects shorter strings.
  auto driveOf = [](const std::string& p) { return p.size() >= 2 ? p.substr(0, 2) : p; };
  if (path.size() >= 2 && path[1] == ':') {
    std::string rest = path.substr(2);
    if (!rest.empty() && IsSeparator(rest.front())) return path;
    // Drive-relative ("A:x"): the current directory when on that drive.
    if (EqualsNoCase(driveOf(currentDirectory_), path.substr(0, 2), Dbcs())) {
      // The separators may double here, as with "C:\" and "x". That is harmless because SplitPath
      // drops empty parts.
      return currentDirectory_ + "\\" + rest;
    }
    // No current directory is kept for other drives, so "D:x" is taken from the root of D.
    return path.substr(0, 2) + "\\" + rest;
  }
  // A leading separator means the root of the current drive: "\x" becomes "C:\x" while the current
  // directory is on C.
  if (!path.empty() && IsSeparator(path.front())) return driveOf(currentDirectory_) + path;
  return currentDirectory_ + "\\" + path;
}

namespace {

// The components of an absolute path with "." and ".." applied lexically, as
// Windows normalises a path before it looks at the disk. The first is the drive.
std::vector<std::string_view> NormalPath(std::string_view absolute, bool dbcs) {
  std::vector<std::string_view> parts = SplitPath(absolute, dbcs);
  // The kept parts are packed to the front of the same vector. This is sound because kept cannot
  // run ahead of the part being read.
  std::size_t kept = 0;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // The drive stays even when ".." climbs too far: "C:\a\..\..\b" ends as "C:", "b".
      if (kept > 1) --kept;
      continue;
    }
    parts[kept++] = part;
  }
  parts.resize(kept);
  return parts;
}

}  // namespace

// Turns a link into the node at the end of its chain and returns other nodes unchanged. Null means
// a missing target or too many hops. Resolve is asked to follow the last link too, so what comes
// back is no link and the loop ends.
FakePort::Node* FakePort::Follow(Node* node, int hops) const {
  while (node != nullptr && node->isLink) {
    // The count is handed on through Resolve and ResolveAnew, so two links that point at each
    // other end in null after kMaxLinkHops steps instead of recursing forever.
    if (++hops > kMaxLinkHops) return nullptr;
    node = Resolve(node->linkTarget, true, hops);
  }
  return node;
}

FakePort::Node* FakePort::Resolve(const std::string& path, bool followLastLink, int hops) const {
  // Lookups in the middle of a link chain bypass the cache: their answer depends on how many hops
  // are already used up, and a null caused by the limit must not be remembered for the path.
  if (hops != 0) return ResolveAnew(path, followLastLink, hops);
  auto& known = resolved_[followLastLink ? 1 : 0];
  const auto it = known.find(path);
  // A remembered null is an answer too: nothing was there. The cache is keyed by the path as
  // written, so whatever changes the tree, the current directory or the code page has to call
  // ForgetResolvedPaths.
  if (it != known.end()) return it->second;
  Node* node = ResolveAnew(path, followLastLink, hops);
  known.emplace(path, node);
  return node;
}

FakePort::Node* FakePort::ResolveAnew(const std::string& path, bool followLastLink,
                                      int hops) const {
  // The parts are views into this string, so it must stay alive as long as they are used.
  const std::string absolute = Absolute(path);
  const std::vector<std::string_view> parts = NormalPath(absolute, Dbcs());
  if (parts.empty()) return nullptr;
  Node* node = nullptr;
  for (const auto& drive : drives_) {
    if (EqualsNoCase(drive->name, parts[0], Dbcs())) node = drive.get();
  }
  for (std::size_t i = 1; i < parts.size() && node != nullptr; ++i) {
    // Links in the middle of a path are followed whatever followLastLink says, since their
    // children are those of the target. For the first part this is the drive, which is no link.
    node = Follow(node, hops);
    if (node == nullptr || !node->IsDirectory()) return nullptr;
    node = node->Child(parts[i], Dbcs());
  }
  // RemoveEntry passes false to get the link itself; lookups of contents and attributes pass true.
  return followLastLink ? Follow(node, hops) : node;
}

std::string FakePort::NodePath(const Node* node) const {
  std::string path;
  // Walks up the real parents, so a node reached through a link reports its own place and not the
  // path that was asked for. A drive gives "C:\" with its separator, other nodes have none at the
  // end.
  for (; node->parent != nullptr; node = node->parent) path = "\\" + node->name + path;
  return path.empty() ? node->name + "\\" : node->name + path;
}

FakePort::Node* FakePort::MakeNode(const std::string& path, std::uint32_t attributes) {
  // Remembered nulls may become wrong as soon as nodes are added.
  ForgetResolvedPaths();
  const std::string absolute = Absolute(path);
  const std::vector<std::string_view> parts = NormalPath(absolute, Dbcs());
  // A drive cannot be added by itself; it comes into being with the first path below it.
  if (parts.size() < 2) throw std::invalid_argument("FakePort: not a path below a drive: " + path);
  Node* node = nullptr;
  for (const auto& drive : drives_) {
    if (EqualsNoCase(drive->name, parts[0], Dbcs())) node = drive.get();
  }
  if (node == nullptr) {
    auto drive = std::make_unique<Node>();
    drive->name = std::string(parts[0]);
    node = drive.get();
    drives_.push_back(std::move(drive));
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    node = Follow(node, 0);
    // Throws when a parent is a file or a link that leads nowhere. Once a part had to be created,
    // all further parents are fresh directories, so a throw leaves the tree as it was.
    if (node == nullptr || !node->IsDirectory()) {
      throw std::invalid_argument("FakePort: parent is not a directory: " + path);
    }
    Node* child = node->Child(parts[i], Dbcs());
    if (child == nullptr) {
      auto fresh = std::make_unique<Node>();
      fresh->name = std::string(parts[i]);
      fresh->parent = node;
      child = fresh.get();
      node->children.push_back(std::move(fresh));
    }
    // An entry that exists already gets the new attributes but keeps its children. Parents passed
    // on the way keep theirs.
    if (i + 1 == parts.size()) child->attributes = attributes;
    node = child;
  }
  return node;
}

void FakePort::AddDirectory(const std::string& path, std::uint32_t attributes) {
  std::lock_guard lock(mutex_);
  MakeNode(path, attributes | kFileAttributeDirectory);
}

void FakePort::AddFile(const std::string& path, std::uint32_t attributes) {
  std::lock_guard lock(mutex_);
  MakeNode(path, attributes & ~kFileAttributeDirectory);
}

void FakePort::AddDirectoryLink(const std::string& path, const std::string& targetPath) {
  std::lock_guard lock(mutex_);
  Node* node = MakeNode(path, kFileAttributeDirectory | kFileAttributeReparsePoint);
  node->isLink = true;
  // Made absolute now, so that a later change of the current directory does not redirect the link.
  node->linkTarget = Absolute(targetPath);
  ForgetResolvedPaths();
}

void FakePort::RemoveEntry(const std::string& path) {
  std::lock_guard lock(mutex_);
  Node* node = Resolve(path, false, 0);
  // Drives have no parent and are not removed; a path that names nothing is ignored.
  if (node == nullptr || node->parent == nullptr) return;
  // Has to come with the erase: the cache holds raw pointers to nodes that are about to be
  // destroyed.
  ForgetResolvedPaths();
  auto& siblings = node->parent->children;
  // Destroying the unique_ptr destroys everything below the node as well. Searches already open go
  // on, since they hold copies of their entries.
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [node](const auto& child) { return child.get() == node; }));
}

FindHandle FakePort::FindFirstFileA(const std::string& pattern, FindData* data) {
  std::lock_guard lock(mutex_);
  Log("FindFirstFileA", pattern);
  if (ShouldFail("FindFirstFileA", nullptr)) return 0;
  // The limit is in characters, not bytes, so a double-byte pattern may be longer in bytes than
  // kMaxFindPatternLength.
  if (CharacterCount(pattern, Dbcs(), codePage_ == CodePage::kUtf8) > kMaxFindPatternLength ||
      data == nullptr)
    return 0;
  // The mask starts after the last separator, or after a drive's ":".
  std::size_t maskStart = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A trail byte with the code of "\" must not be taken for a separator, or the mask would start
    // inside a character.
    if (codePage_ == CodePage::kShiftJis && IsShiftJisLead(pattern[i])) {
      ++i;
    } else if (IsSeparator(pattern[i]) || (i == 1 && pattern[i] == ':')) {
      // "C:\WIN\*.scr" splits at 7 into "C:\WIN\" and "*.scr"; "C:*.scr" splits at 2, and "C:"
      // then resolves to the current directory if that is on C.
      maskStart = i + 1;
    }
  }
  std::string mask = pattern.substr(maskStart);
  // A pattern that ends in a separator names no entries, so the search fails.
  if (mask.empty()) return 0;
  // The directory part may be empty, which Absolute turns into the current directory. A link at
  // its end is followed, so a linked directory lists its target's entries.
  Node* dir = Resolve(pattern.substr(0, maskStart), true, 0);
  if (dir == nullptr || !dir->IsDirectory()) return 0;

  // All matches are collected now. FindNextFileA hands out this list, so entries added or removed
  // during the search do not change it.
  Search search;
  search.pattern = pattern;
  search.entries.reserve(dir->children.size() + 2);
  const ReferenceMask reference(mask, LeadBytesOf(Dbcs()));
  auto add = [&](const std::string& name, std::uint32_t attributes) {
    // The mask is matched against the long name, and against the short name
    // when the entry has one ("*.scr" lists "x.scrx", short name "X~1.SCR").
    const std::string shortName = ShortNameOf(name);
    if (reference.Matches(name) || (!shortName.empty() && reference.Matches(shortName))) {
      search.entries.push_back(FindData{name, attributes, shortName});
    }
  };
  if (dir->parent != nullptr) {  // a drive's root lists neither
    add(".", kFileAttributeDirectory);
    add("..", kFileAttributeDirectory);
  }
  for (const auto& child : dir->children) add(child->name, child->attributes);
  // Without a match no handle is given out, and the caller has nothing to close.
  if (search.entries.empty()) return 0;

  *data = search.entries[0];
  // Entry 0 has just been returned, so FindNextFileA continues with entry 1.
  search.next = 1;
  FindHandle handle = nextSearch_;
  nextSearch_ += 4;
  searches_.emplace(handle, std::move(search));
  return handle;
}

int FakePort::FindNextFileA(FindHandle search, FindData* data) {
  std::lock_guard lock(mutex_);
  // Looked up before logging because the log shows the pattern of the search instead of its
  // handle.
  auto it = searches_.find(search);
  Log("FindNextFileA", it == searches_.end() ? "invalid" : it->second.pattern);
  if (ShouldFail("FindNextFileA", nullptr)) return 0;
  if (it == searches_.end() || data == nullptr) return 0;
  Search& s = it->second;
  // At the end of the list the search stays open; the caller still has to call FindClose.
  if (s.next >= s.entries.size()) return 0;
  *data = s.entries[s.next++];
  return 1;
}

int FakePort::FindClose(FindHandle search) {
  std::lock_guard lock(mutex_);
  auto it = searches_.find(search);
  Log("FindClose", it == searches_.end() ? "invalid" : it->second.pattern);
  // An injected failure leaves the search open, so the handle remains valid.
  if (ShouldFail("FindClose", nullptr)) return 0;
  if (it == searches_.end()) return 0;
  searches_.erase(it);
  return 1;
}

std::uint32_t FakePort::GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
  std::lock_guard lock(mutex_);
  Log("GetWindowsDirectoryA", std::to_string(size));
  if (ShouldFail("GetWindowsDirectoryA", nullptr)) return 0;
  auto length = static_cast<std::uint32_t>(windowsDirectory_.size());
  // Too small a buffer, or none, gets the size needed including the final zero; success returns
  // the length without it. For "C:\windows" (10 characters) a size of 10 returns 11, and a size of
  // 11 copies and returns 10.
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, windowsDirectory_.c_str(), length + 1);
  return length;
}

bool FakePort::GetFinalPathNameA(const std::string& path, std::string* finalPath) {
  std::lock_guard lock(mutex_);
  Log("GetFinalPathNameA", path);
  if (ShouldFail("GetFinalPathNameA", nullptr)) return false;
  Node* node = Resolve(path, true, 0);
  if (node == nullptr || finalPath == nullptr) return false;
  *finalPath = NodePath(node);
  return true;
}

std::uint32_t FakePort::GetACP() {
  std::lock_guard lock(mutex_);
  // Log makes the same test, but testing here avoids building the strings when no log is kept.
  if (keepCallLog_) Log("GetACP", "");
  switch (codePage_) {
    case CodePage::kShiftJis:
      return 932;
    case CodePage::kUtf8:
      return kCodePageUtf8;
    case CodePage::kSingleByte:
      break;
  }
  return 1252;
}

bool FakePort::IsDBCSLeadByte(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (keepCallLog_) Log("IsDBCSLeadByte", Hex(byte));
  // UTF-8 has no lead bytes in this sense, so both other code pages answer false for any byte.
  return codePage_ == CodePage::kShiftJis && IsShiftJisLead(static_cast<char>(byte));
}

// Files and programs ----------------------------------------------------------

namespace {

constexpr long kErrorBadExeFormat = 193;

std::string LowerCase(std::string text) {
  for (char& c : text) c = Lower(c);
  return text;
}

// Checks the "MZ" mark, then follows the 32-bit offset at 0x3C to the "PE" signature. The rest of
// the image is not examined.
bool LooksLikePe(const std::string& bytes) {
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  std::uint32_t lfanew = 0;
  // The offset is stored lowest byte first, so it is assembled from the highest byte down: 40 00
  // 00 00 gives 0x40.
  for (int i = 3; i >= 0; --i) {
    lfanew = (lfanew << 8) | static_cast<unsigned char>(bytes[0x3C + static_cast<std::size_t>(i)]);
  }
  // The subtraction cannot wrap because at least 0x40 bytes are present. The explicit length of 4
  // keeps the two zero bytes, which a plain literal would lose.
  return lfanew <= bytes.size() - 4 && bytes.compare(lfanew, 4, std::string("PE\0\0", 4)) == 0;
}

}  // namespace

// The smallest content LooksLikePe needs: the offset at 0x3C points to 0x40, where the signature
// stands. Giving a file these bytes lets CreateProcessA and LoadStringFromFileA accept it.
std::string FakePort::MinimalPeImage() {
  std::string image(0x80, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  return image;
}

// Adds an ordinary file when the path names nothing, so contents or strings can be set without
// calling AddFile first. Links are followed, so the data belongs to the target.
FakePort::FileExtras& FakePort::ExtrasOf(const std::string& path) {
  Node* node = Resolve(path, true, 0);
  if (node == nullptr) node = MakeNode(path, kFileAttributeArchive);
  return fileExtras_[node];
}

// The reading counterpart of ExtrasOf: it creates nothing. Null can mean a missing file, a
// directory, or a file for which nothing was set.
const FakePort::FileExtras* FakePort::FindExtras(const std::string& path) const {
  Node* node = Resolve(path, true, 0);
  if (node == nullptr || node->IsDirectory()) return nullptr;
  auto it = fileExtras_.find(node);
  return it == fileExtras_.end() ? nullptr : &it->second;
}

void FakePort::SetFileContents(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  ExtrasOf(path).contents = std::move(bytes);
}

void FakePort::SetFileDescription(const std::string& path, std::string description) {
  std::lock_guard lock(mutex_);
  ExtrasOf(path).description = std::move(description);
}

void FakePort::SetFileString(const std::string& path, std::uint32_t id, std::string text) {
  std::lock_guard lock(mutex_);
  ExtrasOf(path).strings[id] = std::move(text);
}

std::uint32_t FakePort::GetFileAttributesA(const std::string& path) {
  std::lock_guard lock(mutex_);
  Log("GetFileAttributesA", path);
  if (ShouldFail("GetFileAttributesA", nullptr)) return kInvalidFileAttributes;
  if (path.empty() ||
      CharacterCount(path, Dbcs(), codePage_ == CodePage::kUtf8) > kMaxFindPatternLength) {
    return kInvalidFileAttributes;
  }
  Node* node = Resolve(path, true, 0);
  // A drive's root has no parent and is reported as invalid here. Links are followed, so the
  // attributes are those of the target.
  return node == nullptr || node->parent == nullptr ? kInvalidFileAttributes : node->attributes;
}

bool FakePort::ReadFileBytes(const std::string& path, std::uint64_t offset, std::uint32_t size,
                             std::string* bytes) {
  std::lock_guard lock(mutex_);
  Log("ReadFileBytes", path + ", " + std::to_string(offset) + ", " + std::to_string(size));
  if (ShouldFail("ReadFileBytes", nullptr)) return false;
  Node* node = Resolve(path, true, 0);
  if (node == nullptr || node->IsDirectory() || bytes == nullptr) return false;
  // A file added without contents has no extras and reads as empty rather than failing.
  const FileExtras* extras = FindExtras(path);
  const std::string empty;
  const std::string& contents = extras != nullptr ? extras->contents : empty;
  bytes->clear();
  // Reading at or past the end succeeds with no bytes, and a read across the end is cut short: 10
  // bytes, offset 8, size 4 gives 2. Comparing first also makes the cast to size_t lossless.
  if (offset < contents.size()) *bytes = contents.substr(static_cast<std::size_t>(offset), size);
  return true;
}

bool FakePort::GetFileDescriptionA(const std::string& path, std::string* description) {
  std::lock_guard lock(mutex_);
  Log("GetFileDescriptionA", path);
  if (ShouldFail("GetFileDescriptionA", nullptr)) return false;
  const FileExtras* extras = FindExtras(path);
  // The description is optional: a file whose contents alone were set has none, and the call
  // fails.
  if (extras == nullptr || !extras->description || description == nullptr) return false;
  *description = *extras->description;
  return true;
}

bool FakePort::LoadStringFromFileA(const std::string& path, std::uint32_t id, std::string* text) {
  std::lock_guard lock(mutex_);
  Log("LoadStringFromFileA", path + ", " + std::to_string(id));
  if (ShouldFail("LoadStringFromFileA", nullptr)) return false;
  const FileExtras* extras = FindExtras(path);
  // Strings set with SetFileString are found once the contents pass as a PE image, so a test has
  // to set those as well.
  if (extras == nullptr || text == nullptr || !LooksLikePe(extras->contents)) return false;
  auto it = extras->strings.find(id);
  if (it == extras->strings.end() || it->second.empty()) return false;
  *text = it->second;
  return true;
}

int FakePort::CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                             const std::string& currentDirectory, long* error) {
  std::lock_guard lock(mutex_);
  Log("CreateProcessA", applicationName + " | " + commandLine + " | " + currentDirectory);
  // ShouldFail replaces this value with the error of the injection that hits.
  long failure = kErrorAccessDenied;
  auto fail = [&](long code) {
    if (error != nullptr) *error = code;
    return 0;
  };
  if (ShouldFail("CreateProcessA", &failure)) return fail(failure);
  // The checks run from program to contents to directory, and the first that fails decides the
  // error code. A path that names a directory counts as not found.
  Node* program = Resolve(applicationName, true, 0);
  if (program == nullptr || program->IsDirectory()) return fail(kErrorFileNotFound);
  const FileExtras* extras = FindExtras(applicationName);
  if (extras == nullptr || !LooksLikePe(extras->contents)) return fail(kErrorBadExeFormat);
  if (!currentDirectory.empty()) {
    Node* directory = Resolve(currentDirectory, true, 0);
    if (directory == nullptr || !directory->IsDirectory()) return fail(kErrorBadPathname);
  }
  // Recorded after all checks, so launches_ lists the successful starts. Nothing is really run.
  launches_.push_back(Launch{applicationName, commandLine, currentDirectory});
  return 1;
}

// Instances --------------------------------------------------------------------

void FakePort::HoldMutexElsewhere(const std::string& name, std::uint64_t releasedAtMs) {
  std::lock_guard lock(mutex_);
  // Several holds may exist for one name; CreateMutexA looks at all of them. Names are stored in
  // lower case, so their ASCII case does not matter.
  mutexHoldsElsewhere_.emplace(LowerCase(name), releasedAtMs);
}

KernelHandle FakePort::CreateMutexA(const std::string& name, bool* alreadyExisted) {
  std::lock_guard lock(mutex_);
  Log("CreateMutexA", name);
  if (ShouldFail("CreateMutexA", nullptr)) return 0;
  // Counts the open handles per name. An injected failure returns before this line and leaves the
  // count alone.
  int& users = mutexUsers_[LowerCase(name)];
  bool heldElsewhere = false;
  const auto [first, last] = mutexHoldsElsewhere_.equal_range(LowerCase(name));
  // A hold ends at its release time: released at 500, it still counts at 499 and no longer at 500.
  for (auto hold = first; hold != last; ++hold)
    heldElsewhere = heldElsewhere || nowMs_ < hold->second;
  // Has to be read before users is increased, or the first creator would be told that the mutex
  // existed.
  if (alreadyExisted != nullptr) *alreadyExisted = users > 0 || heldElsewhere;
  ++users;
  const KernelHandle handle = nextHandle_;
  nextHandle_ += 4;
  mutexHandles_.emplace(handle, LowerCase(name));
  return handle;
}

int FakePort::CloseHandle(KernelHandle handle) {
  std::lock_guard lock(mutex_);
  Log("CloseHandle", Hex(handle));
  auto it = mutexHandles_.find(handle);
  if (it == mutexHandles_.end()) return 0;
  // The name is dropped with its last handle, so a later CreateMutexA sees it as new. This comes
  // before the handle is erased because it->second still supplies the name.
  if (--mutexUsers_[it->second] == 0) mutexUsers_.erase(it->second);
  mutexHandles_.erase(it);
  return 1;
}

// The window is known by its handle at once, but FindWindowA and SendMessageTimeoutA treat it as
// absent until nowMs_ reaches appearsAtMs.
WindowHandle FakePort::AddForeignWindow(const std::string& className, WindowReply reply,
                                        std::uintptr_t answer, std::uint64_t appearsAtMs,
                                        std::uint32_t delayMs) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle = nextWindow_;
  nextWindow_ += 0x10;
  foreignWindows_.push_back(ForeignWindow{className, handle, reply, answer, appearsAtMs, delayMs});
  return handle;
}

WindowHandle FakePort::FindWindowA(const std::string& className) {
  std::lock_guard lock(mutex_);
  Log("FindWindowA", className);
  // Several windows may share a class; the one added first that has already appeared wins.
  for (const ForeignWindow& window : foreignWindows_) {
    // Class names compare case-insensitively, as Windows does.
    if (nowMs_ >= window.appearsAtMs && EqualsNoCase(window.className, className, false)) {
      return window.handle;
    }
  }
  return 0;
}

std::uint32_t FakePort::RegisterWindowMessageA(const std::string& name) {
  std::lock_guard lock(mutex_);
  Log("RegisterWindowMessageA", name);
  if (ShouldFail("RegisterWindowMessageA", nullptr) || name.empty()) return 0;
  // Registered messages start at 0xC000. For a known name emplace keeps the old entry and next is
  // discarded: two names get 0xC000 and 0xC001, and asking again for the first gives 0xC000.
  const auto next = 0xC000u + static_cast<std::uint32_t>(windowMessages_.size());
  return windowMessages_.emplace(LowerCase(name), next).first->second;
}

std::intptr_t FakePort::SendMessageTimeoutA(WindowHandle window, std::uint32_t msg,
                                            std::uintptr_t wParam, std::intptr_t lParam,
                                            std::uint32_t flags, std::uint32_t timeoutMs,
                                            std::uintptr_t* result) {
  std::lock_guard lock(mutex_);
  Log("SendMessageTimeoutA",
      Hex(window) + ", " + Hex(msg) + ", " + Hex(flags) + ", " + std::to_string(timeoutMs));
  // A window that has not appeared yet counts as missing: the call returns 0 at once, and nothing
  // goes into sent_.
  const ForeignWindow* target = nullptr;
  for (const ForeignWindow& candidate : foreignWindows_) {
    if (candidate.handle == window && nowMs_ >= candidate.appearsAtMs) target = &candidate;
  }
  if (target == nullptr) return 0;
  // Recorded before the reply is worked out, so messages that time out are listed too.
  sent_.push_back(PostedMessage{window, msg, wParam, lParam});
  switch (target->reply) {
    case WindowReply::kAnswers:
      if (result != nullptr) *result = target->answer;
      return 1;
    case WindowReply::kSlow:
      // With a delay of 300 and a timeout of 200 the clock moves by 200 and the call fails; with a
      // timeout of 300 it moves by 300 and succeeds.
      if (target->delayMs > timeoutMs) {
        nowMs_ += timeoutMs;
        return 0;
      }
      nowMs_ += target->delayMs;
      if (result != nullptr) *result = target->answer;
      return 1;
    case WindowReply::kHung:
      // With kSmtoAbortIfHung the call gives up without using any time; otherwise the caller waits
      // out the full timeout.
      if ((flags & kSmtoAbortIfHung) == 0) nowMs_ += timeoutMs;
      return 0;
    case WindowReply::kNeverAnswers:
      nowMs_ += timeoutMs;
      return 0;
  }
  return 0;
}

int FakePort::AllowSetForegroundWindow(std::uint32_t processId) {
  std::lock_guard lock(mutex_);
  Log("AllowSetForegroundWindow", Hex(processId));
  ++foregroundPermissions_;
  return 1;
}

std::uint64_t FakePort::GetTickCount64() {
  std::lock_guard lock(mutex_);
  Log("GetTickCount64", "");
  return nowMs_;
}

void FakePort::Sleep(std::uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  Log("Sleep", std::to_string(milliseconds));
  // Returns at once; code that polls sees time pass without a test having to wait.
  nowMs_ += milliseconds;
}

std::uint64_t FakePort::GetSystemTimeAsFileTime() {
  std::lock_guard lock(mutex_);
  Log("GetSystemTimeAsFileTime", "");
  // Derived from the same nowMs_ as GetTickCount64, so both clocks advance together.
  return wallAtTickZero_ + nowMs_ * kFileTimeTicksPerMs;
}

std::string FakePort::FormatTimeOfDay(std::uint64_t utcFileTime) {
  std::lock_guard lock(mutex_);
  Log("FormatTimeOfDay", std::to_string(utcFileTime));
  if (ShouldFail("FormatTimeOfDay", nullptr)) return "";
  constexpr std::int64_t kMinutesPerDay = 24 * 60;
  // File times count from a midnight, so whole minutes modulo a day give the time of day. The bias
  // is added to UTC; the sum is signed because a negative bias can take it below zero.
  const auto minutes = static_cast<std::int64_t>(utcFileTime / (60 * kFileTimeTicksPerSecond)) +
                       timeZoneBiasMinutes_;
  // In C++ the remainder of a negative number is negative, so a day is added and the remainder
  // taken again: -40 becomes 1400, which prints as "23:20".
  const std::int64_t ofDay = ((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 60),
                static_cast<int>(ofDay % 60));
  return text;
}

}  // namespace dormil
