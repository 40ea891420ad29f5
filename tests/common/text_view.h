// A FormView for the tests of the main form's logic that keeps the controls'
// texts and the tray tip, and ignores the rest; a test's own view overrides
// what it looks at.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "tform1.h"

namespace dormil {

class TextView : public FormView {
 public:
  std::map<Control, std::string> texts{{Control::StaticText1, "N/A"},
                                       {Control::StaticText2, kStateOn},
                                       {Control::Edit1, "1"},
                                       {Control::Label7, "n/a"},
                                       {Control::PolicyNote, ""}};
  std::string hint;

  std::string GetText(Control control) override { return texts.at(control); }
  void SetText(Control control, const std::string& text) override { texts[control] = text; }
  void ClearList() override {}
  void AppendListItem(const std::string&) override {}
  void InsertListItem(std::size_t, const std::string&) override {}
  void DeleteListItem(std::size_t) override {}
  bool IsEditingListItem() override { return false; }
  bool SelectedListItem(std::string*) override { return false; }
  void SetDisableMenuCaption(const std::string&) override {}
  void SetTrayPicture(int) override {}
  void RefreshTrayIcon() override {}
  void SetTrayHint(const std::string& text) override { hint = text; }
  void ShowTrayNotice(const std::string&) override {}
  void EnableCommand(Command, bool) override {}
  void ShowMainWindow() override {}
  void HideMainWindow() override {}
  void Terminate() override {}
  void ShowMessage(const std::string&) override {}
  void ShowErrorBox(const std::string&) override {}
};

}  // namespace dormil
