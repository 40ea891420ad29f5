// The registry, as the Reg*A calls of advapi32 reach it. Win32Registry
// (src/port) is the real one, FakeRegistry (src/port) the in-memory one; the
// contract tests (tests/contract) check both. Results are Win32 error codes.
#pragma once

#include <cstdint>
#include <string>

#include "port_types.h"

namespace dormil {

class Registry {
 public:
  virtual ~Registry() = default;

  // RegCreateKeyExA with reserved 0, class null, security null. On success
  // *result is an open key and *disposition (may be null) tells created (1)
  // or opened (2).
  virtual long RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                               std::uint32_t access, KeyHandle* result,
                               std::uint32_t* disposition) = 0;
  // RegOpenKeyExA with options 0: opens an existing key and never creates
  // one; ERROR_FILE_NOT_FOUND when the key is missing. On success *result is
  // an open key, to close with RegCloseKey.
  virtual long RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                             KeyHandle* result) = 0;
  // RegQueryValueExA: data may be null to learn the size. *size is in/out as
  // on Windows; ERROR_MORE_DATA when the buffer is too small.
  virtual long RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) = 0;
  virtual long RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t size) = 0;
  virtual long RegCloseKey(KeyHandle key) = 0;
};

}  // namespace dormil
