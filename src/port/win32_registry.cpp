// The real registry: the Reg*A calls of advapi32.
#include "win32_registry.h"

#include <windows.h>

#include <string>

namespace dormil {
namespace {

// Key handles travel as integers; the predefined roots are given by their
// 32-bit values and become the system's own HKEY constants (sign-extended on
// 64-bit Windows).
HKEY ToHkey(KeyHandle key) {
  if (key == kHkeyCurrentUser) return HKEY_CURRENT_USER;
  if (key == kHkeyLocalMachine) return HKEY_LOCAL_MACHINE;
  return reinterpret_cast<HKEY>(key);
}

KeyHandle FromHkey(HKEY key) { return reinterpret_cast<KeyHandle>(key); }

}  // namespace

long Win32Registry::RegCreateKeyExA(KeyHandle root, const std::string& subKey,
                                    std::uint32_t options, std::uint32_t access, KeyHandle* result,
                                    std::uint32_t* disposition) {
  HKEY key = nullptr;
  DWORD created = 0;
  const LSTATUS status = ::RegCreateKeyExA(ToHkey(root), subKey.c_str(), 0, nullptr, options,
                                           access, nullptr, &key, &created);
  // On success the caller owns *result and must pass it to RegCloseKey. With a null result the key
  // is still created, but its handle is closed here so that it does not leak. On failure neither
  // output is written.
  if (status == ERROR_SUCCESS) {
    if (result != nullptr) {
      *result = FromHkey(key);
    } else {
      ::RegCloseKey(key);
    }
    if (disposition != nullptr) *disposition = created;
  }
  return status;
}

long Win32Registry::RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                                  KeyHandle* result) {
  HKEY key = nullptr;
  const LSTATUS status = ::RegOpenKeyExA(ToHkey(root), subKey.c_str(), 0, access, &key);
  if (status == ERROR_SUCCESS) {
    // A null result turns the call into a test of whether the key opens with this access.
    if (result != nullptr) {
      *result = FromHkey(key);
    } else {
      ::RegCloseKey(key);
    }
  }
  return status;
}

long Win32Registry::RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                                     std::uint8_t* data, std::uint32_t* size) {
  DWORD valueType = 0;
  // On entry *size is the room in data, in bytes; on return it is the value's size. A 10-byte
  // value read into 4 bytes gives ERROR_MORE_DATA and a *size of 10.
  DWORD valueSize = size != nullptr ? *size : 0;
  const LSTATUS status =
      ::RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, type != nullptr ? &valueType : nullptr,
                         data, size != nullptr ? &valueSize : nullptr);
  if (type != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) {
    *type = valueType;
  }
  if (size != nullptr) *size = valueSize;
  return status;
}

long Win32Registry::RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                                   const std::uint8_t* data, std::uint32_t size) {
  // The size counts bytes, and for string types it must include the terminating null.
  return ::RegSetValueExA(ToHkey(key), name.c_str(), 0, type, data, size);
}

long Win32Registry::RegCloseKey(KeyHandle key) { return ::RegCloseKey(ToHkey(key)); }

}  // namespace dormil
