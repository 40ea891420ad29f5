// The main window's logic: TForm1's handlers, written against the narrow
// FormView (what the window shows) and Ports (what Windows does). The Win32
// shell implements FormView with real controls and forwards every event here;
// the tests implement it with fake controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "background_walk.h"
#include "desktop_policy.h"
#include "port.h"
#include "power_hold.h"
#include "screensaver_pause.h"

namespace dormil {

inline constexpr const char* kApplicationTitle = "Tavren 2";
inline constexpr const char* kStateOn = "Screensaver is: ON";
inline constexpr const char* kStateOff = "Screensaver is: OFF";
inline constexpr const char* kMenuDisable = "&Disable screensaver";
inline constexpr const char* kMenuEnable = "&Enable screensaver";
inline constexpr const char* kHintEnabled = "Click to turn screensaver on";
inline constexpr const char* kHintDisabled = "Right click to enable screensaver";
inline constexpr const char* kCannotSetTimeout = "Tavren cannot set timeout!";
// The tip while a click locks the computer without a screensaver: none is
// chosen, or its file is missing.
inline constexpr const char* kHintLocks = "Click to lock the computer";
inline constexpr const char* kNoScreenSaverToRun =
    "There is no screensaver to run: none is chosen, its file is missing, or the screensaver is "
    "switched off.";
// A refused LockWorkStation, followed by " (error N)".
inline constexpr const char* kCannotLock = "Windows did not lock the computer";
// A refused shutdown request, followed by " (error N)".
inline constexpr const char* kCannotShutDown = "Windows did not shut down";
// Lock watches this long for the screensaver it started to run, looking this
// often, and locks the computer when it does not.
inline constexpr std::uint32_t kLockWatchMs = 2000;
inline constexpr std::uint32_t kLockWatchPollMs = 100;
inline constexpr const char* kPolicySetsTimeout = "Your organisation sets the screensaver timeout.";
inline constexpr const char* kPolicySetsActive =
    "Your organisation sets whether the screensaver is on.";
inline constexpr const char* kPolicySetsSaver = "Your organisation sets the screensaver.";
inline constexpr const char* kPolicySetsSecure =
    "Your organisation has the screensaver ask for the password.";
// The window's note of what the policy holds: this, then the settings, e.g.
// "Set by your organisation: timeout, on/off".
inline constexpr const char* kPolicyNotePrefix = "Set by your organisation: ";
// The note below the timeout while no screensaver would start from it: none
// is chosen, or the chosen one's file is missing.
inline constexpr const char* kNoteNoScreenSaver = "No screensaver chosen: timeout starts nothing";
inline constexpr const char* kNoteScreenSaverMissing =
    "Screensaver file missing: timeout starts nothing";
// Added to a pause's tip while the display is really kept on, where the tip
// still fits the notification area's kTrayHintMaxBytes with it.
inline constexpr const char* kHintScreenStaysOn = "; the screen stays on";
inline constexpr std::size_t kTrayHintMaxBytes = 127;
// The pause as Windows names its power request ("powercfg /requests").
inline constexpr const char* kPowerReasonUntil = "Dormil: screensaver paused until ";
// "Dormil: screensaver paused while <program> runs".
inline constexpr const char* kPowerReasonWhile = "Dormil: screensaver paused while ";
// How long a switch that Windows refused waits before it is tried again.
inline constexpr std::uint32_t kSwitchRetryMs = 5000;
// Where a switch on that Windows refused until the program ended waits for
// the next start in the same session: a volatile key under HKEY_CURRENT_USER
// (gone when the session ends), its value kOwedSwitchValue "1" while owed.
inline constexpr const char* kOwedSwitchKeyPath = "Software\\Dormil Session";
inline constexpr const char* kOwedSwitchValue = "SwitchOnOwed";
inline constexpr int kPictureDisabled = 0;  // ImageList1 index: crossed out
inline constexpr int kPictureEnabled = 1;   // ImageList1 index: plain
inline constexpr int kPicturePaused = 2;    // ImageList1 index: behind the pause mark

// Why a pause did not start.
enum class PauseRefusal : std::uint8_t {
  None,            // it runs
  NothingToPause,  // the screensaver is off, and no pause runs
  Policy,          // the organisation switches the screensaver on or off
  NoSuchProgram,   // a pause "while": that process does not run or cannot be watched
};
// What the user is told of a refusal; empty for None.
std::string PauseRefusalText(PauseRefusal refusal);

// The controls whose text the logic reads or writes.
// PowerLine: what the power plan does to an idle desk (power_plan_line.h).
// SaverNote: below the timeout, what the timeout starts where nothing does.
enum class Control { StaticText1, StaticText2, Edit1, Label7, PolicyNote, PowerLine, SaverNote };

// The commands a policy can make unavailable: each is greyed wherever it is
// offered (button, tray menu item, the timeout field with its Set button).
enum class Command { SetTimeout, Toggle, Run, Change };

// Modifier set of a key release, as the framework reports it.
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // from the key message's context bit
  bool AltAlone() const { return alt && !shift && !ctrl; }
};

