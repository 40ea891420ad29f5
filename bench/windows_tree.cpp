// Writes a directory tree shaped like a Windows 10 C:\Windows, straight to the
// Linux file system (a Wine prefix's drive_c is a plain directory), in a second
// or two instead of the minutes 170,000 CreateFile calls take under Wine. It
// is a native Linux program, built by the benchmark scripts with the host g++.
//
// Shape, the same every run (fixed seed): about 29,000 directories and
// 144,000 empty files:
//   System32   about 4,500 files flat, with its usual subtrees (drivers,
//              DriverStore\FileRepository, en-US, wbem, ...) and six *.scr
//   SysWOW64   about 3,000 files flat, its subtrees, six *.scr
//   WinSxS     18,000 component directories with long names
//              (amd64_microsoft-windows-..._31bf3856ad364e35_10.0.19041.N_none_<hash>)
//              of 1 to 6 files each, and Manifests with 20,000 files flat
//   servicing, assembly, Microsoft.NET, INF, Fonts, Help, Web, ... smaller trees
//   about 100 *.scr overall, some deep down; two hidden ones (attribute kept
//   as Wine keeps it, in the user.DOSATTRIB extended attribute), one in a
//   directory whose name starts with "." (never walked), and a few names like
//   "....scrx" whose 8.3 short name Wine derives as "*.SCR"
//
// Usage: dormil_windows_tree ROOT [--small]
//   --small  the same shape at a tenth of its size (about 2,900 directories
//            and 14,000 files) with as many *.scr: for a quick run of a
//            benchmark, not for its figures
//   Writes the tree under ROOT, merging with what ROOT already holds (such
//   as a prefix's own C:\windows): an existing directory is reused whatever
//   the case of its name, an existing file is left alone. When ROOT already
//   holds the marker file of this generator it does nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kMarker = "dormil-windows-tree-v1";
constexpr const char* kSmallMarker = "dormil-windows-tree-v1-small";

// The tree's size: every count of directories and files is divided by this
// (at least one is left); the screensavers stay as many.
int divisor = 1;
int Sized(int count) { return std::max(1, count / divisor); }

class Random {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }

 private:
  std::uint64_t state_ = 0x5eed2026;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A directory of the tree. One that existed before keeps the names it held
// (lower case) so that nothing is created twice under another case.
struct Directory {
  std::string path;
  bool existed = false;
  std::map<std::string, std::string> existing;  // lower case -> real name
  int depth = 0;
};

class Tree {
 public:
  std::vector<std::unique_ptr<Directory>> directories;
  long files = 0;
  long savers = 0;
  long failures = 0;

  Directory* Open(const std::string& path, bool existed, int depth) {
    auto directory = std::make_unique<Directory>();
    directory->path = path;
    directory->existed = existed;
    directory->depth = depth;
    if (existed) {
      if (DIR* handle = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(handle)) {
          directory->existing.emplace(Lower(entry->d_name), entry->d_name);
        }
        ::closedir(handle);
      }
    }
    directories.push_back(std::move(directory));
    return directories.back().get();
  }

  Directory* Child(Directory* parent, const std::string& name) {
    if (parent->existed) {
      const auto it = parent->existing.find(Lower(name));
      if (it != parent->existing.end()) {
        return Open(parent->path + "/" + it->second, true, parent->depth + 1);
      }
    }
    const std::string path = parent->path + "/" + name;
    if (::mkdir(path.c_str(), 0755) != 0) ++failures;
    return Open(path, false, parent->depth + 1);
  }

  // Returns the file's path ("" when it was there already).
  std::string File(Directory* parent, const std::string& name) {
    if (parent->existed && parent->existing.count(Lower(name)) != 0) return {};
    const std::string path = parent->path + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      ++failures;
      return {};
    }
    ::close(fd);
    ++files;
    if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".scr") ++savers;
    return path;
  }
};

// Hidden and system, as Wine reads it back.
void MarkHiddenSystem(const std::string& path) {
  static const char kValue[] = "0x6";
  ::setxattr(path.c_str(), "user.DOSATTRIB", kValue, sizeof kValue - 1, 0);
}

