// A DLL that is no known DLL of Windows, loaded at run time from the system
// directory only, and the lookup of its functions.
#pragma once

#include <windows.h>

#include <string>

namespace dormil {

// By the system directory's full path: a module of the same name planted
// beside the program, or loaded from elsewhere by another module, is never
// taken instead. Its own imports come from the system directory too. Null
// when it cannot be loaded.
inline HMODULE LoadSystemLibrary(const char* name) {
  char directory[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::string path = std::string(directory, length) + "\\" + name;
  HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A Windows 7 without KB2533623 knows no LOAD_LIBRARY_SEARCH_* flags.
  return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A function of `module` (null for none) as the pointer type it has.
template <typename Function>
Function FindFunction(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace dormil