enum class CloseAction { None, Hide, Free, Minimize };

// What the window and the tray show. Every call is a plain display change;
// the view decides nothing.
class FormView {
 public:
  virtual ~FormView() = default;

  virtual std::string GetText(Control control) = 0;
  virtual void SetText(Control control, const std::string& text) = 0;

  // ListView1
  virtual void ClearList() = 0;
  virtual void AppendListItem(const std::string& caption) = 0;
  // Inserts an item before the one at index (at the end when index is the
  // count); deletes the item at index. Other items keep their caption, their
  // selection and any edit of theirs.
  virtual void InsertListItem(std::size_t index, const std::string& caption) = 0;
  virtual void DeleteListItem(std::size_t index) = 0;
  // Whether the user is editing a caption in place right now.
  virtual bool IsEditingListItem() = 0;
  // The selected item's caption as it reads now (in-place edits included);
  // false when nothing is selected.
  virtual bool SelectedListItem(std::string* caption) = 0;

  // Tray side
  virtual void SetDisableMenuCaption(const std::string& caption) = 0;  // Disablescreensaver1
  virtual void SetTrayPicture(int imageIndex) = 0;  // ImageList1 picture into CT1's Icon
  virtual void RefreshTrayIcon() = 0;
  virtual void SetTrayHint(const std::string& hint) = 0;
  // A notification from the tray icon (a balloon or a toast), titled with the
  // application title.
  virtual void ShowTrayNotice(const std::string& text) = 0;
  virtual void EnableCommand(Command command, bool enabled) = 0;

  // Application
  virtual void ShowMainWindow() = 0;
  virtual void HideMainWindow() = 0;
  virtual void Terminate() = 0;
  // The simple message dialog: modal, centred, titled with the application
  // title, no icon, one "OK" button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The default exception handler's box: titled with the application title,
  // error icon, one OK button. The text is shown as given (see ErrorBoxText).
  virtual void ShowErrorBox(const std::string& text) = 0;
};

// The timer that tries a refused switch again. Arming an armed timer
// replaces its interval; it fires until it is disarmed.
class SwitchRetryTimer {
 public:
  virtual ~SwitchRetryTimer() = default;
  virtual void ArmSwitchRetry(std::uint32_t milliseconds) = 0;
  virtual void DisarmSwitchRetry() = 0;
};

// The timer that drives Lock's watch of the screensaver it started: it
// fires every `milliseconds` until it is disarmed.
class LockWatchTimer {
 public:
  virtual ~LockWatchTimer() = default;
  virtual void ArmLockWatch(std::uint32_t milliseconds) = 0;
  virtual void DisarmLockWatch() = 0;
};

