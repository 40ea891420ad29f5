// FakeRegistry: HKEY_CURRENT_USER in memory, and HKEY_LOCAL_MACHINE as a
// standard user sees it: readable, and refused (ERROR_ACCESS_DENIED) to any
// access beyond KEY_READ. Key and value names compare as
// Windows compares them (ASCII letters case-insensitively, per character of
// the code page set). Handles are never reused, so a double close or a stale
// handle fails like an invalid one.
//
// Logged calls (a key handle is shown as the path of its key relative to
// HKEY_CURRENT_USER, "HKCU" for the root itself, "HKLM" and "HKLM\path" for
// HKEY_LOCAL_MACHINE's, or "invalid"):
//   RegCreateKeyExA        "0xroot, subKey, options, 0xaccess"
//   RegOpenKeyExA          "0xroot, subKey, 0xaccess"
//   RegQueryValueExA       "key, name, null" (size query) or "key, name, bufferSize"
//   RegSetValueExA         "key, name, type, size"
//   RegCloseKey            "key"
// Thread-safe; what a getter returns is a copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_call_recorder.h"
#include "fake_names.h"
#include "registry.h"

namespace dormil {

// RegCreateKeyExA dispositions.
inline constexpr std::uint32_t kRegCreatedNewKey = 1;
inline constexpr std::uint32_t kRegOpenedExistingKey = 2;

class FakeRegistry : public Registry, public FakeCallRecorder {
 public:
  // A registry value as stored: its type and raw bytes.
  struct Value {
    std::uint32_t type{};
    std::vector<std::uint8_t> bytes;
    bool operator==(const Value&) const = default;
  };

  FakeRegistry();
  ~FakeRegistry() override;

  long RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                       std::uint32_t access, KeyHandle* result,
                       std::uint32_t* disposition) override;
  long RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                     KeyHandle* result) override;
  long RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override;
  long RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                      const std::uint8_t* data, std::uint32_t size) override;
  long RegCloseKey(KeyHandle key) override;

  // Injected failures (besides FailCall) -----------------------------------------
  // RegCreateKeyExA or RegOpenKeyExA of this key (path under
  // HKEY_CURRENT_USER) with any access beyond KEY_READ fails with
  // ERROR_ACCESS_DENIED.
  void DenyFullAccess(const std::string& keyPath);
  // After the next size query (data null) of this value, the value grows by
  // `extra` bytes, so a following data query sized by it gets ERROR_MORE_DATA.
  void GrowValueAfterSizeQuery(const std::string& keyPath, const std::string& name,
                               std::uint32_t extra);
  // RegSetValueExA on this key fails with ERROR_ACCESS_DENIED.
  void RefuseWrites(const std::string& keyPath);

  // State (paths under HKEY_CURRENT_USER, e.g. "Control Panel\Desktop") ------------
  // Stores a value, creating the key and its parents when missing.
  void SetValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                std::vector<std::uint8_t> bytes);
  // Convenience: a REG_SZ of the text followed by one zero byte.
  void SetString(const std::string& keyPath, const std::string& name, const std::string& text);
  // Removes one value, as another program may; nothing when it is missing.
  void DeleteValue(const std::string& keyPath, const std::string& name);
  std::optional<Value> GetValue(const std::string& keyPath, const std::string& name) const;
  bool KeyExists(const std::string& keyPath) const;
  // Creates the key (and its parents) without values.
  void CreateKey(const std::string& keyPath);
  // Stores a value under HKEY_LOCAL_MACHINE (the path under it), creating the
  // key and its parents when missing.
  void SetMachineValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                       std::vector<std::uint8_t> bytes);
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
  // The code page names are written in (single-byte by default).
  void SetCodePage(FakeCodePage codePage) {
    std::lock_guard lock(mutex_);
    dbcs_ = codePage == FakeCodePage::kShiftJis;
  }

 private:
  struct Key;
  struct OpenKey {
    Key* key;
    std::uint32_t access;
  };
  struct Growth {
    std::string keyPath;
    std::string name;
    std::uint32_t extra;
  };

  // Under HKEY_CURRENT_USER unless another root (registryRoot_ or
  // machineRoot_) is given.
  Key* FindKey(const std::string& keyPath, const Key* root = nullptr) const;
  Key* MakeKey(const std::string& keyPath, bool* created, Key* root = nullptr);
  // The root a key lies under.
  const Key* RootOf(const Key* key) const;
  Key* KeyOf(KeyHandle handle) const;
  std::string KeyName(KeyHandle handle) const;
  std::string KeyPathOf(const Key* key) const;
  KeyHandle Open(Key* key, std::uint32_t access);

  // Guards everything below; recursive because public methods call each other.
  mutable std::recursive_mutex mutex_;
  bool dbcs_ = false;
  std::vector<std::string> deniedKeys_;
  std::vector<std::string> refusedKeys_;
  std::vector<Growth> growths_;
  std::unique_ptr<Key> registryRoot_;
  std::unique_ptr<Key> machineRoot_;
  std::vector<std::unique_ptr<Key>> deletedKeys_;  // kept for the handles still open on them
  std::map<KeyHandle, OpenKey> openKeys_;
  KeyHandle nextKey_ = 0x1000;
};

}  // namespace dormil
