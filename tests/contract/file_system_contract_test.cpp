// The contract of the file system: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include "contract_fixture.h"

namespace dormil::contract {
namespace {

// The tests build their trees through harness() and look at them through files(), the port under
// test. The suite instantiation at the end runs each of them once per entry of Harnesses().
class FileSystemContract : public PortContract {};

// --- file search --------------------------------------------------------------

TEST_P(FileSystemContract, FindAllListsDotEntriesFilesAndDirectories) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\b.txt");
  harness().MakeDirectory(dir + "\\sub");
  harness().MakeFile(dir + "\\a.scr");

  // In creation order after the two dot entries. "b.txt" is made before "a.scr", so an
  // alphabetical listing would not pass for this one. Plain files show 0 because List keeps only
  // the compared attribute bits.
  const std::vector<Entry> expected = {{".", kFileAttributeDirectory},
                                       {"..", kFileAttributeDirectory},
                                       {"b.txt", 0},
                                       {"sub", kFileAttributeDirectory},
                                       {"a.scr", 0}};
  // Both masks must give the same list: "*.*" also takes "sub", which has no dot in its name.
  for (const char* mask : {"\\*.*", "\\*"}) {
    SCOPED_TRACE(mask);
    const std::vector<Entry> listed = List(dir + mask);
    if (harness().ListsInCreationOrder()) {
      EXPECT_EQ(listed, expected);
    } else {
      std::vector<Entry> sortedListed = listed;
      std::vector<Entry> sortedExpected = expected;
      std::sort(sortedListed.begin(), sortedListed.end());
      std::sort(sortedExpected.begin(), sortedExpected.end());
      EXPECT_EQ(sortedListed, sortedExpected);
    }
  }
}

TEST_P(FileSystemContract, FindMatchesMasksCaseInsensitivelyDirectoriesIncluded) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\a.scr");
  harness().MakeFile(dir + "\\B.SCR");
  harness().MakeDirectory(dir + "\\x.scr");
  harness().MakeFile(dir + "\\notes.txt");
  harness().MakeFile(dir + "\\scr");
  harness().MakeFile(dir + "\\ab.scr");

