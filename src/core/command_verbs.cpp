/*
 * Turns a command line into a verb, the verb into the one text that travels to the running copy,
 * and the copy's outcome into a number and a sentence. No function keeps state between calls.
 * ParseCommandLine cuts the line into words, takes "/quiet" out and looks the first remaining word
 * up in kVerbNames. DecodeVerb sends a received payload through that same parser and then through
 * EncodeVerb, so parser and encoder must agree on every spelling. VerbAnswer and OutcomeOfAnswer
 * are a pair in the same way.
 */
#include "command_verbs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tform1.h"

namespace dormil {
namespace {

// The low byte must stay zero, because the outcome is put there with a bitwise or: PolicyActive
// (2) travels as 0x44525602.
constexpr std::uintptr_t kVerbAnswerTag = 0x44525600u;  // "DRV" and the outcome

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Folds A to Z only, whatever the locale; the bytes of a UTF-8 letter beyond ASCII pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  // The sizes are compared first: for a shorter text the subtraction would wrap and substr would
  // throw.
  return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

std::string Quoted(std::string_view word) {
  std::string quoted;
  quoted.reserve(word.size() + 2);
  quoted += '"';
  quoted.append(word.data(), word.size());
  quoted += '"';
  return quoted;
}

// Leaves verb unset, which is how callers tell an error from a valid line.
ParsedCommandLine Failure(std::string argument, std::string message, bool quiet) {
  ParsedCommandLine result;
  result.error = CommandLineError{std::move(argument), std::move(message)};
  result.quiet = quiet;
  return result;
}

// Starts with a blank because it follows a finished sentence. As a plain pointer it cannot be
// added to a literal, hence the std::string around it in some messages.
constexpr const char* kSeeUsage = " See \"dormil.exe /?\".";

// The words of a command line, or the error that stops the cutting.
struct Words {
  // Keeps the words cut before an error, so that "/quiet" is still found in a line such as: /quiet
  // /pause "25
  std::vector<std::string> words;
  std::optional<CommandLineError> error;
};

// Each turn of the loop starts at a blank or at the first byte of a word, and either moves i
// forward or returns.
Words CutIntoWords(std::string_view line) {
  Words result;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        // Without a closing quote nothing tells where the word ends, so the whole rest of the line
        // is named as the word at fault.
        const std::string rest(line.substr(i));
        result.error = CommandLineError{rest, "A quote is not closed: " + rest + "."};
        return result;
      }
      // A closing quote must be followed by a blank or the end of the line. For "my tool".exe the
      // error names everything from the opening quote to the next blank.
      if (close + 1 < line.size() && !IsBlank(line[close + 1])) {
        std::size_t end = close + 1;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        const std::string word(line.substr(i, end - i));
        result.error =
            CommandLineError{word, "A quote stands inside a word: " + Quoted(word) + "."};
        return result;
      }
      // The quotes are dropped here, so a quoted verb is taken like a bare one. A pair with
      // nothing between gives an empty word, which still counts: alone on the line it is an
      // unknown command, not the normal start.
      result.words.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view word = line.substr(i, end - i);
    if (word.find('"') != std::string_view::npos) {
      result.error = CommandLineError{std::string(word),
                                      "A quote stands inside a word: " + Quoted(word) + "."};
      return result;
    }
    result.words.emplace_back(word);
    i = end;
  }
  return result;
}

// Decides how many words a verb takes and which check its second word gets.
enum class Argument { None, Length, Process };

struct VerbName {
  const char* name;
  VerbKind kind;
  Argument argument;
};

// The spellings here are also the ones sent to the running copy, so changing one changes what both
// ends must understand. Pause has two rows and Start has none.
constexpr VerbName kVerbNames[] = {
    {"/lock", VerbKind::Lock, Argument::None},
    {"/run", VerbKind::Run, Argument::None},
    {"/on", VerbKind::On, Argument::None},
    {"/off", VerbKind::Off, Argument::None},
    {"/toggle", VerbKind::Toggle, Argument::None},
    {"/pause", VerbKind::Pause, Argument::Length},
    {"/pause-while", VerbKind::Pause, Argument::Process},
    {"/resume", VerbKind::Resume, Argument::None},
    {"/show", VerbKind::Show, Argument::None},
    {"/exit", VerbKind::Exit, Argument::None},
    {"/?", VerbKind::Usage, Argument::None},
};

