// Win32Registry: the real Windows behind Registry; each method is the Windows call
// it names (the ANSI "A" form).
#pragma once

#include "registry.h"

namespace dormil {

class Win32Registry : public Registry {
 public:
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
};

}  // namespace dormil
