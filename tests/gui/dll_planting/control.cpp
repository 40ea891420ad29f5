// The control of dll_planting.sh: a program that imports version.dll
// statically and loads each DLL named on its command line the ordinary way
// (LoadLibraryA, the default search order: the program's folder first). With
// stand-ins beside it, every one of them must load, or the scenario's plants
// prove nothing. Prints one line per DLL: "<name> <loaded from>".
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  DWORD ignored = 0;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  GetFileVersionInfoSizeA(self, &ignored);  // the static import
  HMODULE version = GetModuleHandleA("version.dll");
  char path[MAX_PATH] = "";
  if (version != nullptr) GetModuleFileNameA(version, path, MAX_PATH);
  std::printf("version.dll %s\n", path);
  for (int i = 1; i < argc; ++i) {
    HMODULE module = LoadLibraryA(argv[i]);
    path[0] = '\0';
    if (module != nullptr) GetModuleFileNameA(module, path, MAX_PATH);
    std::printf("%s %s\n", argv[i], module != nullptr ? path : "(not loaded)");
  }
  return 0;
}
