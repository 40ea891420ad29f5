/*
 * Keeps two trees of keys in memory, one for HKEY_CURRENT_USER and one for HKEY_LOCAL_MACHINE, and
 * answers the registry calls from them. A call logs itself, lets ShouldFail end it early, then
 * turns its handle into a key through KeyOf and checks deletion, arguments and access before it
 * touches the tree. The set-up methods go to the trees by path and pass over those access checks.
 * Open handles hold plain pointers to keys, so a key that is deleted is moved aside and marked,
 * not destroyed. Methods that take no lock of their own expect the caller to hold mutex_.
 */
#include "fake_registry.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace dormil {

using fake_names::EqualsNoCase;
using fake_names::Hex;
using fake_names::IsSeparator;
using fake_names::SamePath;
using fake_names::SplitPath;

namespace {

// Access bit of KEY_SET_VALUE: a handle without it cannot write.
constexpr std::uint32_t kKeySetValue = 0x0002;

// Matches the listed key itself, not the keys below it.
bool ListedKey(const std::vector<std::string>& list, const std::string& keyPath, bool dbcs) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& p) { return SamePath(p, keyPath, dbcs); });
}

}  // namespace

// Children are held by pointer so that a Key keeps its address when the vector grows; parent and
// the open handles rely on that. Values are stored in place, so a pointer from Find lasts only
// until values changes.
struct FakeRegistry::Key {
  std::string name;
  Key* parent = nullptr;
  bool deleted = false;
  std::vector<std::unique_ptr<Key>> children;
  std::vector<std::pair<std::string, Value>> values;

  Key* Child(std::string_view childName, bool dbcs) const {
    for (const auto& child : children) {
      if (EqualsNoCase(child->name, childName, dbcs)) return child.get();
    }
    return nullptr;
  }
  Value* Find(const std::string& valueName, bool dbcs) {
    for (auto& [n, v] : values) {
      if (EqualsNoCase(n, valueName, dbcs)) return &v;
    }
    return nullptr;
  }
};

// The two roots have no name and no parent. A null parent is how RootOf, KeyPathOf and DeleteKey
// recognise a root.
FakeRegistry::FakeRegistry()
    : registryRoot_(std::make_unique<Key>()), machineRoot_(std::make_unique<Key>()) {}
// Defined here because destroying the unique_ptr<Key> members needs the complete Key.
FakeRegistry::~FakeRegistry() = default;

// Affects RegCreateKeyExA and RegOpenKeyExA when they ask for more than kKeyRead; read-only access
// still succeeds. Handles opened earlier keep their access.
void FakeRegistry::DenyFullAccess(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  deniedKeys_.push_back(keyPath);
}

void FakeRegistry::GrowValueAfterSizeQuery(const std::string& keyPath, const std::string& name,
                                           std::uint32_t extra) {
  std::lock_guard lock(mutex_);
  growths_.push_back(Growth{keyPath, name, extra});
}

// Unlike DenyFullAccess, opening for writing still succeeds here; it is RegSetValueExA that then
// returns kErrorAccessDenied.
void FakeRegistry::RefuseWrites(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  refusedKeys_.push_back(keyPath);
}

