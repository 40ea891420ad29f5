// The command line's verbs: the parser (every verb, case, /quiet, each error
// naming its word), and the canonical text a verb travels in to the running
// copy (round trip; whatever else a WM_COPYDATA may carry is refused).
#include "command_verbs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dormil::command_verbs_test {
namespace {

using Kind = PauseRequest::Kind;

// The empty braces leave the pause request at its defaults, so a case built from this also expects
// the parser to leave nothing behind in that part for a verb that takes no argument.
CommandVerb Verb(VerbKind kind, bool quiet = false) { return CommandVerb{kind, {}, quiet}; }

// Sets just the kind and the minutes; the time of day, process id and program keep their defaults,
// as in the other pause helpers, which each fill the one field their kind uses.
CommandVerb PauseFor(std::uint32_t minutes, bool quiet = false) {
  CommandVerb verb{VerbKind::Pause, {}, quiet};
  verb.pause.kind = Kind::For;
  verb.pause.minutes = minutes;
  return verb;
}

CommandVerb PauseUntil(std::uint32_t hours, std::uint32_t minutes) {
  CommandVerb verb{VerbKind::Pause, {}, false};
  verb.pause.kind = Kind::Until;
  // The clock time becomes minutes since midnight: 7:05 is 7 * 60 + 5 = 425, and 23:59 is 1439.
  // The helper checks no range, so a case has to pass a real time.
  verb.pause.minuteOfDay = hours * 60 + minutes;
  return verb;
}

// A While pause holds either a process id or a program name. This helper leaves the name empty and
// PauseWhileProgram leaves the id at its default, so a mix-up between the two forms shows as an
// unequal verb.
CommandVerb PauseWhileProcess(std::uint32_t id) {
  CommandVerb verb{VerbKind::Pause, {}, false};
  verb.pause.kind = Kind::While;
  verb.pause.processId = id;
  return verb;
}

CommandVerb PauseWhileProgram(const std::string& name, bool quiet = false) {
  CommandVerb verb{VerbKind::Pause, {}, quiet};
  verb.pause.kind = Kind::While;
  // The name is kept as typed, with no folding of case: the verb itself may come in any case, but
  // "/pause-while NOTEPAD.EXE" is expected to give "NOTEPAD.EXE".
  verb.pause.program = name;
  return verb;
}

// The quiet flag inside `expected` serves twice: as part of the verb, and as the value the parse
// result's own flag must have.
struct ValidCase {
  const char* line;
  CommandVerb expected;
};

// The numbers sit on the limits: 1 and 1440 minutes (24 * 60) for a length, 1 and 4294967295 (the
// largest 32-bit value) for a process id. Leading zeros are dropped, so "0025" is 25. An argument
// of digits alone is an id, while "1234.exe" is a program. A line that is empty or holds nothing
// but blanks is a Start, not an error.
TEST(CommandLine, EveryVerbInAnyCaseWithQuietBeforeOrAfter) {
  const ValidCase cases[] = {
      {"", Verb(VerbKind::Start)},
      {" \t ", Verb(VerbKind::Start)},
      {"/lock", Verb(VerbKind::Lock)},
      {"/LOCK", Verb(VerbKind::Lock)},
      {"  /Lock\t", Verb(VerbKind::Lock)},
      {"\"/lock\"", Verb(VerbKind::Lock)},
      {"/run", Verb(VerbKind::Run)},
      {"/on", Verb(VerbKind::On)},
      {"/Off", Verb(VerbKind::Off)},
      {"/toggle", Verb(VerbKind::Toggle)},
      {"/resume", Verb(VerbKind::Resume)},
      {"/show", Verb(VerbKind::Show)},
      {"/exit", Verb(VerbKind::Exit)},
      {"/?", Verb(VerbKind::Usage)},
      {"/pause 25", PauseFor(25)},
      {"/PAUSE 1", PauseFor(1)},
      {"/pause 1440", PauseFor(1440)},
      {"/pause 0025", PauseFor(25)},
      {"/pause \" 25 \"", PauseFor(25)},
      {"/pause 17:30", PauseUntil(17, 30)},
      {"/pause 7:05", PauseUntil(7, 5)},
      {"/pause 00:00", PauseUntil(0, 0)},
      {"/pause 23:59", PauseUntil(23, 59)},
      {"/pause-while 1234", PauseWhileProcess(1234)},
      {"/pause-while 1", PauseWhileProcess(1)},
      {"/pause-while 4294967295", PauseWhileProcess(4294967295u)},
      {"/pause-while 007", PauseWhileProcess(7)},
      {"/Pause-While notepad.exe", PauseWhileProgram("notepad.exe")},
      {"/pause-while NOTEPAD.EXE", PauseWhileProgram("NOTEPAD.EXE")},
      {"/pause-while \"my tool.exe\"", PauseWhileProgram("my tool.exe")},
      {"/pause-while 1234.exe", PauseWhileProgram("1234.exe")},
      {"/pause-while \xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.exe",
       PauseWhileProgram("\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.exe")},
      {"/quiet /lock", Verb(VerbKind::Lock, true)},
      {"/lock /quiet", Verb(VerbKind::Lock, true)},
      {"/QUIET /toggle", Verb(VerbKind::Toggle, true)},
      {"/quiet /pause 25", PauseFor(25, true)},
      {"/pause 25 /Quiet", PauseFor(25, true)},
      {"/pause-while \"my tool.exe\" /quiet", PauseWhileProgram("my tool.exe", true)},
      {"/exit /quiet", Verb(VerbKind::Exit, true)},
  };
  for (const ValidCase& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.line);
    // Reading an empty optional below would be undefined, so a failed parse ends the test here,
    // with the parser's message in the report.
    ASSERT_TRUE(parsed.verb.has_value()) << "'" << c.line << "': " << parsed.error.message;
    EXPECT_EQ(*parsed.verb, c.expected) << "'" << c.line << "'";
    // The flag is also kept outside the verb because a line that fails to parse has no verb to
    // carry it; the error cases below rely on that.
    EXPECT_EQ(parsed.quiet, c.expected.quiet) << "'" << c.line << "'";
  }
}

