// The command line's verbs ("dormil.exe /lock", "/pause 25", ...): what the
// text after the program's name asks for, the canonical text a verb travels
// in to the running copy (WM_COPYDATA), and the answers that copy gives.
//
// The command line (WinMain's lpCmdLine: bytes of the ANSI code page, UTF-8
// under the program's manifest) is cut into words at blanks (space, tab); a
// word in double quotes keeps its blanks ("/pause-while "my tool.exe""), and
// a quote anywhere else is an error. Verbs are taken whatever their case.
// Blanks alone are the normal start. "/quiet" may stand once, before the verb
// or after the verb and its argument. Everything else is an error that names
// the word it is about.
//
// /pause-while takes a process id (digits only: 1 to 4294967295) or a
// program's file name: a plain name ending in ".exe" (any case), at most 259
// bytes, with no path ("\", "/", ":"), none of * ? " < > | and no control
// character; it is compared with the file names of running programs, letters
// A to Z without case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screensaver_pause.h"

namespace dormil {

enum class VerbKind : std::uint8_t {
  Start,   // no verb: the normal start
  Lock,    // /lock
  Run,     // /run
  On,      // /on
  Off,     // /off
  Toggle,  // /toggle
  Pause,   // /pause <minutes or time of day>, /pause-while <process>
  Resume,  // /resume
  Show,    // /show
  Exit,    // /exit
  Usage,   // /?
};

struct CommandVerb {
  VerbKind kind = VerbKind::Start;
  PauseRequest pause;  // for Pause only
  bool quiet = false;  // /quiet: no message box
  bool operator==(const CommandVerb&) const = default;
};

// A command line that is no verb: the message names the word at fault.
struct CommandLineError {
  std::string argument;  // the word at fault (the verb when its argument is missing)
  std::string message;   // the whole sentence for the message box
};

struct ParsedCommandLine {
  std::optional<CommandVerb> verb;  // set when the command line is valid
  CommandLineError error;           // otherwise
  // Whether /quiet was among the words, also when the line is invalid: a
  // script that asked for silence gets none of the error boxes either.
  bool quiet = false;
};

ParsedCommandLine ParseCommandLine(std::string_view arguments);

// The longest program file name /pause-while takes, in bytes.
inline constexpr std::size_t kLongestProgramName = 259;
// Whether a program file name follows the rule above.
bool IsProgramFileName(std::string_view name);

// The usage box's text (/?): every verb and the exit statuses.
std::string UsageText();

// --- the verb on its way to the running copy --------------------------------

// WM_COPYDATA's dwData for a verb: "DRMV".
inline constexpr std::uintptr_t kVerbCopyDataTag = 0x44524D56u;
// The most bytes a verb's payload holds, terminating zero included.
inline constexpr std::size_t kLongestVerbPayload = 512;

// Whether the running copy takes the verb from another start (the others act
// in the starting process or have messages of their own).
bool IsForwardedVerb(VerbKind kind);

// The verb's canonical text, followed by one zero byte: "/lock", "/pause 25",
// "/pause 7:05", "/pause-while 1234", "/pause-while \"my tool.exe\"". /quiet
// never travels. Empty for a verb that is not forwarded.
std::string EncodeVerb(const CommandVerb& verb);

// The verb a payload carries, or nothing: the tag must be ours, the payload
// at most kLongestVerbPayload bytes, end in its only zero byte, hold no other
// control character, parse as a forwarded verb and be that verb's canonical
// text exactly.
std::optional<CommandVerb> DecodeVerb(std::uintptr_t tag, std::string_view payload);

// --- the running copy's answer ----------------------------------------------

// What became of a verb. Done is the only success.
enum class VerbOutcome : std::uint8_t {
  Done = 0,
  NotAccepted,      // the payload or its sender was refused
  PolicyActive,     // the organisation sets whether the screensaver is on
  PolicySecure,     // the organisation has the screensaver ask for the password
  NothingToRun,     // no screensaver can start
  NothingToPause,   // the screensaver is off and no pause runs
  NoSuchProgram,    // no process of that id or name runs
  SwitchNotTaken,   // Windows did not take the switch (locked, asleep)
  LockRefused,      // Windows did not lock the computer
  Failed,           // the command raised an error
  CannotStartCopy,  // no copy ran, and none could be started
  NotUnderstood,    // the window answered, but not with a verb's answer
  Last = NotUnderstood,
  // Never in an answer: the copy did not answer in time.
  NoAnswer,
};

// The WM_COPYDATA answer (LRESULT) for an outcome: a tag of ours with the
// outcome in the low byte; and the outcome an answer carries (NotUnderstood
// for an answer without our tag or with an unknown outcome).
std::uintptr_t VerbAnswer(VerbOutcome outcome);
VerbOutcome OutcomeOfAnswer(std::uintptr_t answer);

// The sentence the sending start shows for a refusal (empty for Done).
std::string OutcomeText(VerbOutcome outcome);

// The exit status of "dormil.exe <verb>".
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusRefused = 1;
inline constexpr int kStatusNoAnswer = 2;

}  // namespace dormil