// Any root other than the machine root, null included, means the current user's tree. An empty
// list of parts gives the root itself.
FakeRegistry::Key* FakeRegistry::FindKey(const std::string& keyPath, const Key* root) const {
  Key* key = root == machineRoot_.get() ? machineRoot_.get() : registryRoot_.get();
  for (std::string_view part : SplitPath(keyPath, dbcs_)) {
    key = key->Child(part, dbcs_);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Walks the path and adds each part that is missing. created becomes true if at least one part was
// added: for "A\B\C" with only A present, B and C are made.
FakeRegistry::Key* FakeRegistry::MakeKey(const std::string& keyPath, bool* created, Key* root) {
  Key* key = root != nullptr ? root : registryRoot_.get();
  if (created != nullptr) *created = false;
  for (std::string_view part : SplitPath(keyPath, dbcs_)) {
    Key* child = key->Child(part, dbcs_);
    if (child == nullptr) {
      auto fresh = std::make_unique<Key>();
      fresh->name = std::string(part);
      fresh->parent = key;
      child = fresh.get();
      key->children.push_back(std::move(fresh));
      if (created != nullptr) *created = true;
    }
    key = child;
  }
  return key;
}

const FakeRegistry::Key* FakeRegistry::RootOf(const Key* key) const {
  while (key != nullptr && key->parent != nullptr) key = key->parent;
  return key;
}

// Null means an unknown or closed handle. A deleted key is still returned, so callers have to test
// deleted themselves.
FakeRegistry::Key* FakeRegistry::KeyOf(KeyHandle handle) const {
  if (handle == kHkeyCurrentUser) return registryRoot_.get();
  if (handle == kHkeyLocalMachine) return machineRoot_.get();
  auto it = openKeys_.find(handle);
  return it == openKeys_.end() ? nullptr : it->second.key;
}

// Climbs from the key to its root, putting each name in front: "Dormil", then "Software\Dormil".
// The root adds nothing, so the path does not tell which tree it belongs to. It works for deleted
// keys too, as they keep their parent.
std::string FakeRegistry::KeyPathOf(const Key* key) const {
  std::string path;
  for (; key != nullptr && key->parent != nullptr; key = key->parent) {
    path = path.empty() ? key->name : key->name + "\\" + path;
  }
  return path;
}

// The handle's text for the log. Keys below the current user's root get no prefix, those of the
// machine tree get "HKLM\".
std::string FakeRegistry::KeyName(KeyHandle handle) const {
  if (handle == kHkeyCurrentUser) return "HKCU";
  if (handle == kHkeyLocalMachine) return "HKLM";
  const Key* key = KeyOf(handle);
  if (key == nullptr) return "invalid";
  return RootOf(key) == machineRoot_.get() ? "HKLM\\" + KeyPathOf(key) : KeyPathOf(key);
}

long FakeRegistry::RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                                   std::uint32_t access, KeyHandle* result,
                                   std::uint32_t* disposition) {
  std::lock_guard lock(mutex_);
  Log("RegCreateKeyExA",
      Hex(root) + ", " + subKey + ", " + std::to_string(options) + ", " + Hex(access));
  long error = 0;
  if (ShouldFail("RegCreateKeyExA", &error)) return error;
  Key* base = KeyOf(root);
  if (base == nullptr) return kErrorInvalidHandle;
  if (base->deleted) return kErrorKeyDeleted;
  if (result == nullptr) return kErrorInvalidParameter;
  if (!subKey.empty() && IsSeparator(subKey.front())) return kErrorBadPathname;
  std::string basePath = KeyPathOf(base);
  std::string path = basePath.empty() ? subKey : basePath + "\\" + subKey;
  // A standard user creates nothing under HKEY_LOCAL_MACHINE.
  const bool machine = RootOf(base) == machineRoot_.get();
  // For the machine tree a missing key is refused as well as write access, so the MakeKey below
  // can only find an existing key there and creates nothing.
  if (machine && ((access & ~kKeyRead) != 0 || FindKey(path, machineRoot_.get()) == nullptr)) {
    return kErrorAccessDenied;
  }
  if ((access & ~kKeyRead) != 0 && ListedKey(deniedKeys_, path, dbcs_)) return kErrorAccessDenied;
  bool created = false;
  *result = Open(MakeKey(path, &created, machine ? machineRoot_.get() : nullptr), access);
  if (disposition != nullptr) *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
  return kErrorSuccess;
}

// Each call gives a new handle with its own access, even for a key already open, so one handle may
// write while another to the same key may not.
KeyHandle FakeRegistry::Open(Key* key, std::uint32_t access) {
  const KeyHandle handle = nextKey_;
  nextKey_ += 4;
  openKeys_[handle] = OpenKey{key, access};
  return handle;
}

long FakeRegistry::RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                                 KeyHandle* result) {
  std::lock_guard lock(mutex_);
  Log("RegOpenKeyExA", Hex(root) + ", " + subKey + ", " + Hex(access));
  long error = 0;
  if (ShouldFail("RegOpenKeyExA", &error)) return error;
  Key* base = KeyOf(root);
  if (base == nullptr) return kErrorInvalidHandle;
  if (base->deleted) return kErrorKeyDeleted;
  if (result == nullptr) return kErrorInvalidParameter;
  if (!subKey.empty() && IsSeparator(subKey.front())) return kErrorBadPathname;
  const std::string basePath = KeyPathOf(base);
  const std::string path = basePath.empty() ? subKey : basePath + "\\" + subKey;
  const bool machine = RootOf(base) == machineRoot_.get();
  // Looked up before the access check: a missing key gives kErrorFileNotFound even when write
  // access would be denied, whereas RegCreateKeyExA denies it under HKEY_LOCAL_MACHINE.
  Key* key = FindKey(path, RootOf(base));
  if (key == nullptr) return kErrorFileNotFound;
  if ((access & ~kKeyRead) != 0 && (machine || ListedKey(deniedKeys_, path, dbcs_))) {
    return kErrorAccessDenied;
  }
  *result = Open(key, access);
  return kErrorSuccess;
}