// The flag is checked for failing lines too: a /quiet found before or after the fault still has to
// reach the caller, as in "/quiet /frobnicate".
struct ErrorCase {
  const char* line;
  const char* argument;  // the word the error names
  bool quiet;
};

// The word is reported as typed, so "0000" does not become "0". Well-formed outer quotes are
// removed first (" lead.exe" keeps just its blank), but a word with misplaced or unclosed quotes
// is named with them. 4294967296 is one past the 32-bit range, and the 23-digit number would
// overflow 64 bits as well, so neither may wrap round to a valid id. "/pause /quiet" lacks an
// argument and blames the verb; with "25" after it, /quiet stands in the middle and is blamed
// itself.
TEST(CommandLine, EachErrorNamesTheWordAtFault) {
  const ErrorCase cases[] = {
      // unknown verbs
      {"/lok", "/lok", false},
      {"lock", "lock", false},
      {"-lock", "-lock", false},
      {"/lock/run", "/lock/run", false},
      {"/pausewhile 1", "/pausewhile", false},
      {"/quiet /frobnicate", "/frobnicate", true},
      // extra words
      {"/lock now", "now", false},
      {"/lock /run", "/run", false},
      {"/exit now", "now", false},
      {"/? x", "x", false},
      {"/pause 25 30", "30", false},
      {"/pause-while a.exe b.exe", "b.exe", false},
      // missing arguments name the verb
      {"/pause", "/pause", false},
      {"/pause /quiet", "/pause", true},
      {"/pause-while", "/pause-while", false},
      // bad lengths
      {"/pause 0", "0", false},
      {"/pause 1441", "1441", false},
      {"/pause -5", "-5", false},
      {"/pause +5", "+5", false},
      {"/pause 2.5", "2.5", false},
      {"/pause 24:00", "24:00", false},
      {"/pause 17:3", "17:3", false},
      {"/pause 17:60", "17:60", false},
      {"/pause 25min", "25min", false},
      {"/pause \"\"", "", false},
      // bad processes
      {"/pause-while 0", "0", false},
      {"/pause-while 0000", "0000", false},
      {"/pause-while 4294967296", "4294967296", false},
      {"/pause-while 99999999999999999999999", "99999999999999999999999", false},
      {"/pause-while notepad", "notepad", false},
      {"/pause-while .exe", ".exe", false},
      {"/pause-while notepad.exe.txt", "notepad.exe.txt", false},
      {"/pause-while C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe", false},
      {"/pause-while sub/notepad.exe", "sub/notepad.exe", false},
      {"/pause-while c:notepad.exe", "c:notepad.exe", false},
      {"/pause-while no*.exe", "no*.exe", false},
      {"/pause-while no?.exe", "no?.exe", false},
      {"/pause-while a<b.exe", "a<b.exe", false},
      {"/pause-while a|b.exe", "a|b.exe", false},
      {"/pause-while \"a\nb.exe\"", "a\nb.exe", false},
      {"/pause-while \" lead.exe\"", " lead.exe", false},
      {"/pause-while -5", "-5", false},
      // quiet in the wrong place or twice
      {"/quiet", "/quiet", true},
      {"/quiet /quiet /lock", "/quiet", true},
      {"/lock /quiet /quiet", "/quiet", true},
      {"/pause /quiet 25", "/quiet", true},
      // quotes
      {"/pause-while \"my tool.exe", "\"my tool.exe", false},
      {"/lo\"ck\"", "/lo\"ck\"", false},
      {"\"/lock\"x", "\"/lock\"x", false},
  };
  for (const ErrorCase& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.line);
    EXPECT_FALSE(parsed.verb.has_value()) << "'" << c.line << "'";
    EXPECT_EQ(parsed.error.argument, c.argument) << "'" << c.line << "'";
    EXPECT_EQ(parsed.quiet, c.quiet) << "'" << c.line << "'";
    // The case with an empty quoted argument names an empty word, and a search for an empty string
    // succeeds in whatever message there is, so it would prove nothing.
    if (!std::string(c.argument).empty()) {
      EXPECT_NE(parsed.error.message.find(c.argument), std::string::npos)
          << "'" << c.line << "': " << parsed.error.message;
    }
  }
}

