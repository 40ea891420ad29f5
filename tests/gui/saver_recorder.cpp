// A stand-in screensaver for the GUI scenarios: started by Dormil's list
// commands, it runs nothing of its own but appends one line to the file named
// by DORMIL_RECORD: its own path, its command line exactly as it got it, and
// its current directory, tab-separated. Built three times, with different
// resources: a version resource with a FileDescription (and a string 1 that
// must not win), only a string resource 1, and neither.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* record = std::getenv("DORMIL_RECORD");
  if (record == nullptr || *record == '\0') return 2;
  char self[MAX_PATH * 2] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  char directory[MAX_PATH * 2] = {};
  GetCurrentDirectoryA(sizeof directory, directory);
  std::FILE* file = std::fopen(record, "ab");
  if (file == nullptr) return 1;
  std::fprintf(file, "%s\t%s\t%s\n", self, GetCommandLineA(), directory);
  std::fclose(file);
  return 0;
}