  struct MaskCase {
    const char* mask;
    std::vector<std::string> names;
  };
  // Each list is in byte order, since it is compared with Sorted(names) as it stands: "B.SCR"
  // comes before "a.scr" because capitals sort first. "scr" has no dot and so is not in "*.scr",
  // and "?.scr" leaves out "ab.scr", whose stem has two characters.
  const MaskCase cases[] = {
      {"*.scr", {"B.SCR", "a.scr", "ab.scr", "x.scr"}},
      {"*.SCR", {"B.SCR", "a.scr", "ab.scr", "x.scr"}},
      {"?.scr", {"B.SCR", "a.scr", "x.scr"}},
      {"*.txt", {"notes.txt"}},
      {"scr", {"scr"}},
      {"*.none", {}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<std::string> names;
    for (const Entry& entry : List(dir + "\\" + c.mask)) {
      names.push_back(entry.name);
      // The mask picks "x.scr" by name although it is a directory, so only the attribute bit can
      // tell it from the files.
      EXPECT_EQ(entry.attributes & kFileAttributeDirectory,
                entry.name == "x.scr" ? kFileAttributeDirectory : 0u)
          << entry.name;
    }
    EXPECT_EQ(Sorted(names), c.names);
  }
}

TEST_P(FileSystemContract, FindReportsHiddenSystemAndReadOnlyAttributes) {
  const std::string dir = harness().NewDirectory();
  const Entry made[] = {
      {"plain.scr", 0},
      {"hidden.scr", kFileAttributeHidden},
      {"system.scr", kFileAttributeSystem},
      {"both.scr", kFileAttributeHidden | kFileAttributeSystem},
      {"readonly.scr", kFileAttributeReadOnly},
      {"hiddendir.scr", kFileAttributeHidden | kFileAttributeDirectory},
  };
  for (const Entry& entry : made) {
    if (entry.attributes & kFileAttributeDirectory) {
      harness().MakeDirectory(dir + "\\" + entry.name, entry.attributes);
    } else {
      harness().MakeFile(dir + "\\" + entry.name, entry.attributes);
    }
  }
  // Entry orders by name alone but compares name and attributes, so sorting pairs the entries up
  // and the check below still catches a wrong attribute.
  std::vector<Entry> listed = List(dir + "\\*.scr");
  std::vector<Entry> expected(std::begin(made), std::end(made));
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_P(FileSystemContract, FindThatCannotStartReturnsNoHandle) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\a.txt");
  // A real directory whose "\*.*" pattern is longer than MAX_PATH.
  std::string deep = dir;
  // The loop ends once dir plus "\*.*" would exceed 270 characters, so the pattern has at least
  // 271, clear of the 260 of kMaxPath. Each level adds 21 characters.
  while (deep.size() + 4 <= kMaxPath + 10) {
    deep += "\\level-of-a-deep-tree";
    harness().MakeDirectory(deep);
  }
  harness().MakeFile(deep + "\\deep.scr");

  const std::string cases[] = {
      dir + "\\*.scr",         // nothing matches
      dir + "\\missing\\*.*",  // no such directory
      dir + "\\a.txt\\*.*",    // a file is no directory
      deep + "\\*.*",          // longer than MAX_PATH
      deep + "\\deep.scr",
  };
  for (const std::string& pattern : cases) {
    SCOPED_TRACE(pattern);
    FindData data;
    data.name = "untouched";
    // A handle of 0 means that no search was started, so there is nothing to close.
    EXPECT_EQ(files().FindFirstFileA(pattern, &data), 0u);
  }
}

TEST_P(FileSystemContract, FindNextAfterTheLastEntryFails) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\only.scr");
  FindData data;
  const FindHandle search = files().FindFirstFileA(dir + "\\*.scr", &data);
  ASSERT_NE(search, 0u);
  EXPECT_EQ(data.name, "only.scr");
  EXPECT_EQ(files().FindNextFileA(search, &data), 0);
  // Asked twice on purpose: the end of a search stays the end, and the handle must still be open
  // for FindClose afterwards.
  EXPECT_EQ(files().FindNextFileA(search, &data), 0);
  EXPECT_NE(files().FindClose(search), 0);
}

// --- file masks -----------------------------------------------------------------

// The names the mask cases run on: 8.3 names in either case, names without an
// extension or with several dots, one with a space, and long names whose short
// name ends in ".SCR" though the long one does not ("x.scrx").
const char* const kMaskDirectoryNames[] = {
    "x.scr",
    "x.scrx",
    "UP.SCR",
    "xscr",
    "scr",
    ".scr",
    "noext",
    "a.b.c",
    "abc",
    "abc.d",
    "axbxc",
    "a.c",
    "ab",
    "a",
    "x.sc",
    "x.s",
    "x.scr~",
    "x.y.z.scr",
    "with space.scr",
    "longfilename.scr",
    "verylongname.scrx",
    "ab.scr.bak",
    "a.scr.scr",
};

// The names may stand in any order, because the test sorts them before comparing.
struct MaskCase {
  const char* mask;
  std::vector<std::string> names;  // what the search lists
};

std::vector<std::string> EveryMaskName() {
  // A search for "*" lists the two dot entries as well, so they count among the names.
  std::vector<std::string> names = {".", ".."};
  names.insert(names.end(), std::begin(kMaskDirectoryNames), std::end(kMaskDirectoryNames));
  return names;
}

// Names of "*.scr": by the long name, or by a short name ending in ".SCR".
const std::vector<std::string> kScrNames = {
    ".scr",  "a.scr.scr", "longfilename.scr", "UP.SCR",    "verylongname.scrx",
    "x.scr", "x.scrx",    "x.scr~",           "x.y.z.scr", "with space.scr"};