TEST(CommandLine, ProgramNamesUpToTheLongestAFileNameHolds) {
  // The four characters of ".exe" count towards the limit, so this name is exactly
  // kLongestProgramName long and one more "a" in front takes it over.
  const std::string longest = std::string(kLongestProgramName - 4, 'a') + ".exe";
  EXPECT_TRUE(IsProgramFileName(longest));
  EXPECT_FALSE(IsProgramFileName("a" + longest));
  // The same two lengths go through the parser, so that its limit cannot drift from that of
  // IsProgramFileName.
  const ParsedCommandLine parsed = ParseCommandLine("/pause-while " + longest);
  ASSERT_TRUE(parsed.verb.has_value());
  EXPECT_EQ(parsed.verb->pause.program, longest);
  EXPECT_FALSE(ParseCommandLine("/pause-while a" + longest).verb.has_value());
}

TEST(CommandLine, UsageNamesEveryVerbAndTheStatuses) {
  // The text is searched for pieces rather than compared whole: its wording may change, but the
  // spelling of the verbs, the two /pause examples and the start of the status list must stay.
  const std::string usage = UsageText();
  for (const char* verb : {"/lock", "/run", "/on", "/off", "/toggle", "/pause 25", "/pause 17:30",
                           "/pause-while", "/resume", "/show", "/exit", "/?", "/quiet"}) {
    EXPECT_NE(usage.find(verb), std::string::npos) << verb;
  }
  EXPECT_NE(usage.find("0 done, 1 refused, 2"), std::string::npos);
}

// --- the canonical text ------------------------------------------------------