const char* const kWords[] = {
    "windows", "shell",   "network", "security", "media",    "print",    "update", "storage",
    "display", "audio",   "input",   "kernel",   "graphics", "identity", "cloud",  "search",
    "font",    "speech",  "photo",   "sync",     "device",   "client",   "server", "core",
    "runtime", "desktop", "remote",  "web",      "task",     "power",    "crypto", "data"};
const char* const kExtensions[] = {".dll", ".dll", ".dll", ".exe", ".mui", ".sys",
                                   ".cat", ".xml", ".inf", ".ini", ".dat", ".manifest"};

std::string Words(Random& random, int count, char separator) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += kWords[random.Below(static_cast<int>(std::size(kWords)))];
  }
  return text;
}

std::string Hex(Random& random, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < digits; ++i) text += kDigits[random.Below(16)];
  return text;
}

// A file name like Windows' own: words, a number, an extension.
std::string FileName(Random& random, long serial) {
  return Words(random, random.Between(1, 2), random.Below(2) ? '-' : 'x') + std::to_string(serial) +
         kExtensions[random.Below(static_cast<int>(std::size(kExtensions)))];
}

// `count` files directly in `directory`.
void Flat(Tree& tree, Random& random, Directory* directory, int count) {
  static long serial = 0;
  count = Sized(count);
  for (int i = 0; i < count; ++i) tree.File(directory, FileName(random, ++serial));
}

