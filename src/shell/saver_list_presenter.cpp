#include "saver_list_presenter.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "control_ids.h"
#include "discovery.h"
#include "test_hooks.h"

namespace dormil::shell {

namespace {

// How the end waits for walks to stop before it ends regardless.
constexpr std::chrono::milliseconds kWalkEndWait{200};

// Posted to the main window once the list has taken an in-place edit.
constexpr UINT kMsgListEditEnded = WM_APP + 21;

// The most paths one result of a walk brings to the window. Each item put
// into the list is a message to it, and under Wine every message to a window
// costs a few hundred microseconds, more on a busy machine: a batch of 64
// held the window thread for 60 to 110 ms at start-up, half of it asking the
// list for its count before each insert, which it no longer does. 64 keeps
// the number of results (and of repaints) of a whole walk as it was.
constexpr std::size_t kWalkBatchPaths = 64;
// The walk's own thread reads the first directories alone (about 80 ms on a
// tree of Windows' size), and its readers join after them: a walk started as
// the window opens leaves the window's first paint a core.
constexpr std::size_t kWalkReadersAfter = 256;

}  // namespace

SaverListPresenter::SaverListPresenter(FileSystem& files, Programs& programs, TForm1& logic,
                                       FormView& view, HWND form, HWND list)
    : logic_(logic), form_(form), list_(list) {
  walkPoster_ = std::make_unique<WalkResultPoster>(form_);
  walks_ = std::make_unique<BackgroundWalk>(files, *walkPoster_,
                                            WalkOptions{.threads = DefaultWalkThreads(),
                                                        .batchSize = kWalkBatchPaths,
                                                        .readersAfter = kWalkReadersAfter});
  listCommands_ = std::make_unique<SaverListCommands>(files, programs, view, form_, list_,
                                                      [this] { return logic_.ListNote(); });
}

void SaverListPresenter::ApplyTextColor(HWND list) {
  SendMessageA(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_MENUTEXT)));
}

// FormView ---------------------------------------------------------------

void SaverListPresenter::Clear() {
  BeforeChange();
  SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
}

void SaverListPresenter::Append(const std::string& caption) {
  BeforeChange();
  std::string text = caption;
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  // Past the last item: the list puts it at the end (no message to ask the
  // count first).
  item.iItem = INT_MAX;
  item.pszText = text.data();
  SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void SaverListPresenter::Insert(std::size_t index, const std::string& caption) {
  BeforeChange();
  std::string text = caption;
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(index);
  item.pszText = text.data();
  SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void SaverListPresenter::Delete(std::size_t index) {
  BeforeChange();
  SendMessageA(list_, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

bool SaverListPresenter::IsEditing() { return SendMessageA(list_, LVM_GETEDITCONTROL, 0, 0) != 0; }

bool SaverListPresenter::Selected(std::string* caption) {
  const auto index = SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (index < 0) return false;
  std::string buffer(260, '\0');
  for (;;) {
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const auto copied = SendMessageA(list_, LVM_GETITEMTEXTA, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(&item));
    if (copied < static_cast<LRESULT>(buffer.size()) - 1) {
      buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
      break;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
  if (caption != nullptr) *caption = buffer;
  return true;
}

// Walks ------------------------------------------------------------------

void SaverListPresenter::StartWalk(const std::string& pattern, std::uint64_t generation) {
  walks_->StartWalk(pattern, generation);
}

void SaverListPresenter::CancelWalk() { walks_->CancelWalk(); }

std::size_t SaverListPresenter::WalkThreads() { return walks_->WalkThreads(); }

bool SaverListPresenter::EndWalks() {
  // A walk blocked in a read (a cold disk, a network path that does not
  // answer) does not keep the program: the owner ends without waiting for it.
  DORMIL_HOOK_WALK_CANCEL_BEGIN();
  walks_->CancelWalk();
  const bool ended = walks_->WaitForWalks(kWalkEndWait);
  DORMIL_HOOK_WALK_CANCEL_END();
  return ended;
}

void SaverListPresenter::DiscardQueuedResults() { walkPoster_->Discard(); }

// A list that redraws brings its scroll range up to date and repaints at every
// item that goes in or out (while it is shown, scrolling the items after it).
// Held, it does that once per result.
void SaverListPresenter::BeforeChange() {
  if (!applying_ || redrawHeld_) return;
  SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
  redrawHeld_ = true;
}

SaverListPresenter::RedrawHold::RedrawHold(SaverListPresenter& owner) : owner_(owner) {
  owner_.applying_ = true;
}

SaverListPresenter::RedrawHold::~RedrawHold() {
  owner_.applying_ = false;
  if (!owner_.redrawHeld_) return;
  owner_.redrawHeld_ = false;
  SendMessageA(owner_.list_, WM_SETREDRAW, TRUE, 0);
  // With an in-place edit open, its box is repainted too.
  RedrawWindow(owner_.list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void SaverListPresenter::OnWalkResult(WalkResult& result) {
  const RedrawHold hold(*this);
  if (!result.done) {
    logic_.OnScreenSaverBatch(result.generation, std::move(result.paths));
    return;
  }
  logic_.OnScreenSaverWalkDone(result.generation, result.complete, result.skipped);
  if (logic_.ListIsComplete()) {
    DORMIL_HOOK_LIST_COMPLETE(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
  }
}

// Messages ---------------------------------------------------------------

bool SaverListPresenter::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  switch (message) {
    case WM_CONTEXTMENU:
      if (!listCommands_->OnContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return false;
      *answer = 0;
      return true;
    case WM_NOTIFY:
      return OnNotify(lParam, answer);
    case kMsgWalkResult:
      // A wake-up: the oldest queued result, if there is one (a message of
      // this number from outside finds none, or one that was due anyway).
      if (std::optional<WalkResult> result = walkPoster_->Take()) OnWalkResult(*result);
      *answer = 0;
      return true;
    case kMsgListEditEnded: {
      // A result that waited for the edit is applied now.
      const RedrawHold hold(*this);
      logic_.OnListEditEnded();
      *answer = 0;
      return true;
    }
    default:
      return false;
  }
}

bool SaverListPresenter::OnNotify(LPARAM notification, LRESULT* answer) {
  if (listCommands_->OnNotify(notification)) {
    *answer = 0;
    return true;
  }
  const auto* header = reinterpret_cast<const NMHDR*>(notification);
  if (header->idFrom != static_cast<UINT_PTR>(ids::kListView1)) return false;
  // An in-place edit of a caption is kept (the list is not read-only). Once
  // the list has taken it, a result that waited for it is shown.
  if (header->code == LVN_ENDLABELEDITA) {
    PostMessageA(form_, kMsgListEditEnded, 0, 0);
    *answer = reinterpret_cast<const NMLVDISPINFOA*>(notification)->item.pszText != nullptr;
    return true;
  }
  if (header->code == LVN_ENDLABELEDITW) {
    PostMessageA(form_, kMsgListEditEnded, 0, 0);
    *answer = reinterpret_cast<const NMLVDISPINFOW*>(notification)->item.pszText != nullptr;
    return true;
  }
  return false;
}

bool SaverListPresenter::OnKeyDown(const MSG& msg) {
  if (msg.wParam != VK_F2 || msg.hwnd != list_) return false;
  // F2 edits the selected caption in place, as in Explorer.
  const auto item = SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (item >= 0) SendMessageA(list_, LVM_EDITLABELA, static_cast<WPARAM>(item), 0);
  return true;
}

}  // namespace dormil::shell