std::vector<std::string> Plus(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
  // names is a copy, so kScrNames itself does not grow: adding "scr" and "xscr" for the mask
  // "*scr" gives twelve names from its ten. Duplicates are not dropped, so more must hold only new
  // names. The tables below are filled at start-up in the order of definition, so kScrNames has to
  // stay above them.
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// Masks on which Wine 8 lists what Windows lists; every port lists exactly
// these names, and FileMask picks exactly them from the directory's "*"
// listing (short names as this port reports them).
const MaskCase kAgreedMasks[] = {
    {"*", EveryMaskName()},
    {"*.*", EveryMaskName()},
    {"*.*.*", EveryMaskName()},
    {"*. ", EveryMaskName()},  // trailing dots and spaces are dropped: "*"
    {"*.scr", kScrNames},
    {"*.SCR", kScrNames},
    {"*.scr.", kScrNames},
    {"*.scr ", kScrNames},
    {"*scr", Plus(kScrNames, {"scr", "xscr"})},
    {"*.scr*", Plus(kScrNames, {"ab.scr.bak"})},
    {"*.s*", Plus(kScrNames, {"ab.scr.bak", "x.s", "x.sc"})},
    {"*.sc*x", {"verylongname.scrx", "x.scrx"}},
    {"*~*",
     {".scr", "a.b.c", "a.scr.scr", "ab.scr.bak", "longfilename.scr", "verylongname.scrx",
      "with space.scr", "x.scrx", "x.scr~", "x.y.z.scr"}},
    {"a*b*c", {"a.b.c", "abc", "axbxc"}},
    {"a*.c", {"a.b.c", "a.c"}},
    {"*c", {"a.b.c", "a.c", "abc", "axbxc", "x.sc"}},
    {"*x", {"verylongname.scrx", "x.scrx"}},
    {"*.x", {}},
    {"x*", {"x.s", "x.sc", "x.scr", "x.scrx", "x.scr~", "x.y.z.scr", "xscr"}},
    {"x.scr*", {"x.scr", "x.scrx", "x.scr~"}},
    {"x.?cr", {"x.scr"}},
    {"x.*x", {"x.scrx"}},
    {"a.", {"a"}},
    {"x.scr.", {"x.scr"}},
    {"noext.", {"noext"}},
    {"noext.*", {"noext"}},  // ".*" at the end also matches no extension at all
    {"a.*", {"a", "a.b.c", "a.c", "a.scr.scr"}},
    {"a.b.?", {"a.b.c"}},
    {"a.b.*", {"a.b.c"}},
    {".*", {".", "..", ".scr"}},
};

// Masks where Wine 8 does not follow Windows: its file search knows neither
// DOS_QM ("?" takes exactly one character, "." included, and never matches
// nothing before a "." or at the end) nor the DOS_STAR of a mask ending in
// "*." (Wine lists everything for "*."). FileMask keeps Windows' rules; here
// are the names Wine 8 lists, checked as such under Wine so that a change is
// noticed, and checked against FileMask everywhere else.
const MaskCase kWineDifferentMasks[] = {
    {"*.", EveryMaskName()},  // Windows: names without an extension only
    {"*..*", EveryMaskName()},
    {"?.scr", {"x.scr"}},              // Windows also ".scr"
    {"a?c", {"a.c", "abc"}},           // Windows: "abc" only
    {"x?scr", {"x.scr"}},              // Windows: none
    {"*.sc?", kScrNames},              // Windows also "x.sc"
    {"x.scr?", {"x.scrx", "x.scr~"}},  // Windows also "x.scr"
    {"?", {".", "a"}},
    {"??", {"..", "ab"}},
    {"???", {"a.c", "abc", "scr", "x.s"}},
    {"*.?", {"..", "a.b.c", "a.c", "abc.d", "x.s"}},
    {"*.??", {"x.sc"}},
    {"*.???",
     {".scr", "a.b.c", "a.scr.scr", "ab.scr.bak", "longfilename.scr", "UP.SCR", "verylongname.scrx",
      "with space.scr", "x.scr", "x.scrx", "x.scr~", "x.y.z.scr"}},
    {"?.*",
     {".", "..", "a", "a.b.c", "a.c", "a.scr.scr", "x.s", "x.sc", "x.scr", "x.scrx", "x.scr~",
      "x.y.z.scr"}},
    {"???.*", {"a.b.c", "a.c", "abc", "abc.d", "scr", "x.s", "x.y.z.scr"}},
    // Wine's own short names (eight characters, a hash after "~") match here.
    {"????????.???",
     {"a.scr.scr", "ab.scr.bak", "longfilename.scr", "verylongname.scrx", "with space.scr",
      "x.scrx", "x.scr~", "x.y.z.scr"}},
};

TEST_P(FileSystemContract, FindListsExactlyWhatTheFileMaskSays) {
  const std::string dir = harness().NewDirectory();
  for (const char* name : kMaskDirectoryNames) harness().MakeFile(dir + "\\" + name);
  // The one listing that FileMask is tried on. It holds whole FindData entries, because a mask may
  // match the short name where the long one does not.
  const std::vector<FindData> all = ListData(dir + "\\*");
  // The 23 names and the two dot entries. If the file system had refused or merged a name, the
  // comparisons below would mean nothing, so the test stops here.
  ASSERT_EQ(all.size(), std::size(kMaskDirectoryNames) + 2);
  const LeadByteTable lead = LeadByteTable::FromPort(files());
  // Filters the "*" listing with FileMask and sorts the result, so that it can be compared
  // directly with what ListedNames returns for the same mask.
  auto fileMaskSays = [&](const char* mask) {
    const FileMask fileMask(mask, lead);
    std::vector<std::string> names;
    for (const FindData& entry : all) {
      if (fileMask.Matches(entry)) names.push_back(entry.name);
    }
    return Sorted(names);
  };

  // Three answers must agree: the port's own search, the table, and FileMask.
  for (const MaskCase& c : kAgreedMasks) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    const std::vector<std::string> listed = ListedNames(dir + "\\" + c.mask);
    EXPECT_EQ(listed, Sorted(c.names));
    EXPECT_EQ(fileMaskSays(c.mask), listed);
  }
  for (const MaskCase& c : kWineDifferentMasks) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    const std::vector<std::string> listed = ListedNames(dir + "\\" + c.mask);
    // The table counts only under Wine. There the listing must equal the row and differ from
    // FileMask: for "a?c" Wine lists "a.c" and "abc", FileMask only "abc". On the other ports the
    // row's names are not used, and the port must agree with FileMask.
    if (harness().IsWine()) {
      EXPECT_EQ(listed, Sorted(c.names));
      EXPECT_NE(fileMaskSays(c.mask), listed) << "Wine now lists as Windows does";
    } else {
      EXPECT_EQ(listed, fileMaskSays(c.mask));
    }
  }
}

