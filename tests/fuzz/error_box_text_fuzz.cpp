// The default exception handler's text. The input is an error message:
// - ErrorBoxText adds "." exactly when the message's last byte sorts after
//   "." (as an unsigned code-page byte) and otherwise returns it unchanged;
// - RunHandler, given a handler that raises the conversion error or a
//   registry error with that message, shows exactly one error box with that
//   text and lets nothing out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert.h"
#include "fuzz_check.h"
#include "screensaver.h"
#include "tform1.h"

namespace {

// A window that records the error boxes and refuses everything else.
class ErrorBoxView : public dormil::FormView {
 public:
  std::vector<std::string> boxes;
  int otherCalls = 0;

  std::string GetText(dormil::Control) override { return Other(); }
  void SetText(dormil::Control, const std::string&) override { Other(); }
  void ClearList() override { Other(); }
  void AppendListItem(const std::string&) override { Other(); }
  void InsertListItem(std::size_t, const std::string&) override { Other(); }
  void DeleteListItem(std::size_t) override { Other(); }
  bool IsEditingListItem() override { return !Other().empty(); }
  bool SelectedListItem(std::string*) override { return !Other().empty(); }
  void SetDisableMenuCaption(const std::string&) override { Other(); }
  void SetTrayPicture(int) override { Other(); }
  void RefreshTrayIcon() override { Other(); }
  void SetTrayHint(const std::string&) override { Other(); }
  void ShowTrayNotice(const std::string&) override { Other(); }
  void EnableCommand(dormil::Command, bool) override { Other(); }
  void ShowMainWindow() override { Other(); }
  void HideMainWindow() override { Other(); }
  void Terminate() override { Other(); }
  void ShowMessage(const std::string&) override { Other(); }
  void ShowErrorBox(const std::string& text) override { boxes.push_back(text); }

 private:
  std::string Other() {
    ++otherCalls;
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  const bool fullStop = size > 0 && data[size - 1] > static_cast<std::uint8_t>('.');
  const std::string expected = fullStop ? message + "." : message;
  FUZZ_CHECK(dormil::ErrorBoxText(message) == expected);

  for (int kind = 0; kind < 2; ++kind) {
    ErrorBoxView view;
    dormil::RunHandler(view, [&] {
      if (kind == 0) throw dormil::EConvertError(message);
      throw dormil::ERegistryException(message);
    });
    FUZZ_CHECK(view.boxes.size() == 1);
    FUZZ_CHECK(view.boxes[0] == expected);
    FUZZ_CHECK(view.otherCalls == 0);
  }
  return 0;
}