long FakeRegistry::RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* size) {
  std::lock_guard lock(mutex_);
  std::string bufferSize = "null";
  if (data != nullptr) bufferSize = size != nullptr ? std::to_string(*size) : "nosize";
  Log("RegQueryValueExA", KeyName(key) + ", " + name + ", " + bufferSize);
  long error = 0;
  if (ShouldFail("RegQueryValueExA", &error)) return error;
  Key* k = KeyOf(key);
  if (k == nullptr) return kErrorInvalidHandle;
  if (k->deleted) return kErrorKeyDeleted;
  Value* value = k->Find(name, dbcs_);
  if (value == nullptr) return kErrorFileNotFound;
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  if (type != nullptr) *type = value->type;
  auto needed = static_cast<std::uint32_t>(value->bytes.size());
  // A size query. The growth is applied after the size is reported, so the caller's next buffer is
  // too small: with 6 bytes and an extra of 4, the query says 6, a read with 6 gets kErrorMoreData
  // and size 10, and a read with 10 succeeds.
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    std::string keyPath = KeyPathOf(k);
    for (auto it = growths_.begin(); it != growths_.end(); ++it) {
      if (SamePath(it->keyPath, keyPath, dbcs_) && EqualsNoCase(it->name, name, dbcs_)) {
        value->bytes.insert(value->bytes.end(), it->extra, std::uint8_t{'x'});
        // Each growth works once. The loop must end here, as erase invalidates the iterator.
        growths_.erase(it);
        break;
      }
    }
    return kErrorSuccess;
  }
  // Nothing is copied when the buffer is too small; the caller gets the needed size to try again
  // with, and type is already filled in.
  if (*size < needed) {
    *size = needed;
    return kErrorMoreData;
  }
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (needed != 0) std::memcpy(data, value->bytes.data(), needed);
  *size = needed;
  return kErrorSuccess;
}

long FakeRegistry::RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                                  const std::uint8_t* data, std::uint32_t size) {
  std::lock_guard lock(mutex_);
  Log("RegSetValueExA",
      KeyName(key) + ", " + name + ", " + std::to_string(type) + ", " + std::to_string(size));
  long error = 0;
  if (ShouldFail("RegSetValueExA", &error)) return error;
  Key* k = KeyOf(key);
  if (k == nullptr) return kErrorInvalidHandle;
  if (k->deleted) return kErrorKeyDeleted;
  // The predefined handles are not in openKeys_ and so have no stored access: the machine root is
  // refused here, and the current user's root skips the next check.
  if (key == kHkeyLocalMachine) return kErrorAccessDenied;
  // KeyOf has found this handle in openKeys_, so the [] adds no entry.
  if (key != kHkeyCurrentUser && (openKeys_[key].access & kKeySetValue) == 0) {
    return kErrorAccessDenied;
  }
  if (ListedKey(refusedKeys_, KeyPathOf(k), dbcs_)) return kErrorAccessDenied;
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  std::vector<std::uint8_t> bytes;
  if (size != 0) bytes.assign(data, data + size);
  // A match in another letter case replaces type and bytes but keeps the name as first written.
  if (Value* existing = k->Find(name, dbcs_)) {
    *existing = Value{type, std::move(bytes)};
  } else {
    k->values.emplace_back(name, Value{type, std::move(bytes)});
  }
  return kErrorSuccess;
}