// The longest pattern a search starts for is the same on every port, whether
// the length lies in the mask or in the directory: the walk relies on it where
// "dir\*" still fits and "dir\*.*" does not.
TEST_P(FileSystemContract, FindStartsForPatternsUpToTheLongestLengthOnly) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\a.scr");
  // Stars fill the pattern up to the limit: with a dir of 40 characters, that is
  // kMaxFindPatternLength - 41 of them after the backslash. A run of stars matches what a single
  // one does, so only the length is on trial.
  const std::string longestMask(kMaxFindPatternLength - dir.size() - 1, '*');
  const std::string fits = dir + "\\" + longestMask;
  ASSERT_EQ(fits.size(), kMaxFindPatternLength);
  EXPECT_EQ(ListedNames(fits), (std::vector<std::string>{".", "..", "a.scr"}));
  FindData data;
  // One star more and the search does not start, though the directory and its file are there.
  EXPECT_EQ(files().FindFirstFileA(fits + "*", &data), 0u);

  std::string base = dir;
  // Once it has added a level, the loop ends with base 61 to 42 characters short of the limit.
  // That leaves 39 to 58 letters for the last directory name of "fitting" and one more for
  // "tooLong", both ordinary lengths for a name.
  while (base.size() + 21 < kMaxFindPatternLength - 40) {
    base += "\\level-of-a-long-dir";
    harness().MakeDirectory(base);
  }
  // "fitting\*" has the longest length; "tooLong\*" one more.
  const std::string fitting =
      base + "\\" + std::string(kMaxFindPatternLength - 2 - base.size() - 1, 'f');
  const std::string tooLong =
      base + "\\" + std::string(kMaxFindPatternLength - 1 - base.size() - 1, 'g');
  // Both directories really exist and hold a file, so a search that fails below fails for the
  // length of its pattern and not for want of a directory.
  for (const std::string& path : {fitting, tooLong}) {
    harness().MakeDirectory(path);
    harness().MakeFile(path + "\\in.scr");
  }
  ASSERT_EQ((fitting + "\\*").size(), kMaxFindPatternLength);
  EXPECT_EQ(ListedNames(fitting + "\\*"), (std::vector<std::string>{".", "..", "in.scr"}));
  // fitting is two characters short of the limit, so "\*" just fits, while "\*.*" goes two over
  // and "\*.scr" four.
  EXPECT_EQ(files().FindFirstFileA(fitting + "\\*.*", &data), 0u);
  EXPECT_EQ(files().FindFirstFileA(fitting + "\\*.scr", &data), 0u);
  EXPECT_EQ(files().FindFirstFileA(tooLong + "\\*", &data), 0u);
}