// The accelerator letters that the key-up hook answers alone: the press of
// Alt with one of them clicks no control (so Alt+E toggles exactly once, on
// the release, and "S&et" does not run); the release reaches FormKeyUp.
inline bool KeyUpHookOwnsAltLetter(char letter) {
  return letter == 'E' || letter == 'e' || letter == 'S' || letter == 's';
}

// The default exception handler's text: the message with a full stop added
// when its last character sorts after ".".
std::string ErrorBoxText(const std::string& message);

// The window's logic. One instance, owned by the shell's window.
class TForm1 {
 public:
  // Without a scheduler every walk runs to its end on the calling thread,
  // inside the handler that starts it. Without a pause timer a pause ends
  // only on a check of the clock (OnClockChanged, OnPowerResumed).
  // Without a retry timer a refused switch is tried again only when the
  // session is unlocked or the computer wakes. Without a process watch no
  // pause "while" a program runs can start.
  TForm1(Ports ports, FormView& view, WalkScheduler* walks = nullptr,
         PauseTimer* pauseTimer = nullptr, SwitchRetryTimer* retryTimer = nullptr,
         ProcessWatch* processWatch = nullptr)
      : ports_(ports),
        view_(view),
        walks_(walks),
        retryTimer_(retryTimer),
        processWatch_(processWatch),
        pause_(ports.clock, pauseTimer),
        hold_(ports.power) {}

  // The timer of Lock's watch. Without one (a start with /lock, no window)
  // Lock waits for the screensaver inside its handler, at most kLockWatchMs.
  void SetLockWatchTimer(LockWatchTimer* timer) { lockTimer_ = timer; }

  // Life cycle of the window. Errors propagate; the
  // caller runs handlers through RunHandler.
  void FormCreate();
  void FormShow();
  void FormClose(CloseAction& action);

  // Commands
  void Button1Click();      // Set
  void Button2Click();      // Enable/Disable
  void Button3Click();      // Lock Screen
  void runbtnClick();       // Run Screensaver
  void StaticText6Click();  // Change
  void Open1Click();
  void Button5Click();  // Exit
  void Shut1Click();
  void FormKeyUp(std::uint16_t& key, ShiftState shift);

  // The work of Enable/Disable and Run Screensaver without their messages,
  // for the command line's verbs (verb_dispatch.h); the clicks show the
  // refusal as a message.
  enum class SwitchRefusal : std::uint8_t {
    None,
    Policy,    // the organisation sets it: nothing is written
    NotTaken,  // Windows did not take the switch; it is tried again
  };
  // Switches the screensaver on or off (`enable`), or to the opposite of
  // what Windows says now (nullopt); a running pause ends and switches
  // nothing back. Presents the state.
  SwitchRefusal SwitchScreenSaver(std::optional<bool> enable);
  enum class RunRefusal : std::uint8_t {
    None,
    Policy,        // the organisation has the screensaver ask for the password
    NothingToRun,  // no screensaver can start: nothing is written
  };
  RunRefusal RunScreenSaver();

  // The pause of the screensaver (tray menu "&Pause screensaver").
  //
  // How the menu shows the item now: a pause runs, or the screensaver shows
  // ON (there is something to pause), or neither.
  PauseMenu PauseMenuState();
  // Starts a pause of any kind: switches the screensaver off as
  // Enable/Disable does (Windows is read first), presents the state with the
  // paused picture, and shows what the pause waits for in the tray tip. A
  // running pause takes the new request instead of its own, and still
  // switches the screensaver on at its end. Nothing changes on a refusal.
  PauseRefusal StartPause(const PauseRequest& request);
  // "For ...": switches the screensaver off as Enable/Disable does, presents
  // the state, and shows the deadline in the tray tip. Only while the window
  // shows ON and no pause runs.
  void PauseClick(std::uint64_t seconds);
  // "Res&ume screensaver", and the deadline: the screensaver is switched on
  // and the state presented, if a pause runs (a toggle ends it without).
  void ResumeClick();
  // The pause timer fired; the computer woke up; the clock or time zone
  // changed. Each checks the deadline against the wall clock.
  void OnPauseTimer();
  // The tip's time left is due to change.
  void OnPauseTipTimer();
  // The process a pause "while" waits for has ended.
  void OnPausedProgramEnded();
  void OnPowerResumed();
  void OnClockChanged();