// A subtree of `directories` directories (depth at most maxDepth below
// `top`) holding `files` files spread at random; returns its directories.
std::vector<Directory*> Spread(Tree& tree, Random& random, Directory* top, int directories,
                               int files, int maxDepth) {
  directories = Sized(directories);
  files = Sized(files);
  std::vector<Directory*> made = {top};
  for (int i = 0; i < directories; ++i) {
    Directory* parent = made[random.Below(static_cast<int>(made.size()))];
    while (parent->depth - top->depth >= maxDepth) {
      parent = made[random.Below(static_cast<int>(made.size()))];
    }
    const std::string name = random.Below(3) == 0
                                 ? Words(random, 2, '.') + "_" + Hex(random, 8)
                                 : Words(random, random.Between(1, 3), '-') + std::to_string(i);
    made.push_back(tree.Child(parent, name));
  }
  static long serial = 1000000;
  for (int i = 0; i < files; ++i) {
    tree.File(made[random.Below(static_cast<int>(made.size()))], FileName(random, ++serial));
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "--small") == 0) divisor = 10;
  if (argc != 2 && !(argc == 3 && divisor == 10)) {
    std::fprintf(stderr, "usage: %s ROOT [--small]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string marker = root + "/" + (divisor == 1 ? kMarker : kSmallMarker);
  if (::access(marker.c_str(), F_OK) == 0) {
    std::printf("tree already in place: %s\n", root.c_str());
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  struct stat info {};
  const bool existed = ::stat(root.c_str(), &info) == 0;
  if (!existed && ::mkdir(root.c_str(), 0755) != 0) {
    std::perror(root.c_str());
    return 1;
  }
  Tree tree;
  Random random;
  Directory* top = tree.Open(root, existed, 0);
  std::vector<Directory*> everywhere;  // where the scattered *.scr go
  auto keep = [&everywhere](const std::vector<Directory*>& made) {
    everywhere.insert(everywhere.end(), made.begin(), made.end());
  };

  // System32: flat, its own screensavers, the usual subtrees.
  Directory* system32 = tree.Child(top, "System32");
  Flat(tree, random, system32, 4480);
  for (const char* saver : {"Bubbles.scr", "Mystify.scr", "PhotoScreensaver.scr", "Ribbons.scr",
                            "scrnsave.scr", "ssText3d.scr"}) {
    tree.File(system32, saver);
  }
  Flat(tree, random, tree.Child(system32, "drivers"), 420);
  Flat(tree, random, tree.Child(system32, "en-US"), 650);
  Flat(tree, random, tree.Child(system32, "catroot"), 10);
  keep(Spread(tree, random, tree.Child(system32, "wbem"), 60, 900, 3));
  Directory* driverStore = tree.Child(system32, "DriverStore");
  keep(Spread(tree, random, tree.Child(driverStore, "FileRepository"), 700, 4200, 2));
  keep(Spread(tree, random, system32, 1400, 6500, 5));

  // SysWOW64 likewise, smaller.
  Directory* syswow64 = tree.Child(top, "SysWOW64");
  Flat(tree, random, syswow64, 3000);
  for (const char* saver : {"Bubbles.scr", "Mystify.scr", "PhotoScreensaver.scr", "Ribbons.scr",
                            "scrnsave.scr", "ssText3d.scr"}) {
    tree.File(syswow64, saver);
  }
  Flat(tree, random, tree.Child(syswow64, "en-US"), 420);
  keep(Spread(tree, random, syswow64, 600, 3400, 4));

  // WinSxS: component directories with long names, and the flat Manifests.
  Directory* winsxs = tree.Child(top, "WinSxS");
  static const char* const kArchitectures[] = {"amd64", "amd64", "amd64", "wow64", "x86", "msil"};
  const int components = Sized(18000);
  for (int i = 0; i < components; ++i) {
    const std::string name =
        std::string(kArchitectures[random.Below(static_cast<int>(std::size(kArchitectures)))]) +
        "_microsoft-windows-" + Words(random, random.Between(2, 4), '-') +
        "_31bf3856ad364e35_10.0.19041." + std::to_string(random.Between(1, 1889)) + "_" +
        (random.Below(4) == 0 ? "en-us" : "none") + "_" + Hex(random, 16);
    Directory* component = tree.Child(winsxs, name);
    Flat(tree, random, component, random.Between(1, 6));
    // 8 of them (at 1000, 3250, ... of 18,000).
    if (i % (components / 8) == components / 8 * 4 / 9) tree.File(component, "ssText3d.scr");
    if (i % (components / 6) == 7) everywhere.push_back(component);
  }
  Flat(tree, random, tree.Child(winsxs, "Manifests"), 20000);
  Flat(tree, random, tree.Child(winsxs, "Catalogs"), 1800);
  keep(Spread(tree, random, tree.Child(winsxs, "Temp"), 40, 60, 2));

  // The smaller trees.
  keep(Spread(tree, random, tree.Child(top, "servicing"), 120, 9000, 2));
  keep(Spread(tree, random, tree.Child(top, "assembly"), 2300, 3200, 4));
  keep(Spread(tree, random, tree.Child(top, "Microsoft.NET"), 1500, 8000, 5));
  keep(Spread(tree, random, tree.Child(top, "INF"), 90, 1500, 2));
  Flat(tree, random, tree.Child(top, "Fonts"), 420);
  std::map<std::string, Directory*> smaller;
  for (const char* name : {"Help", "Web", "Resources", "Logs", "Installer", "SystemApps",
                           "ImmersiveControlPanel", "PolicyDefinitions", "Globalization", "Speech",
                           "Prefetch", "Panther", "Boot", "IME", "Media", "diagnostics"}) {
    smaller[name] = tree.Child(top, name);
    keep(Spread(tree, random, smaller[name], 250, 650, 5));
  }

  // The scattered screensavers: 70 more, anywhere (some deep down).
  for (int i = 0; i < 70; ++i) {
    Directory* where = everywhere[random.Below(static_cast<int>(everywhere.size()))];
    tree.File(where, Words(random, random.Between(1, 2), ' ') + std::to_string(i) + ".scr");
  }
  // Hidden and system ones, and one under a "." directory that is not walked.
  Directory* help = smaller["Help"];
  MarkHiddenSystem(tree.File(help, "Hidden Saver.scr"));
  Directory* hiddenDirectory = tree.Child(help, "HiddenSavers");
  MarkHiddenSystem(hiddenDirectory->path);
  MarkHiddenSystem(tree.File(hiddenDirectory, "system.scr"));
  tree.File(tree.Child(top, ".dotted"), "never-listed.scr");
  // Long names whose 8.3 short name ends in ".SCR" under Wine.
  Directory* media = smaller["Media"];
  tree.File(media, "Starfield saver backup.scrx");
  tree.File(media, "screensaver.scr.old");
  tree.File(media, "Aurora.scr_");

  tree.File(top, divisor == 1 ? kMarker : kSmallMarker);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("tree written in %.1f s under %s: %zu directories, %ld files, %ld named *.scr%s\n",
              seconds, root.c_str(), tree.directories.size() - 1, tree.files, tree.savers,
              tree.failures ? " (some entries could not be made)" : "");
  return tree.failures ? 1 : 0;
}