// --- paths ----------------------------------------------------------------------

TEST_P(FileSystemContract, FinalPathFollowsDirectoryLinks) {
  const std::string dir = harness().NewDirectory();
  harness().MakeDirectory(dir + "\\target");
  harness().MakeDirectory(dir + "\\target\\inner");
  // The rest of the test needs the link, so it stops here if none can be made.
  ASSERT_TRUE(harness().MakeDirectoryLink(dir + "\\link", dir + "\\target"))
      << "this Windows cannot make a directory link";

  // A pattern without wildcards names the link itself: the search returns one entry called "link",
  // not the contents of its target.
  const std::vector<Entry> listed = List(dir + "\\link");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "link");
  EXPECT_TRUE(listed[0].attributes & kFileAttributeDirectory);
  FindData data;
  // Searched again by hand because List drops the reparse point bit, which is what marks the
  // directory as a link.
  const FindHandle search = files().FindFirstFileA(dir + "\\link", &data);
  ASSERT_NE(search, 0u);
  files().FindClose(search);
  EXPECT_EQ(data.attributes & (kFileAttributeDirectory | kFileAttributeReparsePoint),
            kFileAttributeDirectory | kFileAttributeReparsePoint);

  struct PathCase {
    std::string path;
    std::string final;
  };
  // The link is tried as the last part of the path and in the middle of it, and the last case has
  // a ".." to be resolved.
  const PathCase cases[] = {
      {dir, dir},
      {dir + "\\target", dir + "\\target"},
      {dir + "\\link", dir + "\\target"},
      {dir + "\\link\\inner", dir + "\\target\\inner"},
      {dir + "\\TARGET\\..\\target", dir + "\\target"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    std::string final;
    ASSERT_TRUE(files().GetFinalPathNameA(c.path, &final));
    // Compared without regard to case, since the last case spells the directory "TARGET" on the
    // way.
    EXPECT_EQ(Lower(final), Lower(c.final));
  }
  std::string final = "untouched";
  EXPECT_FALSE(files().GetFinalPathNameA(dir + "\\missing", &final));
}

TEST_P(FileSystemContract, WindowsDirectoryReportsTheSizeNeededWhenTheBufferIsShort) {
  char buffer[kMaxPath + 1];
  // On success the result is the length without the terminating zero.
  const std::uint32_t length = files().GetWindowsDirectoryA(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof buffer);
  EXPECT_EQ(std::strlen(buffer), length);
  EXPECT_EQ(buffer[1], ':') << buffer;

  // The smallest buffer that is enough. For "C:\windows", 10 characters long, 11 bytes succeed and
  // return 10, while the 10 bytes tried next are one short and return 11. A result larger than the
  // size passed in thus tells the caller that the buffer was too small.
  std::vector<char> exact(length + 1, 'x');
  EXPECT_EQ(files().GetWindowsDirectoryA(exact.data(), length + 1), length);
  EXPECT_EQ(std::string(exact.data()), std::string(buffer));
  std::vector<char> small(length, 'x');
  EXPECT_EQ(files().GetWindowsDirectoryA(small.data(), length), length + 1)
      << "the size needed, terminating zero included";
  // A null buffer of size 0 is a plain question for the size needed.
  EXPECT_EQ(files().GetWindowsDirectoryA(nullptr, 0), length + 1);
}