  // What Windows does, shown: reads the screensaver's state and the policy
  // and presents both in the window and the tray (state, picture, tip, menu
  // caption, greyed commands, the policy note). A pause that Windows no
  // longer keeps (the screensaver was switched on elsewhere) ends here.
  void PresentState();
  // The power source or a setting of the power plan changed: the power line
  // is read again.
  void OnPowerSettingChange() { PresentPowerLine(); }
  // Reads the power plan and shows it in the power line. While a pause keeps
  // the display on, the line says so instead (the pause's tip), and the plan
  // comes back when it ends.
  void PresentPowerLine();
  // WM_SETTINGCHANGE with its action (wParam) and area (lParam's text).
  // Another program switched the screensaver: a pause ends and nothing is
  // switched back; a refused switch of ours is dropped.
  void OnSettingChange(std::uint32_t action, const std::string& area);
  // The same change read once more a moment later (the shell's replay, for
  // a value that not every process could read yet): it is shown again, and
  // nothing else. A pause or a switch asked for since the announcement
  // stands.
  void OnSettingChangeReplayed(std::uint32_t action, const std::string& area);
  // Lock's watch timer fired: the screensaver runs (the watch ends), or
  // kLockWatchMs have passed without it (the computer is locked).
  void OnLockWatchTimer();
  // Whether Lock still waits to see the screensaver run.
  bool LockWatchRunning() const { return lockWatchSince_.has_value(); }
  // The tray menu is about to open.
  void OnTrayMenuOpening() { PresentState(); }
  // The session is locked: a pause lets the display go (PowerHold).
  void OnSessionLocked();
  // A switch that Windows refused is tried again on these; a pause holds the
  // display again on the unlock.
  void OnSessionUnlocked();
  void OnSwitchRetryTimer();
  // Whether a switch that Windows refused waits to be tried again.
  bool SwitchPending() const { return pendingSwitch_.has_value(); }
  // The program ends, however it ends: a running pause switches the
  // screensaver back on. A switch on that Windows still refuses (the session
  // is locked) is handed to the next start in this session (kOwedSwitchKeyPath),
  // which switches the screensaver on; a start that finds none writes nothing.
  // From here on no verb is taken (Ending).
  void OnProgramEnd();
  // Whether the program's end has begun: verbs are refused then.
  bool Ending() const { return ending_; }
  const ScreenSaverPause& Pause() const { return pause_; }
  // Whether a pause keeps the display on right now.
  bool ScreenStaysOn() const { return hold_.KeepsDisplay(); }

  // What the scheduler's walk found, handed in on the window's thread.
  void OnScreenSaverBatch(std::uint64_t generation, std::vector<std::string>&& paths);
  // `skipped`: what the walk could not list (names no A function opens).
  void OnScreenSaverWalkDone(std::uint64_t generation, bool complete, std::size_t skipped = 0);
  // The user has ended an in-place edit of a caption.
  void OnListEditEnded();

  // Window operations reused by the handlers.
  //
  // Starts a new walk of the Windows directory. While the list shows a
  // complete earlier result it stays as it is, and is brought up to date when
  // the walk ends: items that are gone are deleted, new ones inserted where
  // the walk found them, and every item still there keeps its selection and
  // any in-place edit. Until the first walk has ended the list fills as the
  // walk proceeds.
  void RefreshScreenSaverList();
  void ShowCurrentScreenSaver();
  void PresentActivationState(bool enabled, bool traySide);

  const std::string& WinDir() const { return winDir_; }
  // Whether the list shows the result of the newest walk, complete. A walk
  // whose end never arrives (its message was lost) leaves it false until the
  // next opening walks again.
  bool ListIsComplete() const {
    return listComplete_ && newestComplete_ && !walkUnderWay_ && !resultPending_;
  }
  // One line for the list's tip when the newest complete walk could not list
  // some screensavers or folders (their names hold characters the ANSI code
  // page cannot, and they have no 8.3 name); empty when it listed all.
  std::string ListNote() const;