long FakeRegistry::RegCloseKey(KeyHandle key) {
  std::lock_guard lock(mutex_);
  Log("RegCloseKey", KeyName(key));
  long error = 0;
  if (ShouldFail("RegCloseKey", &error)) return error;
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) return kErrorSuccess;
  // The handle of a deleted key can still be closed. Closing the same handle twice gives
  // kErrorInvalidHandle the second time.
  return openKeys_.erase(key) != 0 ? kErrorSuccess : kErrorInvalidHandle;
}

void FakeRegistry::SetValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                            std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Key* key = MakeKey(keyPath, nullptr);
  if (Value* existing = key->Find(name, dbcs_)) {
    *existing = Value{type, std::move(bytes)};
  } else {
    key->values.emplace_back(name, Value{type, std::move(bytes)});
  }
}

// Puts values and any missing keys into the machine tree, which the registry calls themselves
// cannot do.
void FakeRegistry::SetMachineValue(const std::string& keyPath, const std::string& name,
                                   std::uint32_t type, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Key* key = MakeKey(keyPath, nullptr, machineRoot_.get());
  if (Value* existing = key->Find(name, dbcs_)) {
    *existing = Value{type, std::move(bytes)};
  } else {
    key->values.emplace_back(name, Value{type, std::move(bytes)});
  }
}

void FakeRegistry::DeleteValue(const std::string& keyPath, const std::string& name) {
  std::lock_guard lock(mutex_);
  Key* key = FindKey(keyPath);
  if (key == nullptr) return;
  const Value* value = key->Find(name, dbcs_);
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    // Find has already settled which name matches, so the entry is recognised by address. A null
    // value equals no address and nothing is erased.
    if (&it->second == value) {
      key->values.erase(it);
      return;
    }
  }
}

void FakeRegistry::SetString(const std::string& keyPath, const std::string& name,
                             const std::string& text) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // The ending zero is part of the stored size: "abc" takes 4 bytes.
  bytes.push_back(0);
  SetValue(keyPath, name, kRegSz, std::move(bytes));
}

std::optional<FakeRegistry::Value> FakeRegistry::GetValue(const std::string& keyPath,
                                                          const std::string& name) const {
  std::lock_guard lock(mutex_);
  Key* key = FindKey(keyPath);
  if (key == nullptr) return std::nullopt;
  Value* value = key->Find(name, dbcs_);
  if (value == nullptr) return std::nullopt;
  return *value;
}

bool FakeRegistry::KeyExists(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  return FindKey(keyPath) != nullptr;
}

void FakeRegistry::CreateKey(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  MakeKey(keyPath, nullptr);
}

void FakeRegistry::DeleteKey(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  Key* key = FindKey(keyPath);
  if (key == nullptr || key->parent == nullptr) return;
  auto& siblings = key->parent->children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [key](const std::unique_ptr<Key>& child) { return child.get() == key; });
  // Ownership moves to deletedKeys_ before the erase, so key and the pointers in openKeys_ stay
  // valid. Calls through those handles can then answer kErrorKeyDeleted.
  deletedKeys_.push_back(std::move(*it));
  siblings.erase(it);
  // Marks the whole subtree, because handles may be open on keys further down as well.
  std::vector<Key*> pending = {key};
  while (!pending.empty()) {
    Key* next = pending.back();
    pending.pop_back();
    next->deleted = true;
    for (const auto& child : next->children) pending.push_back(child.get());
  }
}

// Copies the current user's tree only. A key appears as its path with a closing backslash and no
// value, a value as path, backslash and name: "Software\" and "Software\Run". Deleted keys are no
// longer among any children reached from the root, so they do not appear.
std::map<std::string, std::optional<FakeRegistry::Value>> FakeRegistry::RegistrySnapshot() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::optional<Value>> snapshot;
  std::vector<const Key*> pending = {registryRoot_.get()};
  while (!pending.empty()) {
    const Key* key = pending.back();
    pending.pop_back();
    const std::string path = KeyPathOf(key);
    snapshot[path + "\\"] = std::nullopt;
    for (const auto& [name, value] : key->values) snapshot[path + "\\" + name] = value;
    for (const auto& child : key->children) pending.push_back(child.get());
  }
  return snapshot;
}

}  // namespace dormil