// --- the walk over each port's file system ----------------------------------

TEST_P(FileSystemContract, WalkFindsScreenSaversAsOnWindows) {
  const std::string root = harness().NewDirectory() + "\\WIN";
  harness().MakeDirectory(root);
  harness().MakeFile(root + "\\a.scr");
  harness().MakeFile(root + "\\readme.txt");
  // Hidden and system attributes must not keep the walk from entering a directory or from
  // reporting a file.
  harness().MakeDirectory(root + "\\SYS", kFileAttributeSystem);
  harness().MakeFile(root + "\\SYS\\b.scr", kFileAttributeHidden);
  harness().MakeDirectory(root + "\\SYS\\DEEP", kFileAttributeHidden);
  harness().MakeFile(root + "\\SYS\\DEEP\\c.scr");
  harness().MakeDirectory(root + "\\WEB");
  harness().MakeFile(root + "\\WEB\\d.scr", kFileAttributeSystem | kFileAttributeReadOnly);
  // A directory whose name matches the mask is not reported itself, but the file inside it is.
  harness().MakeDirectory(root + "\\WEB\\x.scr");
  harness().MakeFile(root + "\\WEB\\x.scr\\e.scr");
  // The name begins with a dot, and nothing below it is expected. In "a.b" further down the dot is
  // inside the name, and that directory is entered.
  harness().MakeDirectory(root + "\\.cache");
  harness().MakeFile(root + "\\.cache\\skipped.scr");
  harness().MakeDirectory(root + "\\a.b");
  harness().MakeFile(root + "\\a.b\\f.SCR");

  // A directory's own files come first, then its subdirectories in the order they were made, each
  // finished before the next: "DEEP" is done before "WEB" begins.
  ExpectWalkResult(Walk(root + "\\*.scr"),
                   {root + "\\a.scr", root + "\\SYS\\b.scr", root + "\\SYS\\DEEP\\c.scr",
                    root + "\\WEB\\d.scr", root + "\\WEB\\x.scr\\e.scr", root + "\\a.b\\f.SCR"});
  // Without recursion only the file directly in root remains.
  EXPECT_EQ(Walk(root + "\\*.scr", false), std::vector<std::string>{root + "\\a.scr"});
  // A doubled backslash in the pattern is kept in the paths found, exactly as it was written.
  ExpectWalkResult(
      Walk(root + "\\\\*.scr"),
      {root + "\\\\a.scr", root + "\\\\SYS\\b.scr", root + "\\\\SYS\\DEEP\\c.scr",
       root + "\\\\WEB\\d.scr", root + "\\\\WEB\\x.scr\\e.scr", root + "\\\\a.b\\f.SCR"});
}

TEST_P(FileSystemContract, WalkDoesNotRepeatATreeThroughALinkBackIntoIt) {
  const std::string base = harness().NewDirectory();
  const std::string root = base + "\\WIN";
  harness().MakeDirectory(root);
  harness().MakeFile(root + "\\a.scr");
  harness().MakeDirectory(root + "\\SYS");
  harness().MakeFile(root + "\\SYS\\b.scr");
  harness().MakeDirectory(base + "\\outside");
  harness().MakeFile(base + "\\outside\\o.scr");
  // Two links lead back into the tree, one to its root and one to the directory that holds the
  // link. The third leads out of the tree and has to be followed.
  ASSERT_TRUE(harness().MakeDirectoryLink(root + "\\SYS\\loop", root))
      << "this Windows cannot make a directory link";
  ASSERT_TRUE(harness().MakeDirectoryLink(root + "\\SYS\\self", root + "\\SYS"));
  ASSERT_TRUE(harness().MakeDirectoryLink(root + "\\out", base + "\\outside"));

  // "b.scr" appears once, by its direct path and not again through "loop" or "self". The outside
  // file is named by way of the link "out", not by its real directory.
  ExpectWalkResult(Walk(root + "\\*.scr"),
                   {root + "\\a.scr", root + "\\SYS\\b.scr", root + "\\out\\o.scr"});
}