 private:
  void StreamPaths(std::vector<std::string>&& paths);
  void TruncateList(std::size_t count);
  void ApplyWalkResult();
  // Switches the screensaver on or off and presents the new state, as the
  // toggle does.
  void SwitchAndPresent(bool enable);
  // Switches and reads back: a switch Windows did not take waits in
  // pendingSwitch_, with the retry timer armed. Where the organisation sets
  // whether the screensaver is on, nothing is written and nothing waits.
  void TrySwitch(bool enable);
  void DropPendingSwitch();
  // What a settings change shows: the state, the timeout, the screensaver.
  void ShowSettingChange(std::uint32_t action, const std::string& area);
  void RetryPendingSwitch();
  // Whether a screensaver would start now, as Windows would start it: the
  // screensaver switched on (and not off by policy), and a path that names a
  // file.
  bool ScreenSaverCanStart(const DesktopPolicy& policy);
  // LockWorkStation; a refusal is raised as an error.
  void LockNow();
  // After Lock started the screensaver: watches until it runs, or locks.
  void WatchForScreenSaver();
  // One look of the watch: true once it has ended (the screensaver runs, or
  // the computer was locked).
  // `lastLook`: the watch ends now whatever the time (the program ends).
  bool LookForScreenSaver(bool lastLook = false);
  // The file Windows starts for the user's screensaver, as ScreenSaverCanStart
  // looks for it.
  std::string ScreenSaverFile(const std::string& value);
  // Ends a pause (and its watch of a program) without any switching.
  void EndPause();
  // A pause ended by itself: the screensaver is switched on, and the user
  // told when it took.
  void PauseOver();
  // The running pause holds the display and the computer awake, under its
  // reason.
  void HoldForPause();
  // The running pause's tip, with what the hold keeps on.
  std::string PauseHint();
  // The pause's tip in the tray, and in the power line while the display is
  // kept on.
  void ShowPauseHint();
  // The power line as it should read now: the pause that keeps the screen
  // on, or the plan as last read.
  void ShowPowerLine();

  Ports ports_;
  FormView& view_;
  WalkScheduler* walks_;
  SwitchRetryTimer* retryTimer_;
  ProcessWatch* processWatch_;
  LockWatchTimer* lockTimer_ = nullptr;
  // When Lock's watch began (tick count), while it runs.
  std::optional<std::uint64_t> lockWatchSince_;
  std::string winDir_;
  // The state a switch asked for that Windows has not taken yet.
  std::optional<bool> pendingSwitch_;
  bool ending_ = false;

  std::uint64_t walkGeneration_ = 0;
  bool walkUnderWay_ = false;
  // What the walks found for each item of the list, in the list's order (the
  // captions may since have been edited in place).
  std::vector<std::string> listed_;
  // Whether listed_ is the result of a complete walk.
  bool listComplete_ = false;
  // Whether the newest walk ended complete.
  bool newestComplete_ = false;
  // A walk under way while the list is complete collects its result here.
  std::vector<std::string> found_;
  // A walk under way while the list is not complete: the items it has
  // confirmed or put in so far.
  std::size_t streamed_ = 0;
  // A complete result waits for an in-place edit to end.
  bool resultPending_ = false;
  // What the newest complete walk could not list.
  std::size_t unlisted_ = 0;
  // The power plan's line as last read, and the power line as last shown.
  std::string planLine_;
  std::string shownPowerLine_;
  ScreenSaverPause pause_;
  // Destroyed first: nothing stays held once the form goes.
  PowerHold hold_;
};

// Runs one handler the way the framework does: an error ends the handler and
// is shown by the default exception handler; nothing propagates.
void RunHandler(FormView& view, const std::function<void()>& handler);

}  // namespace dormil
