// The list side of the main window: ListView1, the screensavers found under
// the Windows directory. It runs the walks that fill it (in the background,
// their results queued for the window, which a kMsgWalkResult message wakes), shows what the core's
// TForm1 tells it (the list half of FormView), lets the user edit a caption in
// place, and carries the list's commands (SaverListCommands).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "background_walk.h"
#include "port.h"
#include "saver_list_commands.h"
#include "tform1.h"
#include "walk_result_poster.h"

namespace dormil::shell {

class SaverListPresenter {
 public:
  // `list` is ListView1, created with the window's other controls; `form` is
  // the main window, which receives the list's messages.
  SaverListPresenter(FileSystem& files, Programs& programs, TForm1& logic, FormView& view,
                     HWND form, HWND list);
  SaverListPresenter(const SaverListPresenter&) = delete;
  SaverListPresenter& operator=(const SaverListPresenter&) = delete;

  // The list's text colour, read from the system: at creation, and again
  // when the system's colours change.
  static void ApplyTextColor(HWND list);

  // FormView, the list side.
  void Clear();
  void Append(const std::string& caption);
  void Insert(std::size_t index, const std::string& caption);
  void Delete(std::size_t index);
  bool IsEditing();
  bool Selected(std::string* caption);

  // WalkScheduler's work: the walks run in the background.
  void StartWalk(const std::string& pattern, std::uint64_t generation);
  void CancelWalk();
  // The walk threads that still exist (those that have ended are joined).
  std::size_t WalkThreads();
  // At the end: asks the walks to stop and gives them a short while; false
  // when one still runs (blocked in a read) and uses what it was given.
  bool EndWalks();
  // Frees the results still queued for the window, before it goes.
  void DiscardQueuedResults();

  // The main window's messages that concern the list: its context menu and
  // tips, the end of an in-place edit, the walks' results. True when
  // handled, with the answer.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);
  // A key pressed on the list (before it is dispatched): F2 edits the
  // selected caption in place. True when the key was taken.
  bool OnKeyDown(const MSG& msg);

 private:
  bool OnNotify(LPARAM notification, LRESULT* answer);
  void OnWalkResult(WalkResult& result);
  // Before an item is added or removed: while a walk's result is applied, the
  // list stops redrawing at its first change (WM_SETREDRAW) until the result
  // is in, and is then repainted once.
  void BeforeChange();

  // Holds the list's redrawing for the time a walk's result is applied.
  class RedrawHold {
   public:
    explicit RedrawHold(SaverListPresenter& owner);
    ~RedrawHold();
    RedrawHold(const RedrawHold&) = delete;
    RedrawHold& operator=(const RedrawHold&) = delete;

   private:
    SaverListPresenter& owner_;
  };

  TForm1& logic_;
  HWND form_;
  HWND list_;
  std::unique_ptr<WalkResultPoster> walkPoster_;
  std::unique_ptr<BackgroundWalk> walks_;
  std::unique_ptr<SaverListCommands> listCommands_;
  // A walk's result is being applied; the list's redrawing is held.
  bool applying_ = false;
  bool redrawHeld_ = false;
};

}  // namespace dormil::shell