std::vector<CommandVerb> EveryForwardedVerb() {
  // None of these is quiet, since the flag is dropped on the way and the decoded verb would then
  // differ. Start, Exit and Usage are left out because they encode to nothing. The name with two
  // blanks in a row shows that quoting keeps blanks as they are, and the longest name gives the
  // longest text to hold against kLongestVerbPayload.
  return {Verb(VerbKind::Lock),
          Verb(VerbKind::Run),
          Verb(VerbKind::On),
          Verb(VerbKind::Off),
          Verb(VerbKind::Toggle),
          Verb(VerbKind::Resume),
          Verb(VerbKind::Show),
          PauseFor(1),
          PauseFor(25),
          PauseFor(1440),
          PauseUntil(0, 0),
          PauseUntil(7, 5),
          PauseUntil(17, 30),
          PauseUntil(23, 59),
          PauseWhileProcess(1),
          PauseWhileProcess(4294967295u),
          PauseWhileProgram("notepad.exe"),
          PauseWhileProgram("My Tool.EXE"),
          PauseWhileProgram("two  blanks.exe"),
          PauseWhileProgram(std::string(kLongestProgramName - 4, 'x') + ".exe")};
}

TEST(VerbPayload, EveryVerbComesBackAsItWentOff) {
  for (const CommandVerb& verb : EveryForwardedVerb()) {
    const std::string payload = EncodeVerb(verb);
    // An empty payload means the verb is not forwarded; it also has to be ruled out before back()
    // below, which is undefined on an empty string.
    ASSERT_FALSE(payload.empty());
    EXPECT_LE(payload.size(), kLongestVerbPayload);
    // The closing zero byte belongs to the payload and counts in its size: "/lock" travels as 6
    // bytes.
    EXPECT_EQ(payload.back(), '\0');
    const std::optional<CommandVerb> decoded = DecodeVerb(kVerbCopyDataTag, payload);
    ASSERT_TRUE(decoded.has_value()) << payload;
    EXPECT_EQ(*decoded, verb) << payload;
    // What the user typed, parsed, travels the same way.
    const ParsedCommandLine typed = ParseCommandLine(payload.substr(0, payload.size() - 1));
    // The canonical text without its zero byte must itself be a valid command line, so the quotes
    // EncodeVerb puts round a name with blanks have to be ones ParseCommandLine takes off again.
    ASSERT_TRUE(typed.verb.has_value()) << payload;
    EXPECT_EQ(*typed.verb, verb);
  }
}

TEST(VerbPayload, QuietStaysWithTheSenderAndOtherVerbsDoNotTravel) {
  EXPECT_EQ(EncodeVerb(Verb(VerbKind::Lock, true)), EncodeVerb(Verb(VerbKind::Lock)));
  // The pause was encoded as quiet but decodes as not quiet, so the receiving side cannot learn of
  // the flag from the payload.
  EXPECT_EQ(*DecodeVerb(kVerbCopyDataTag, EncodeVerb(PauseFor(5, true))), PauseFor(5));
  for (const VerbKind kind : {VerbKind::Start, VerbKind::Exit, VerbKind::Usage}) {
    EXPECT_EQ(EncodeVerb(Verb(kind)), "");
  }
  // The length is given because a string built from a plain literal ends at its first zero byte.
  // Here 11 characters and the zero make 12. The hour has no leading zero, the minutes have two
  // digits.
  EXPECT_EQ(EncodeVerb(PauseUntil(7, 5)), std::string("/pause 7:05\0", 12));
  // The blank in the name calls for quotes: 13 characters up to the name, 11 for the name, 2
  // quotes and the zero byte make 27.
  EXPECT_EQ(EncodeVerb(PauseWhileProgram("my tool.exe")),
            std::string("/pause-while \"my tool.exe\"\0", 27));
}

