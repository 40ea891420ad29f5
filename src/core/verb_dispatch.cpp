/*
 * Turns a command-line verb into a call on TForm1 and folds the commands' different refusal types
 * into one VerbOutcome. DispatchVerb is the guarded entry: it tests Ending first, lets Run choose
 * the command, and turns whatever still escapes as an exception into Failed. ActWithoutWindow
 * takes the same path on a temporary form, so both ways report by the same rules.
 */
#include "verb_dispatch.h"

#include <algorithm>
#include <exception>
#include <string>

#include "error.h"

namespace dormil {
namespace {

VerbOutcome OfSwitch(TForm1::SwitchRefusal refusal) {
  switch (refusal) {
    case TForm1::SwitchRefusal::None:
      return VerbOutcome::Done;
    case TForm1::SwitchRefusal::Policy:
      return VerbOutcome::PolicyActive;
    case TForm1::SwitchRefusal::NotTaken:
      return VerbOutcome::SwitchNotTaken;
  }
  // Reached only by a value outside the enumerators above; without a default label, compilers can
  // warn when a new one is not handled.
  return VerbOutcome::Failed;
}

VerbOutcome OfRun(TForm1::RunRefusal refusal) {
  switch (refusal) {
    case TForm1::RunRefusal::None:
      return VerbOutcome::Done;
    case TForm1::RunRefusal::Policy:
      return VerbOutcome::PolicySecure;
    case TForm1::RunRefusal::NothingToRun:
      return VerbOutcome::NothingToRun;
  }
  return VerbOutcome::Failed;
}

VerbOutcome OfPause(PauseRefusal refusal) {
  switch (refusal) {
    case PauseRefusal::None:
      return VerbOutcome::Done;
    case PauseRefusal::NothingToPause:
      return VerbOutcome::NothingToPause;
    case PauseRefusal::Policy:
      return VerbOutcome::PolicyActive;
    case PauseRefusal::NoSuchProgram:
      return VerbOutcome::NoSuchProgram;
  }
  return VerbOutcome::Failed;
}

// Works on its own copy of the request, since it fills in the process id or the program name while
// the caller's verb stays const.
VerbOutcome Pause(TForm1& form, const Ports& ports, PauseRequest request) {
  // A program name takes precedence: a process id already in the request is overwritten by the
  // resolved one.
  if (request.kind == PauseRequest::Kind::While && !request.program.empty()) {
    const std::optional<std::uint32_t> process = ResolveProgram(ports, request.program);
    if (!process) return VerbOutcome::NoSuchProgram;
    request.processId = *process;
  } else if (request.kind == PauseRequest::Kind::While) {
    // The tip names the program a process id stands for.
    request.program = ports.programs.ExeNameOfProcess(request.processId);
  }
  return OfPause(form.StartPause(request));
}

VerbOutcome Run(TForm1& form, const Ports& ports, const CommandVerb& verb) {
  switch (verb.kind) {
    case VerbKind::Lock:
      // Caught here because DispatchVerb would report Failed for every exception; a message that
      // begins with kCannotLock has to become LockRefused.
      try {
        form.Button3Click();
      } catch (const std::exception& error) {
        // Lock locks where it can: what failed is the lock itself, or
        // (after locking) the password setting.
        return MessageOf(error).rfind(kCannotLock, 0) == 0 ? VerbOutcome::LockRefused
                                                           : VerbOutcome::Failed;
      }
      return VerbOutcome::Done;
    case VerbKind::Run:
      return OfRun(form.RunScreenSaver());
    case VerbKind::On:
      return OfSwitch(form.SwitchScreenSaver(true));
    case VerbKind::Off:
      return OfSwitch(form.SwitchScreenSaver(false));
    case VerbKind::Toggle:
      // No state is named, so the form decides which way to switch.
      return OfSwitch(form.SwitchScreenSaver(std::nullopt));
    case VerbKind::Pause:
      return Pause(form, ports, verb.pause);
    case VerbKind::Resume:
      form.ResumeClick();
      return VerbOutcome::Done;
    case VerbKind::Show:
      form.Open1Click();
      return VerbOutcome::Done;
    case VerbKind::Start:
    case VerbKind::Exit:
    case VerbKind::Usage:
      break;
  }
  return VerbOutcome::NotAccepted;
}

}  // namespace

std::optional<std::uint32_t> ResolveProgram(const Ports& ports, const std::string& program) {
  std::uint32_t ourSession = 0;
  if (!ports.session.ProcessIdToSessionId(ports.session.GetCurrentProcessId(), &ourSession)) {
    return std::nullopt;
  }
  std::optional<std::uint32_t> lowest;
  for (const std::uint32_t process : ports.programs.FindProcessesByExeName(program)) {
    std::uint32_t session = 0;
    // A process whose session cannot be read, for instance because it has just ended, is skipped
    // and does not stop the search.
    if (!ports.session.ProcessIdToSessionId(process, &session) || session != ourSession) continue;
    // With ids 812, 440 and 96, where 96 is in another session, lowest goes from 812 to 440 and
    // stays there.
    if (!lowest || process < *lowest) lowest = process;
  }
  return lowest;
}

VerbOutcome DispatchVerb(TForm1& form, const Ports& ports, const CommandVerb& verb) {
  // The program's end has begun: a verb now would undo what the end did.
  if (form.Ending()) return VerbOutcome::NotAccepted;
  try {
    return Run(form, ports, verb);
  } catch (...) {
    return VerbOutcome::Failed;
  }
}

VerbOutcome ActWithoutWindow(const Ports& ports, const CommandVerb& verb) {
  // Declared before the form that uses it, so it is destroyed after the form.
  HeadlessView view;
  TForm1 form(ports, view);
  return DispatchVerb(form, ports, verb);
}

}  // namespace dormil