TEST_P(FileSystemContract, WalkEndsInATreeDeeperThanMaxPath) {
  const std::string top = harness().NewDirectory();
  // Each level adds 20 characters; the first one is padded so that no pattern
  // of the walk ("dir\*.scr", "dir\*.*") lies near the MAX_PATH limit, where
  // the ports need not agree to the character.
  std::size_t pad = 0;
  // Tells whether some level's directory would be 249 to 261 characters long, which puts one of
  // its two patterns close to the limit. Those are 13 lengths in a row and the levels lie 20
  // apart, so a padding of at most 13 avoids them all. With a top of 49 characters the levels are
  // 69, 89 and so on up to 249, and the padding grows to 13, which moves that level to 262.
  auto nearLimit = [&](std::size_t firstLength) {
    for (std::size_t length = top.size() + 1 + firstLength; length < 600; length += 20) {
      if (length + 6 >= kMaxPath - 5 && length + 4 <= kMaxPath + 5) return true;
    }
    return false;
  };
  while (nearLimit(19 + pad)) ++pad;
  std::string dir = top + "\\" + std::string(pad, 'p') + "level-of-the-tree-0";
  harness().MakeDirectory(dir);
  std::vector<std::string> reachable;
  std::vector<std::string> all;
  for (int level = 1; dir.size() < 600; ++level) {
    const std::string file = dir + "\\s" + std::to_string(level) + ".scr";
    harness().MakeFile(file);
    all.push_back(file);
    // Reachable means that the pattern "dir\*.scr", six characters longer than dir, stays below
    // MAX_PATH.
    if (dir.size() + 6 < kMaxPath) reachable.push_back(file);
    // Only the last digit of the level is used, so that each step adds exactly 20 characters, as
    // nearLimit assumes: level 10 ends in "-0" and not in "-10".
    dir += "\\level-of-the-tree-" + std::to_string(level % 10);
    harness().MakeDirectory(dir);
  }
  // Makes sure that the tree has files on both sides of the limit; otherwise the checks below
  // would prove little.
  ASSERT_GE(reachable.size(), 2u);
  ASSERT_GT(all.size(), reachable.size() + 5);

  const std::vector<std::string> found = Walk(top + "\\*.scr");
  // A harness that counts open searches, as the in-memory one does, must give exactly the
  // reachable files in their order.
  if (harness().OpenFindCount()) {
    EXPECT_EQ(found, reachable);
  } else {
    // Windows with long paths enabled may reach deeper; never less.
    for (const std::string& file : reachable) {
      EXPECT_NE(std::find(found.begin(), found.end(), file), found.end()) << file;
    }
    // Whatever was found beyond the reachable files must still be one of the files made here,
    // under its right path.
    for (const std::string& file : found) {
      EXPECT_NE(std::find(all.begin(), all.end(), file), all.end()) << file;
    }
  }
}

TEST_P(FileSystemContract, WalkListsThousandsOfFiles) {
  const std::string root = harness().NewDirectory();
  std::vector<std::string> expected;
  int files = 0;
  for (int d = 0; d < 30; ++d) {
    const std::string dir = root + "\\dir" + std::to_string(d);
    harness().MakeDirectory(dir);
    for (int f = 0; f < 100; ++f, ++files) {
      // Two files in each directory, "file7.scr" and "file57.scr", which makes 60 over the 30
      // directories.
      const bool saver = files % 50 == 7;
      // The other files alternate between ".sc" for even numbers and ".dll" for odd ones; ".sc" is
      // one letter short of a match.
      const std::string file =
          dir + "\\file" + std::to_string(f) + (saver ? ".scr" : (f % 2 ? ".dll" : ".sc"));
      harness().MakeFile(file);
      if (saver) expected.push_back(file);
    }
  }
  // Checks the counting above, so that a changed loop or rule is noticed before the walk is judged
  // by it.
  ASSERT_EQ(files, 3000);
  ASSERT_EQ(expected.size(), 60u);
  ExpectWalkResult(Walk(root + "\\*.scr"), expected);
}