TEST(VerbPayload, AnythingButACanonicalTextIsRefused) {
  const std::string lock("/lock\0", 6);
  struct Case {
    const char* name;
    // As wide as the dwData field of a COPYDATASTRUCT, where a sender puts its tag.
    std::uintptr_t tag;
    std::string payload;
  };
  // Several of these texts would be good on the command line, such as "/LOCK" or "/pause 025", yet
  // are refused here: one verb has exactly one accepted spelling. The lengths count the zero bytes
  // written out, so that the terminator, or a zero inside, really is in the payload. The last
  // payload is kLongestVerbPayload - 6 blanks and 6 more bytes, exactly the longest length
  // allowed, so its leading blanks alone must be enough to refuse it.
  const Case cases[] = {
      {"another tag", kVerbCopyDataTag + 1, lock},
      {"no tag", 0, lock},
      {"empty", kVerbCopyDataTag, ""},
      {"a zero byte alone", kVerbCopyDataTag, std::string(1, '\0')},
      {"no terminator (truncated)", kVerbCopyDataTag, "/lock"},
      {"cut inside", kVerbCopyDataTag, std::string("/pau\0", 5)},
      {"a zero byte inside", kVerbCopyDataTag, std::string("/lock\0/run\0", 11)},
      {"two terminators", kVerbCopyDataTag, std::string("/lock\0\0", 7)},
      {"a control character", kVerbCopyDataTag, std::string("/lock\n\0", 7)},
      {"DEL", kVerbCopyDataTag, std::string("/lock\x7F\0", 7)},
      {"not canonical: case", kVerbCopyDataTag, std::string("/LOCK\0", 6)},
      {"not canonical: blanks", kVerbCopyDataTag, std::string(" /lock\0", 7)},
      {"not canonical: zeros", kVerbCopyDataTag, std::string("/pause 025\0", 11)},
      {"not canonical: hour", kVerbCopyDataTag, std::string("/pause 07:05\0", 13)},
      {"not canonical: quotes", kVerbCopyDataTag, std::string("/pause-while \"a.exe\"\0", 21)},
      {"with quiet", kVerbCopyDataTag, std::string("/quiet /lock\0", 13)},
      {"exit does not travel", kVerbCopyDataTag, std::string("/exit\0", 6)},
      {"usage does not travel", kVerbCopyDataTag, std::string("/?\0", 3)},
      {"the normal start", kVerbCopyDataTag, std::string(" \0", 2)},
      {"a bad length", kVerbCopyDataTag, std::string("/pause 0\0", 9)},
      {"a path", kVerbCopyDataTag, std::string("/pause-while c:\\a.exe\0", 22)},
      {"text in UTF-16", kVerbCopyDataTag, std::string("/\0l\0o\0c\0k\0\0\0", 12)},
      {"oversized", kVerbCopyDataTag,
       "/pause-while " + std::string(kLongestVerbPayload, 'a') + ".exe" + std::string(1, '\0')},
      {"oversized blanks", kVerbCopyDataTag,
       std::string(kLongestVerbPayload - 6, ' ') + std::string("/lock\0", 6)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeVerb(c.tag, c.payload).has_value()) << c.name;
  }
}