constexpr const char* kQuiet = "/quiet";

const char* CanonicalName(VerbKind kind, const PauseRequest& pause) {
  // Pause is settled before the search by kind, which would stop at the first Pause row and give
  // "/pause" for a pause that waits on a process.
  if (kind == VerbKind::Pause) {
    return pause.kind == PauseRequest::Kind::While ? "/pause-while" : "/pause";
  }
  for (const VerbName& verb : kVerbNames) {
    if (verb.kind == kind) return verb.name;
  }
  return "";
}

// All digits: a process id, 1 to 4294967295.
std::optional<std::uint32_t> ProcessId(std::string_view word) {
  // The word must hold digits only (see AllDigits). The limit is tested after each digit, so value
  // never exceeds 42949672959 and cannot overflow 64 bits, however long the word. Leading zeros
  // are accepted.
  std::uint64_t value = 0;
  for (const char c : word) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool AllDigits(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsProgramFileName(std::string_view name) {
  constexpr std::string_view kExe = ".exe";
  // The first test refuses a bare ".exe", which has no name before the ending.
  if (name.size() <= kExe.size() || name.size() > kLongestProgramName) return false;
  if (!EndsWithNoCase(name, kExe)) return false;
  for (const char c : name) {
    // Where char is signed, bytes above 0x7F are negative and would look like control characters;
    // the cast lets UTF-8 names through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  // Windows drops blanks before a name and blanks and dots after it: such a
  // name names another file.
  return !IsBlank(name.front());
}

ParsedCommandLine ParseCommandLine(std::string_view arguments) {
  Words cut = CutIntoWords(arguments);
  bool quiet = false;
  std::size_t quietCount = 0;
  // Counted before the cutting error is looked at, so that an invalid line still reports whether
  // silence was asked for.
  for (const std::string& word : cut.words) {
    if (EqualsNoCase(word, kQuiet)) ++quietCount;
  }
  quiet = quietCount > 0;
  if (cut.error) return Failure(cut.error->argument, cut.error->message, quiet);
  std::vector<std::string>& words = cut.words;
  if (quietCount > 1) {
    return Failure(kQuiet, "\"/quiet\" stands more than once." + std::string(kSeeUsage), quiet);
  }
  if (quietCount == 1) {
    // With a count of one, words is not empty, so front and back exist. In "/pause /quiet 25" the
    // word is at neither end and the line is refused.
    if (EqualsNoCase(words.front(), kQuiet)) {
      words.erase(words.begin());
    } else if (EqualsNoCase(words.back(), kQuiet)) {
      words.pop_back();
    } else {
      return Failure(
          kQuiet,
          "\"/quiet\" stands before or after the command, not inside it." + std::string(kSeeUsage),
          quiet);
    }
    if (words.empty()) {
      return Failure(kQuiet, "\"/quiet\" needs a command beside it." + std::string(kSeeUsage),
                     quiet);
    }
  }
  ParsedCommandLine result;
  result.quiet = quiet;
  // Only a line without any word gets here, since "/quiet" alone was refused above. A default
  // CommandVerb is the normal start.
  if (words.empty()) {
    result.verb = CommandVerb{};
    return result;
  }
  const std::string& name = words.front();
  const VerbName* found = nullptr;
  for (const VerbName& verb : kVerbNames) {
    if (EqualsNoCase(name, verb.name)) found = &verb;
  }
  if (found == nullptr) {
    return Failure(name, "Unknown command: " + Quoted(name) + "." + kSeeUsage, quiet);
  }
  // Counts the verb itself, so words[wanted] is the first word too many: "now" in "/lock now", "5"
  // in "/pause 25 5". A missing argument is caught further down, where the message can say what is
  // needed.
  const std::size_t wanted = found->argument == Argument::None ? 1 : 2;
  if (words.size() > wanted) {
    return Failure(words[wanted],
                   "Too many arguments: " + Quoted(words[wanted]) + " after " +
                       Quoted(found->name) + "." + kSeeUsage,
                   quiet);
  }
  CommandVerb verb;
  verb.kind = found->kind;
  verb.quiet = quiet;
  if (found->argument == Argument::Length) {
    if (words.size() < 2) {
      return Failure(found->name,
                     "\"/pause\" needs a length: minutes (1 to 1440) or a time of day such as "
                     "17:30.",
                     quiet);
    }
    const std::optional<PauseRequest> length = ParsePauseLength(words[1]);
    if (!length) {
      return Failure(words[1],
                     "Not a length of a pause: " + Quoted(words[1]) +
                         ". Give minutes (1 to 1440) or a time of day such as 17:30.",
                     quiet);
    }
    verb.pause = *length;
  } else if (found->argument == Argument::Process) {
    if (words.size() < 2) {
      return Failure(found->name,
                     "\"/pause-while\" needs a process id or a program's file name such as "
                     "notepad.exe.",
                     quiet);
    }
    const std::string& target = words[1];
    verb.pause.kind = PauseRequest::Kind::While;
    // Digits always mean a process id: "0" is refused as an id and never tried as a name, while
    // "1234.exe" is a name. Just one of processId and program is set; EncodeVerb tells them apart
    // by whether program is empty.
    if (AllDigits(target)) {
      const std::optional<std::uint32_t> id = ProcessId(target);
      if (!id) {
        return Failure(target, "Not a process id: " + Quoted(target) + " (1 to 4294967295).",
                       quiet);
      }
      verb.pause.processId = *id;
    } else if (IsProgramFileName(target)) {
      verb.pause.program = target;
    } else {
      return Failure(target,
                     "Not a program's file name: " + Quoted(target) +
                         ". Give a name such as notepad.exe, without a folder.",
                     quiet);
    }
  }
  result.verb = verb;
  return result;
}

// Written by hand, not built from kVerbNames: a new verb needs a line here as well as a row there.
// The last line must match the kStatus constants.
std::string UsageText() {
  // Short lines: the message box wraps long ones, and has no tab stops.
  return "dormil.exe <command> [/quiet]\n"
         "\n"
         "/lock  -  lock the computer, as a click on the icon does\n"
         "/run  -  start the screensaver\n"
         "/on, /off, /toggle  -  switch the screensaver\n"
         "/pause 25  -  pause it for 25 minutes (1 to 1440)\n"
         "/pause 17:30  -  pause it until 17:30\n"
         "/pause-while 1234  -  pause it until process 1234 ends\n"
         "/pause-while notepad.exe  -  until that program ends\n"
         "/resume  -  end a pause\n"
         "/show  -  open Dormil's window\n"
         "/exit  -  end the running Dormil\n"
         "/?  -  show this\n"
         "\n"
         "/quiet, before or after the command: no message box.\n"
         "Exit status: 0 done, 1 refused, 2 no answer.";
}

bool IsForwardedVerb(VerbKind kind) {
  // There is no default label, so a compiler can warn when a new kind has no case.
  switch (kind) {
    case VerbKind::Lock:
    case VerbKind::Run:
    case VerbKind::On:
    case VerbKind::Off:
    case VerbKind::Toggle:
    case VerbKind::Pause:
    case VerbKind::Resume:
    case VerbKind::Show:
      return true;
    case VerbKind::Start:
    case VerbKind::Exit:
    case VerbKind::Usage:
      return false;
  }
  return false;
}

std::string EncodeVerb(const CommandVerb& verb) {
  if (!IsForwardedVerb(verb.kind)) return {};
  std::string text = CanonicalName(verb.kind, verb.pause);
  if (verb.kind == VerbKind::Pause) {
    const PauseRequest& pause = verb.pause;
    text += ' ';
    switch (pause.kind) {
      case PauseRequest::Kind::For:
        text += std::to_string(pause.minutes);
        break;
      case PauseRequest::Kind::Until: {
        // Minutes below ten get a leading zero, hours do not: 425 is 7 hours and 5 minutes,
        // written "7:05".
        const std::uint32_t minutes = pause.minuteOfDay % 60;
        text += std::to_string(pause.minuteOfDay / 60) + (minutes < 10 ? ":0" : ":") +
                std::to_string(minutes);
        break;
      }
      case PauseRequest::Kind::While:
        if (pause.program.empty()) {
          text += std::to_string(pause.processId);
        } else if (pause.program.find_first_of(" \t") != std::string::npos) {
          // Unquoted, "my tool.exe" would be cut into two words on arrival and refused as too many
          // arguments.
          text += Quoted(pause.program);
        } else {
          text += pause.program;
        }
        break;
    }
  }
  // Appended as a char, because a "\0" literal would add nothing. The zero counts in the size:
  // "/lock" becomes 6 bytes.
  text += '\0';
  return text;
}

std::optional<CommandVerb> DecodeVerb(std::uintptr_t tag, std::string_view payload) {
  if (tag != kVerbCopyDataTag) return std::nullopt;
  // The empty case must be ruled out before back() is called, which is undefined on an empty view.
  if (payload.empty() || payload.size() > kLongestVerbPayload) return std::nullopt;
  if (payload.back() != '\0') return std::nullopt;
  const std::string_view text = payload.substr(0, payload.size() - 1);
  // Runs on the text without its last byte, so a second zero is refused here, and so is a tab,
  // which the parser alone would take as a blank.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  // Parsing is more lenient than this function: "/LOCK", "/lock /quiet" and "/pause-while 0012"
  // all parse, but encode again as "/lock", "/lock" and "/pause-while 12", so the comparison below
  // turns them away.
  const ParsedCommandLine parsed = ParseCommandLine(text);
  if (!parsed.verb || !IsForwardedVerb(parsed.verb->kind)) return std::nullopt;
  // Only the canonical text: one spelling per verb.
  if (EncodeVerb(*parsed.verb) != payload) return std::nullopt;
  return parsed.verb;
}

std::uintptr_t VerbAnswer(VerbOutcome outcome) {
  return kVerbAnswerTag | static_cast<std::uintptr_t>(outcome);
}

VerbOutcome OutcomeOfAnswer(std::uintptr_t answer) {
  // Everything above the low byte must equal the tag, so an answer of 0, which carries no tag, is
  // not mistaken for Done.
  if ((answer & ~static_cast<std::uintptr_t>(0xFF)) != kVerbAnswerTag) {
    return VerbOutcome::NotUnderstood;
  }
  const auto code = static_cast<std::uint8_t>(answer & 0xFF);
  // Last equals NotUnderstood (11). NoAnswer comes after it as 12, so an answer carrying 12 reads
  // as NotUnderstood and never as a timeout.
  if (code > static_cast<std::uint8_t>(VerbOutcome::Last)) return VerbOutcome::NotUnderstood;
  return static_cast<VerbOutcome>(code);
}

std::string OutcomeText(VerbOutcome outcome) {
  // Last has no case of its own: it shares its value with NotUnderstood, and a duplicate case
  // would not compile.
  switch (outcome) {
    case VerbOutcome::Done:
      return {};
    case VerbOutcome::NotAccepted:
      return "The running Dormil did not accept the command.";
    case VerbOutcome::PolicyActive:
      return kPolicySetsActive;
    case VerbOutcome::PolicySecure:
      return kPolicySetsSecure;
    case VerbOutcome::NothingToRun:
      return kNoScreenSaverToRun;
    case VerbOutcome::NothingToPause:
      return PauseRefusalText(PauseRefusal::NothingToPause);
    case VerbOutcome::NoSuchProgram:
      return PauseRefusalText(PauseRefusal::NoSuchProgram);
    case VerbOutcome::SwitchNotTaken:
      return "Windows did not switch the screensaver now (the computer may be locked or asleep).";
    case VerbOutcome::LockRefused: {
      // Appended in place: GCC 12 at -O2 warns (-Warray-bounds) on the
      // temporary of `std::string(...) + "."`.
      std::string text = kCannotLock;
      text += '.';
      return text;
    }
    case VerbOutcome::Failed:
      return "Dormil could not carry out the command.";
    case VerbOutcome::CannotStartCopy:
      return "Dormil could not be started.";
    case VerbOutcome::NotUnderstood:
      return "The running Dormil did not understand the command. Is it an older version?";
    case VerbOutcome::NoAnswer:
      return "The running Dormil did not answer in time.";
  }
  return {};
}

}  // namespace dormil