// --- files -------------------------------------------------------------------

TEST_P(FileSystemContract, FileAttributesTellFilesFoldersAndNothing) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\a.scr", "x");
  // The folder is named like a screen saver, so only the attribute bit tells the two apart.
  harness().MakeDirectory(dir + "\\d.scr");
  const std::uint32_t file = files().GetFileAttributesA(dir + "\\a.scr");
  ASSERT_NE(file, kInvalidFileAttributes);
  EXPECT_EQ(file & kFileAttributeDirectory, 0u);
  const std::uint32_t folder = files().GetFileAttributesA(dir + "\\d.scr");
  // Ruled out first, because INVALID_FILE_ATTRIBUTES on Windows has every bit set and would pass
  // for a folder in the next check.
  ASSERT_NE(folder, kInvalidFileAttributes);
  EXPECT_NE(folder & kFileAttributeDirectory, 0u);
  EXPECT_EQ(files().GetFileAttributesA(dir + "\\missing.scr"), kInvalidFileAttributes);
  // A missing parent directory gives the same answer as a missing file.
  EXPECT_EQ(files().GetFileAttributesA(dir + "\\missing\\a.scr"), kInvalidFileAttributes);
}

TEST_P(FileSystemContract, ReadFileBytesReadsFromAnOffsetAndStopsAtTheEnd) {
  const std::string dir = harness().NewDirectory();
  // The literal is split after the zero byte, since "\05" would be read as a single octal escape.
  // The length 10 is given because the text would otherwise end at that zero.
  harness().WriteFileBytes(dir + "\\f.bin", std::string("0123\0"
                                                        "56789",
                                                        10));
  struct Case {
    std::uint64_t offset;
    std::uint32_t size;
    std::string bytes;
  };
  // Reading 5 bytes from offset 8 gives the two that are left. Starting at the end, offset 10, or
  // far past it still succeeds, with no bytes. The second case reads across the zero byte.
  const Case cases[] = {{0, 4, "0123"},
                        {3, 3,
                         std::string("3\0"
                                     "5",
                                     3)},
                        {8, 5, "89"},
                        {10, 4, ""},
                        {4000, 4, ""},
                        {0, 100,
                         std::string("0123\0"
                                     "56789",
                                     10)}};
  for (const Case& c : cases) {
    // Old content must be replaced and not added to, even when nothing is read.
    std::string bytes = "left over";
    EXPECT_TRUE(files().ReadFileBytes(dir + "\\f.bin", c.offset, c.size, &bytes)) << c.offset;
    EXPECT_EQ(bytes, c.bytes) << c.offset << "+" << c.size;
  }
  std::string bytes;
  EXPECT_FALSE(files().ReadFileBytes(dir + "\\missing.bin", 0, 4, &bytes));
  // A directory exists but has no bytes to read, so this fails as a missing file does.
  EXPECT_FALSE(files().ReadFileBytes(dir, 0, 4, &bytes));
}

TEST_P(FileSystemContract, PeCheckReadsTheHeadersThroughThePort) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\pe.scr", PeHeadersOnly());
  // As long as the PE image, 0x80 bytes, so the contents decide and not the size.
  harness().WriteFileBytes(dir + "\\text.scr", std::string(0x80, 'a'));
  EXPECT_TRUE(IsPeProgram(files(), dir + "\\pe.scr"));
  EXPECT_FALSE(IsPeProgram(files(), dir + "\\text.scr"));
  EXPECT_FALSE(IsPeProgram(files(), dir + "\\missing.scr"));
}

// The harness's name ends each test's name, so a failure shows which port it came from, for
// instance "/Fake".
INSTANTIATE_TEST_SUITE_P(Port, FileSystemContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