// Payloads one small change away from a canonical one (a byte changed, put in, taken out or
// doubled; the end cut or lengthened): most are refused, and every one that is taken is exactly
// the canonical text of the verb it decodes to. Some changes do form another verb ("/pause 25"
// to "/pause 26"), so the case reaches the taking side too.
TEST(VerbPayload, PayloadsNearACanonicalOneAreTakenOnlyWhenCanonical) {
  const std::vector<std::string> canonical = {
      EncodeVerb(Verb(VerbKind::Lock)),
      EncodeVerb(Verb(VerbKind::Run)),
      EncodeVerb(Verb(VerbKind::On)),
      EncodeVerb(Verb(VerbKind::Off)),
      EncodeVerb(Verb(VerbKind::Toggle)),
      EncodeVerb(Verb(VerbKind::Resume)),
      EncodeVerb(Verb(VerbKind::Show)),
      EncodeVerb(PauseFor(1)),
      EncodeVerb(PauseFor(25)),
      EncodeVerb(PauseFor(1440)),
      EncodeVerb(PauseUntil(7, 5)),
      EncodeVerb(PauseUntil(23, 59)),
      EncodeVerb(PauseWhileProcess(1234)),
      EncodeVerb(PauseWhileProcess(4294967295u)),
      EncodeVerb(PauseWhileProgram("a.exe")),
      EncodeVerb(PauseWhileProgram("my tool.exe")),
  };
  // The bytes a change puts in: the payloads' own alphabet, the ones they must not hold, and
  // a byte of UTF-8.
  std::string alphabet = "/:\\\" .0123456789aeklopsuwxEL*?<>|\t\n\x7F\xC3";
  // Added separately, since a zero byte written in the literal would have ended the string there.
  alphabet += '\0';
  // A fixed seed, with the draws reduced by % rather than by a standard distribution, whose
  // results differ between libraries, gives the same payloads on each run and platform, so a
  // failure can be repeated.
  std::mt19937 random(20270104);
  int refused = 0;
  int taken = 0;
  for (const std::string& base : canonical) {
    // If the starting payload were itself refused, the refusals of its changed forms would say
    // nothing.
    ASSERT_TRUE(DecodeVerb(kVerbCopyDataTag, base).has_value()) << base;
    for (int i = 0; i < 2000; ++i) {
      std::string payload = base;
      // One or two changes. Two may cancel out and give back the base, which is then rightly
      // taken.
      const int changes = 1 + static_cast<int>(random() % 2);
      for (int k = 0; k < changes; ++k) {
        // A cut at position 0 can leave the payload empty before the second change, and % by a
        // size of zero is undefined.
        const std::size_t at = payload.empty() ? 0 : random() % payload.size();
        const char byte = alphabet[random() % alphabet.size()];
        switch (random() % 6) {
          case 0:
            if (!payload.empty()) payload[at] = byte;
            break;
          case 1:
            // Position 0 of an empty payload is also its end, where an insertion is valid, so this
            // case needs no check for empty.
            payload.insert(payload.begin() + static_cast<std::ptrdiff_t>(at), byte);
            break;
          case 2:
            if (!payload.empty()) payload.erase(at, 1);
            break;
          case 3:
            if (!payload.empty()) payload.insert(at, 1, payload[at]);
            break;
          case 4:
            // The position lies inside the payload, so this takes off at least the terminator; an
            // empty payload stays empty.
            payload.resize(at);
            break;
          default:
            payload += byte;
            break;
        }
      }
      const std::optional<CommandVerb> verb = DecodeVerb(kVerbCopyDataTag, payload);
      if (!verb) {
        ++refused;
        continue;
      }
      ++taken;
      // Encoding again must give the same bytes, terminator included. A zero put before the 2 of
      // "/pause 25" makes "/pause 025", which a lenient decoder would take as 25 minutes, but that
      // encodes as "/pause 25" and would fail here.
      EXPECT_EQ(EncodeVerb(*verb), payload) << "from " << base.c_str();
      EXPECT_TRUE(IsForwardedVerb(verb->kind)) << payload.c_str();
      EXPECT_FALSE(verb->quiet) << payload.c_str();
    }
  }
  // Without a taken payload the checks in the loop would never have run; without a majority
  // refused, the changes would hardly have tested the refusing side.
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, taken);
}

// --- the answer --------------------------------------------------------------

TEST(VerbAnswer, EveryOutcomeComesBackAndForeignAnswersAreNotUnderstood) {
  // Running up to Last brings in an outcome added before it without a change here, as long as the
  // values stay consecutive from 0.
  for (int code = 0; code <= static_cast<int>(VerbOutcome::Last); ++code) {
    const auto outcome = static_cast<VerbOutcome>(code);
    EXPECT_EQ(OutcomeOfAnswer(VerbAnswer(outcome)), outcome) << code;
    // Zero is what a window commonly returns for a message it does not handle, so a real answer
    // must differ from it.
    EXPECT_NE(VerbAnswer(outcome), 0u);
    // Done is the one outcome with nothing to tell the user; each other one must have a text.
    EXPECT_EQ(OutcomeText(outcome).empty(), outcome == VerbOutcome::Done) << code;
  }
  // Besides plain foreign values, these are near misses: the value just past the last outcome, and
  // the answer for Done with one higher bit set, which a check of the low byte alone would let
  // through.
  for (const std::uintptr_t answer :
       {std::uintptr_t{0}, std::uintptr_t{1}, std::uintptr_t{0x44524D4C},
        VerbAnswer(VerbOutcome::Last) + 1, VerbAnswer(VerbOutcome::Done) | 0x100}) {
    EXPECT_EQ(OutcomeOfAnswer(answer), VerbOutcome::NotUnderstood) << answer;
  }
}

}  // namespace
}  // namespace dormil::command_verbs_test
