// What a verb of the command line does: the running copy's TForm1 runs its
// own commands for it, as the tray menu's items do, and answers what came of
// it instead of showing a message (the start that sent the verb shows it).
// Where no copy runs, the verbs that need none (/lock, /run, /on, /off,
// /toggle) run the same way in the starting process, on a TForm1 without a
// window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "command_verbs.h"
#include "port.h"
#include "tform1.h"

namespace dormil {

// Runs the verb on `form` and tells what came of it. Never shows a message
// and never raises: a refusal is an outcome, an error from a command is
// VerbOutcome::Failed (LockRefused when Windows did not lock). Nothing is
// written over a value the organisation sets. Once the program's end has
// begun (TForm1::Ending) every verb is NotAccepted and changes nothing. /pause-while with a
// program's name waits for the process ResolveProgram gives; with a process id, the pause names
// that process's program (Programs::ExeNameOfProcess).
VerbOutcome DispatchVerb(TForm1& form, const Ports& ports, const CommandVerb& verb);

// The process /pause-while waits for when given a program's file name: of
// the running processes of that name in this session (Programs'
// FindProcessesByExeName, Session's ProcessIdToSessionId), the one with the
// lowest id, whatever order Windows lists them in. Nothing when none runs.
std::optional<std::uint32_t> ResolveProgram(const Ports& ports, const std::string& program);

// A FormView with no window: it keeps the texts set and shows nothing.
class HeadlessView : public FormView {
 public:
  std::string GetText(Control control) override { return texts_[control]; }
  void SetText(Control control, const std::string& text) override { texts_[control] = text; }
  void ClearList() override {}
  void AppendListItem(const std::string&) override {}
  void InsertListItem(std::size_t, const std::string&) override {}
  void DeleteListItem(std::size_t) override {}
  bool IsEditingListItem() override { return false; }
  bool SelectedListItem(std::string*) override { return false; }
  void SetDisableMenuCaption(const std::string&) override {}
  void SetTrayPicture(int) override {}
  void RefreshTrayIcon() override {}
  void SetTrayHint(const std::string&) override {}
  void EnableCommand(Command, bool) override {}
  void ShowMainWindow() override {}
  void HideMainWindow() override {}
  void Terminate() override {}
  void ShowMessage(const std::string& text) override { shown_ = text; }
  void ShowErrorBox(const std::string& text) override { shown_ = text; }
  void ShowTrayNotice(const std::string& text) override { shown_ = text; }
  // The last message a command would have shown ("" for none).
  const std::string& Shown() const { return shown_; }

 private:
  std::map<Control, std::string> texts_;
  std::string shown_;
};

// A verb with no copy running: runs it on a TForm1 of this process with a
// HeadlessView (no window, no tray icon, no timers).
VerbOutcome ActWithoutWindow(const Ports& ports, const CommandVerb& verb);

}  // namespace dormil
