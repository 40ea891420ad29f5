/*
 * Narrows a list of windows down to those a pause can be tied to, puts them in a stable order, and
 * turns the one picked into a pause request.
 */
#include "pause_dialog_rules.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace dormil {
namespace {

// Bytes of multi-byte UTF-8 characters lie above 'Z', so they pass through unchanged.
std::string FoldAscii(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::vector<ProgramWindow> WindowsToOffer(std::vector<ProgramWindow> windows,
                                          std::uint32_t ownProcessId) {
  std::erase_if(windows, [ownProcessId](const ProgramWindow& window) {
    return window.processId == ownProcessId || window.title.empty() || window.program.empty();
  });
  // The exact spelling comes last so that the key covers every field. Equal windows then end up
  // side by side, which std::unique needs because it drops only adjacent repeats.
  const auto key = [](const ProgramWindow& window) {
    return std::make_tuple(FoldAscii(window.program), window.title, window.processId,
                           window.program);
  };
  std::sort(windows.begin(), windows.end(),
            [&key](const ProgramWindow& a, const ProgramWindow& b) { return key(a) < key(b); });
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

PauseRequest PauseWhile(const ProgramWindow& window) {
  PauseRequest request;
  request.kind = PauseRequest::Kind::While;
  request.processId = window.processId;
  request.program = window.program;
  return request;
}

}  // namespace dormil
