// The in-process file mask: FindFirstFileA's rewriting of the mask into DOS
// wildcards and the file system's matching, on the names of one directory.
#include "file_mask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_file_system.h"
#include "lead_bytes.h"
#include "reference_mask.h"

namespace dormil {
namespace {

// The names of one directory, long names only (entries without a short name).
const std::vector<std::string> kNames = {
    "x.scr", "x.scrx", "X.SCR", "xscr", "with space.scr", ".scr", "noext",      "a.b.c",
    "abc",   "a.c",    "ab",    "a",    "x.sc",           "x.s",  "ab.scr.bak", "x.y.z.scr",
    ".",     "..",
};

std::vector<std::string> Matching(const std::string& mask, const LeadByteTable& lead) {
  const FileMask fileMask(mask, lead);
  std::vector<std::string> out;
  for (const std::string& name : kNames) {
    if (fileMask.MatchesName(name)) out.push_back(name);
  }
  return out;
}

struct MaskCase {
  const char* mask;
  std::vector<std::string> names;  // in the order of kNames
};

TEST(FileMask, ListsWhatFindFirstFileListsForEachMask) {
  const std::vector<std::string> noDot = {"xscr", "noext", "abc", "ab", "a"};
  const MaskCase cases[] = {
      {"*", kNames},
      {"*.*", kNames},
      {"*.*.", kNames},
      {"*.scr", {"x.scr", "X.SCR", "with space.scr", ".scr", "x.y.z.scr"}},
      {"*.SCR", {"x.scr", "X.SCR", "with space.scr", ".scr", "x.y.z.scr"}},
      // Trailing dots and spaces are dropped with the path's normalisation.
      {"*.scr.", {"x.scr", "X.SCR", "with space.scr", ".scr", "x.y.z.scr"}},
      {"*.scr ", {"x.scr", "X.SCR", "with space.scr", ".scr", "x.y.z.scr"}},
      {"*scr", {"x.scr", "X.SCR", "xscr", "with space.scr", ".scr", "x.y.z.scr"}},
      // "*." lists the names without an extension: its "*" stops before the last dot.
      {"*.", noDot},
      {"a.", {"a"}},
      {"noext.*", {"noext"}},
      // "?" takes one character other than "."; before a "." or at the end none.
      {"?.scr", {"x.scr", "X.SCR", ".scr"}},
      {"a?c", {"abc"}},
      {"x?scr", {}},
      {"x.scr?", {"x.scr", "x.scrx", "X.SCR"}},
      {"*.sc?", {"x.scr", "X.SCR", "with space.scr", ".scr", "x.sc", "x.y.z.scr"}},
      {"?", {"a"}},
      {"??", {"ab", "a"}},
      {"*.?", {"xscr", "noext", "a.b.c", "abc", "a.c", "ab", "a", "x.s", ".", ".."}},
      {"*.???",
       {"x.scr", "X.SCR", "xscr", "with space.scr", ".scr", "noext", "a.b.c", "abc", "a.c", "ab",
        "a", "x.sc", "x.s", "ab.scr.bak", "x.y.z.scr", ".", ".."}},
      {"???.*",
       {"x.scr", "x.scrx", "X.SCR", ".scr", "a.b.c", "abc", "a.c", "ab", "a", "x.sc", "x.s",
        "ab.scr.bak", "x.y.z.scr", ".", ".."}},
      {"*.s*",
       {"x.scr", "x.scrx", "X.SCR", "with space.scr", ".scr", "x.sc", "x.s", "ab.scr.bak",
        "x.y.z.scr"}},
      {"x.scr*", {"x.scr", "x.scrx", "X.SCR"}},
      {"a*b*c", {"a.b.c", "abc"}},
      {"a.*", {"a.b.c", "a.c", "a"}},
      {".*", {".scr", ".", ".."}},
      {"*..*", {".", ".."}},
      {"*c", {"a.b.c", "abc", "a.c", "x.sc"}},
      {"*x", {"x.scrx"}},
      {"*.x", {}},
      // The DOS wildcards themselves reach the file system as such.
      {"<.scr", {"x.scr", "X.SCR", "with space.scr", ".scr", "x.y.z.scr"}},
      {"a>c", {"abc"}},
      // No mask left: the pattern names the directory itself, no entry of it.
      {"", {}},
      {".", {}},
      {"..", {}},
      {" ", {}},
  };
  const LeadByteTable singleByte;
  for (const MaskCase& c : cases) {
    EXPECT_EQ(Matching(c.mask, singleByte), c.names) << "mask \"" << c.mask << "\"";
  }
}

TEST(FileMask, MatchesTheShortNameWhenTheLongNameDoesNot) {
  const LeadByteTable lead;
  struct EntryCase {
    const char* mask;
    FindData entry;
    bool listed;
  };
  const EntryCase cases[] = {
      {"*.scr", {"x.scrx", 0, "X~1.SCR"}, true},
      {"*.scr", {"x.scrx", 0, ""}, false},
      {"*.scr", {"verylongname.scrx", 0, "VERYLO~1.SCR"}, true},
      {"*~1*", {"longfilename.scr", 0, "LONGFI~1.SCR"}, true},
      {"*~1*", {"longfilename.scr", 0, ""}, false},
      {"?.scr", {"x.scrx", 0, "X~1.SCR"}, false},
      {"longfi~1.scr", {"longfilename.scr", 0, "LONGFI~1.SCR"}, true},
      {"*.scr", {"x.scr", 0, ""}, true},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(FileMask(c.mask, lead).Matches(c.entry), c.listed)
        << "mask \"" << c.mask << "\", " << c.entry.name << " (" << c.entry.shortName << ")";
  }
}

TEST(FileMask, TakesADoubleByteCharacterAsOneNeverFolded) {
  FakeFileSystem port;
  port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  const LeadByteTable shiftJis = LeadByteTable::FromPort(port);
  const LeadByteTable singleByte;
  // "\x82\x61" and "\x82\x41" are two different characters whose trail bytes
  // are "a" and "A"; "\x82\xa0" is one character.
  struct DbcsCase {
    const char* mask;
    const char* name;
    bool shiftJisMatch;
    bool singleByteMatch;
  };
  const DbcsCase cases[] = {
      {"?.scr", "\x82\xa0.scr", true, false},
      {"?x.scr", "\x82\xa0x.scr", true, false},
      {"?", "\x82\xa0", true, false},
      {"??", "\x82\xa0\x82\xa0", true, false},
      {"*a", "\x82\x61", false, true},
      {"*A", "x\x82\x61", false, true},
      {"\x82\x61", "\x82\x41", false, true},
      {"\x82\x61", "\x82\x61", true, true},
      {"*.scr", "\x82\xa0\x82\x61.SCR", true, true},
      {"\x82?", "\x82\x61", false, true},
  };
  for (const DbcsCase& c : cases) {
    SCOPED_TRACE(std::string("mask ") + c.mask + ", name " + c.name);
    EXPECT_EQ(FileMask(c.mask, shiftJis).MatchesName(c.name), c.shiftJisMatch);
    EXPECT_EQ(FileMask(c.mask, singleByte).MatchesName(c.name), c.singleByteMatch);
  }
}

TEST(FileMask, MasksNoSearchablePatternCanHoldMatchNothing) {
  const LeadByteTable lead;
  const std::string longest(kMaxFindPatternLength, '*');
  EXPECT_TRUE(FileMask(longest, lead).MatchesName("a.scr"));
  EXPECT_FALSE(FileMask(longest + "*", lead).MatchesName("a.scr"));
  EXPECT_FALSE(FileMask("*", lead).MatchesName(""));
}

// FileMask decides by one of three means (a suffix compare for "*.scr", an
// automaton in one machine word, a wider one for masks of 64 characters and
// more); each must decide as the plain reference matcher does. The same run
// of plain characters in front of both mask and name changes no decision and
// moves the mask to the wide automaton.
TEST(FileMask, DecidesAsTheReferenceMatcherWhateverTheMeans) {
  FakeFileSystem port;
  port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  const LeadByteTable shiftJis = LeadByteTable::FromPort(port);
  const LeadByteTable singleByte;
  const std::vector<std::string> masks = {
      "*.scr", "*.SCR",     "*scr",       "*.s*",       "*.sc?",    "*.?",   "*.",
      "*..*",  "*c",        "*x",         "*.x",        "*~1*",     "*.*.*", "*.scr.",
      "?.scr", "a?c",       "x.scr?",     "???.*",      "a.*",      ".*",    "a*b*c",
      "<.scr", "*\x82\x61", "*.\x82\xa0", "?\x82\xa0*", "*.tar.gz",
  };
  std::vector<std::string> names = kNames;
  for (const char* more :
       {"X~1.SCR", "LONGFI~1.SCR", "SCR~1", "b.tar.gz", "a.tar.gz.x", "\x82\x61", "x\x82\x61",
        "\x82\xa0.scr", "a.\x82\xa0", "\x82\x41", "a\x82\xa0.b", "..scr", "x.", "x..scr"}) {
    names.push_back(more);
  }
  for (const LeadByteTable* lead : {&singleByte, &shiftJis}) {
    for (const std::string& mask : masks) {
      const FileMask fileMask(mask, *lead);
      const std::string pad(70, 'q');
      const FileMask padded(pad + mask, *lead);
      for (const std::string& name : names) {
        const bool expected = ReferenceMaskMatches(mask, name, *lead);
        EXPECT_EQ(fileMask.MatchesName(name), expected)
            << "mask " << mask << ", name " << name << (lead == &shiftJis ? ", Shift-JIS" : "");
        EXPECT_EQ(padded.MatchesName(pad + name), expected)
            << "mask " << mask << " (padded), name " << name
            << (lead == &shiftJis ? ", Shift-JIS" : "");
      }
    }
  }
}

}  // namespace
}  // namespace dormil
