#include "tform1.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "convert.h"
#include "discovery.h"
#include "error.h"
#include "path_parts.h"
#include "power_plan_line.h"
#include "screensaver.h"

namespace dormil {
namespace {

constexpr std::uint16_t kVirtualKeyE = 0x45;
constexpr std::uint16_t kVirtualKeyS = 0x53;

// Change with nothing selected in the list: we tell the user what to do
// instead of silently ignoring the click.
constexpr const char* kNothingSelected = "Select a screensaver in the list first.";

struct ActivationLook {
  const char* stateText;
  const char* menuCaption;
  int picture;
  const char* hint;
};

ActivationLook LookFor(bool enabled) {
  if (enabled) return {kStateOn, kMenuDisable, kPictureEnabled, kHintEnabled};
  return {kStateOff, kMenuEnable, kPictureDisabled, kHintDisabled};
}

}  // namespace

std::string ErrorBoxText(const std::string& message) {
  // Characters compare by their code page byte value, as the framework does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

void RunHandler(FormView& view, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    view.ShowErrorBox(ErrorBoxText(MessageOf(error)));
  } catch (...) {
    view.ShowErrorBox(ErrorBoxText("unknown error"));
  }
}

// --- window operations -----------------------------------------------------

void TForm1::RefreshScreenSaverList() {
  const std::uint64_t generation = ++walkGeneration_;
  found_.clear();
  streamed_ = 0;
  resultPending_ = false;
  walkUnderWay_ = false;
  newestComplete_ = false;
  // Without the Windows directory there is nothing to list: "\*.scr" would
  // walk the whole current drive.
  if (winDir_.empty()) {
    if (walks_ != nullptr) walks_->CancelWalk();
    TruncateList(0);
    listComplete_ = true;
    newestComplete_ = true;
    return;
  }
  const std::string pattern = winDir_ + "\\*.scr";
  walkUnderWay_ = true;
  if (walks_ != nullptr) {
    walks_->StartWalk(pattern, generation);
    return;
  }
  std::size_t skipped = 0;
  const bool complete = WalkScreenSavers(
      ports_.files, pattern, true, WalkOptions{}, {},
      [this, generation](std::vector<std::string>&& paths) {
        OnScreenSaverBatch(generation, std::move(paths));
      },
      &skipped);
  OnScreenSaverWalkDone(generation, complete, skipped);
}

void TForm1::OnScreenSaverBatch(std::uint64_t generation, std::vector<std::string>&& paths) {
  if (generation != walkGeneration_) return;  // a superseded walk
  if (listComplete_) {
    found_.insert(found_.end(), std::make_move_iterator(paths.begin()),
                  std::make_move_iterator(paths.end()));
  } else {
    StreamPaths(std::move(paths));
  }
}

void TForm1::OnScreenSaverWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) {
  if (generation != walkGeneration_) return;
  walkUnderWay_ = false;
  newestComplete_ = complete;
  if (!complete) return;
  unlisted_ = skipped;
  if (!listComplete_) {
    TruncateList(streamed_);
    listComplete_ = true;
    return;
  }
  if (view_.IsEditingListItem()) {
    resultPending_ = true;  // applied when the edit ends
    return;
  }
  ApplyWalkResult();
}

std::string TForm1::ListNote() const {
  if (unlisted_ == 0) return {};
  if (unlisted_ == 1) {
    return "1 screensaver or folder is not listed: Windows cannot pass its name to Dormil.";
  }
  return std::to_string(unlisted_) +
         " screensavers or folders are not listed: Windows cannot pass their names to Dormil.";
}

void TForm1::OnListEditEnded() {
  if (!resultPending_) return;
  resultPending_ = false;
  ApplyWalkResult();
}

// The list is not complete: it follows the walk item by item. Items it
// already shows that the walk confirms stay untouched; from the first one
// that differs on, the rest is replaced by what the walk finds.
void TForm1::StreamPaths(std::vector<std::string>&& paths) {
  for (std::string& path : paths) {
    if (streamed_ < listed_.size() && listed_[streamed_] == path) {
      ++streamed_;
      continue;
    }
    TruncateList(streamed_);
    view_.AppendListItem(path);
    // A copy, made on this thread, rather than the walk's string: that was
    // allocated among the walk's many short-lived ones, and kept for good it
    // would keep their heap pages committed after the walk (384 KiB idle on
    // a tree of Windows' size).
    listed_.push_back(path);
    ++streamed_;
  }
}

void TForm1::TruncateList(std::size_t count) {
  while (listed_.size() > count) {
    view_.DeleteListItem(listed_.size() - 1);
    listed_.pop_back();
  }
}

// Turns the list into found_ with as few changes as it takes when the order
// of what stays is the same: every item that stays is left alone.
void TForm1::ApplyWalkResult() {
  // How often each caption occurs in found_[j..].
  std::map<std::string_view, std::size_t> wanted;
  for (const std::string& path : found_) ++wanted[path];
  const auto stillWanted = [&wanted](std::string_view path) {
    const auto it = wanted.find(path);
    return it != wanted.end() && it->second > 0;
  };
  std::vector<std::string> result;
  result.reserve(found_.size());
  std::size_t row = 0;  // list rows before it are result's
  std::size_t i = 0;    // next of listed_
  std::size_t j = 0;    // next of found_
  while (i < listed_.size() || j < found_.size()) {
    if (i < listed_.size() && j < found_.size() && listed_[i] == found_[j]) {
      --wanted[found_[j]];
      result.push_back(std::move(listed_[i]));
      ++i, ++j, ++row;
    } else if (i < listed_.size() && (j == found_.size() || !stillWanted(listed_[i]))) {
      view_.DeleteListItem(row);  // gone, or wanted no more times
      ++i;
    } else {
      --wanted[found_[j]];
      view_.InsertListItem(row, found_[j]);
      result.push_back(found_[j]);
      ++j, ++row;
    }
  }
  listed_ = std::move(result);
  found_.clear();
}

void TForm1::ShowCurrentScreenSaver() {
  const DesktopPolicy policy = ReadDesktopPolicy(ports_.registry);
  const std::string path =
      policy.saverPath ? *policy.saverPath : ReadScreenSaverPath(ports_.registry);
  view_.SetText(Control::Label7, FileNamePart(ports_.files, path));
  // The timeout starts only a screensaver whose file is there.
  const char* note = "";
  if (path.empty()) {
    note = kNoteNoScreenSaver;
  } else if (const std::uint32_t attributes = ports_.files.GetFileAttributesA(path);
             attributes == kInvalidFileAttributes || (attributes & kFileAttributeDirectory) != 0) {
    note = kNoteScreenSaverMissing;
  }
  view_.SetText(Control::SaverNote, note);
}

void TForm1::PresentPowerLine() {
  planLine_ = PowerPlanLineText(ReadPowerPlan(ports_.power, ports_.registry));
  shownPowerLine_.clear();  // shown again, whatever it showed
  ShowPowerLine();
}

void TForm1::ShowPowerLine() {
  // Before the first opening nothing has been read, and nothing is shown.
  if (planLine_.empty()) return;
  std::string line = pause_.Running() && hold_.KeepsDisplay() ? PauseHint() : planLine_;
  if (line == shownPowerLine_) return;
  view_.SetText(Control::PowerLine, line);
  shownPowerLine_ = std::move(line);
}

void TForm1::ShowPauseHint() {
  view_.SetTrayHint(PauseHint());
  ShowPowerLine();
}

void TForm1::PresentState() {
  const DesktopPolicy policy = ReadDesktopPolicy(ports_.registry);
  const bool active = policy.active.value_or(IsScreenSaverActive(ports_.settings));
  // Switched on while we hold it off, and not by a switch of ours that
  // Windows has not taken yet: someone else ended the pause.
  if (pause_.Running() && active && !pendingSwitch_) EndPause();
  const ActivationLook look = LookFor(active);
  view_.SetText(Control::StaticText2, look.stateText);
  view_.SetDisableMenuCaption(look.menuCaption);
  view_.SetTrayPicture(pause_.Running() ? kPicturePaused : look.picture);
  view_.RefreshTrayIcon();
  // The tip never promises what a click would not do: a click locks, with
  // the screensaver where one would start.
  if (pause_.Running()) {
    ShowPauseHint();
  } else if (active && !ScreenSaverCanStart(policy)) {
    view_.SetTrayHint(kHintLocks);
  } else {
    view_.SetTrayHint(look.hint);
  }
  if (policy.timeoutSeconds) {
    view_.SetText(Control::StaticText1, MinutesText(*policy.timeoutSeconds));
  }
  view_.EnableCommand(Command::SetTimeout, !policy.timeoutSeconds);
  view_.EnableCommand(Command::Toggle, !policy.active);
  view_.EnableCommand(Command::Run, !policy.secure.value_or(false));
  view_.EnableCommand(Command::Change, !policy.saverPath);
  std::string note;
  const auto add = [&note](bool set, const char* what) {
    if (!set) return;
    note += note.empty() ? kPolicyNotePrefix : ", ";
    note += what;
  };
  add(policy.timeoutSeconds.has_value(), "timeout");
  add(policy.active.has_value(), "on/off");
  add(policy.secure.has_value(), "password");
  add(policy.saverPath.has_value(), "screensaver");
  view_.SetText(Control::PolicyNote, note);
  ShowPowerLine();
}

bool TForm1::ScreenSaverCanStart(const DesktopPolicy& policy) {
  if (!policy.active.value_or(true) || !IsScreenSaverActive(ports_.settings)) return false;
  std::string path;
  if (policy.saverPath) {
    path = *policy.saverPath;
  } else {
    try {
      path = ReadScreenSaverPath(ports_.registry);
    } catch (const Error&) {
      return false;  // a value Windows cannot use either
    }
  }
  if (path.empty()) return false;
  const std::uint32_t attributes = ports_.files.GetFileAttributesA(ScreenSaverFile(path));
  return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) == 0;
}

std::string TForm1::ScreenSaverFile(const std::string& value) {
  // A full path without a variable is the file itself.
  if (value.find('%') == std::string::npos && value.find_first_of("\\/:") != std::string::npos) {
    return value;
  }
  // Asked afresh: a start with /lock has no FormCreate that captured it.
  char buffer[256] = {};
  const std::uint32_t length = ports_.files.GetWindowsDirectoryA(buffer, sizeof buffer - 1);
  std::string windowsDir(buffer, length < sizeof buffer ? length : 0);
  while (!windowsDir.empty() && windowsDir.back() == '\\') windowsDir.pop_back();
  return ResolveScreenSaverPath(value, windowsDir, [this](const std::string& candidate) {
    const std::uint32_t attributes = ports_.files.GetFileAttributesA(candidate);
    return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) == 0;
  });
}

void TForm1::WatchForScreenSaver() {
  lockWatchSince_ = ports_.clock.GetTickCount64();
  if (lockTimer_ != nullptr) {
    lockTimer_->ArmLockWatch(kLockWatchPollMs);
    return;
  }
  // No window to keep answering: the wait is here, and bounded by the count
  // of looks too, should the clock stand still.
  for (std::uint32_t looks = 0; looks <= kLockWatchMs / kLockWatchPollMs + 1; ++looks) {
    if (LookForScreenSaver()) return;
    ports_.clock.Sleep(kLockWatchPollMs);
  }
  lockWatchSince_.reset();
  LockNow();
}

bool TForm1::LookForScreenSaver(bool lastLook) {
  if (!lockWatchSince_) return true;
  const bool running = IsScreenSaverRunning(ports_.settings);
  const bool late = lastLook || ports_.clock.GetTickCount64() - *lockWatchSince_ >= kLockWatchMs;
  if (!running && !late) return false;
  lockWatchSince_.reset();
  if (lockTimer_ != nullptr) lockTimer_->DisarmLockWatch();
  if (!running) LockNow();
  return true;
}

void TForm1::OnLockWatchTimer() {
  if (!lockWatchSince_) {
    if (lockTimer_ != nullptr) lockTimer_->DisarmLockWatch();
    return;
  }
  LookForScreenSaver();
}

void TForm1::LockNow() {
  // The lock screen turns the display off as usual: a pause lets it go first.
  hold_.BeforeLock();
  long error = 0;
  if (ports_.session.LockWorkStation(&error) == 0) {
    hold_.LockRefused();
    throw Error(std::string(kCannotLock) + " (error " + std::to_string(error) + ")");
  }
}

void TForm1::PresentActivationState(bool enabled, bool traySide) {
  const ActivationLook look = LookFor(enabled);
  view_.SetText(Control::StaticText2, look.stateText);
  if (!traySide) return;
  view_.SetDisableMenuCaption(look.menuCaption);
  view_.SetTrayPicture(look.picture);
  view_.RefreshTrayIcon();
  view_.SetTrayHint(look.hint);
  ShowPowerLine();
}

namespace {

// The volatile key of a switch owed to the next start: created (as volatile)
// only to say that one is owed.
void WriteOwedSwitch(Registry& registry, bool owed) {
  KeyHandle key = 0;
  const bool open =
      owed ? registry.RegCreateKeyExA(kHkeyCurrentUser, kOwedSwitchKeyPath, kRegOptionVolatile,
                                      kKeyAllAccess, &key, nullptr) == kErrorSuccess
           : registry.RegOpenKeyExA(kHkeyCurrentUser, kOwedSwitchKeyPath, kKeyAllAccess, &key) ==
                 kErrorSuccess;
  if (!open) return;
  const char* text = owed ? "1" : "0";
  registry.RegSetValueExA(key, kOwedSwitchValue, kRegSz,
                          reinterpret_cast<const std::uint8_t*>(text), 2);
  registry.RegCloseKey(key);
}

// Whether an earlier run of this session left a switch on owed; it is owed
// no more once read.
bool TakeOwedSwitch(Registry& registry) {
  KeyHandle key = 0;
  if (registry.RegOpenKeyExA(kHkeyCurrentUser, kOwedSwitchKeyPath, kKeyAllAccess, &key) !=
      kErrorSuccess) {
    return false;
  }
  char data[4] = {};
  std::uint32_t type = kRegNone;
  std::uint32_t size = sizeof data;
  const bool owed =
      registry.RegQueryValueExA(key, kOwedSwitchValue, &type, reinterpret_cast<std::uint8_t*>(data),
                                &size) == kErrorSuccess &&
      type == kRegSz && size >= 1 && data[0] == '1';
  registry.RegCloseKey(key);
  if (owed) WriteOwedSwitch(registry, false);
  return owed;
}

}  // namespace

// --- life cycle ------------------------------------------------------------

void TForm1::FormCreate() {
  // The query's result is not examined. The buffer starts zeroed so that a
  // failed query leaves an empty WinDir rather than stray bytes.
  char buffer[256] = {};
  ports_.files.GetWindowsDirectoryA(buffer, 255);
  std::size_t length = 0;
  while (length < sizeof buffer && buffer[length] != '\0') ++length;
  winDir_.assign(buffer, length);

  RefreshScreenSaverList();
  view_.SetText(Control::StaticText1, std::to_string(GetScreenSaverTimeout(ports_.settings)));
  // An earlier run of this session ended during a pause while Windows
  // refused to switch the screensaver back on: it is switched on here (and
  // tried again while Windows still refuses).
  if (TakeOwedSwitch(ports_.registry) && !IsScreenSaverActive(ports_.settings)) TrySwitch(true);
  PresentState();
  ShowCurrentScreenSaver();
}

void TForm1::FormShow() {
  RefreshScreenSaverList();
  PresentState();
  PresentPowerLine();
  ShowCurrentScreenSaver();
}

void TForm1::FormClose(CloseAction& action) {
  action = CloseAction::None;
  view_.HideMainWindow();
}

// --- commands --------------------------------------------------------------

void TForm1::Button1Click() {
  if (ReadDesktopPolicy(ports_.registry).timeoutSeconds) {
    view_.ShowMessage(kPolicySetsTimeout);
    return;
  }
  const std::int32_t minutes = StrToInt(view_.GetText(Control::Edit1));
  if (SetScreenSaverTimeout(ports_.settings, minutes)) {
    // Shows the text as typed ("05" stays "05"), not the number reformatted.
    view_.SetText(Control::StaticText1, view_.GetText(Control::Edit1));
  } else {
    view_.ShowMessage(kCannotSetTimeout);
  }
}

void TForm1::Button2Click() {
  if (SwitchScreenSaver(std::nullopt) == SwitchRefusal::Policy) {
    view_.ShowMessage(kPolicySetsActive);
  }
}

TForm1::SwitchRefusal TForm1::SwitchScreenSaver(std::optional<bool> enable) {
  if (ReadDesktopPolicy(ports_.registry).active) return SwitchRefusal::Policy;
  // The user decides: a pause ends here and switches nothing back.
  EndPause();
  // Windows is asked: what the window shows may be older than a change made
  // elsewhere.
  SwitchAndPresent(enable.value_or(!IsScreenSaverActive(ports_.settings)));
  return SwitchPending() ? SwitchRefusal::NotTaken : SwitchRefusal::None;
}

void TForm1::SwitchAndPresent(bool enable) {
  TrySwitch(enable);
  PresentState();
}

// Every switch is read back: Windows refuses it in power-saving mode and
// while the session is locked (ERROR_OPERATION_IN_PROGRESS), and a refused
// switch is tried again until it takes.
void TForm1::TrySwitch(bool enable) {
  // The organisation's choice stands: a pause's end, a retry or the
  // program's end writes nothing over it.
  if (ReadDesktopPolicy(ports_.registry).active) {
    DropPendingSwitch();
    return;
  }
  SetScreenSaverActive(ports_.settings, enable);
  if (IsScreenSaverActive(ports_.settings) == enable) {
    if (pendingSwitch_ && retryTimer_ != nullptr) retryTimer_->DisarmSwitchRetry();
    pendingSwitch_.reset();
    return;
  }
  if (!pendingSwitch_ && retryTimer_ != nullptr) retryTimer_->ArmSwitchRetry(kSwitchRetryMs);
  pendingSwitch_ = enable;
}

void TForm1::DropPendingSwitch() {
  if (pendingSwitch_ && retryTimer_ != nullptr) retryTimer_->DisarmSwitchRetry();
  pendingSwitch_.reset();
}

void TForm1::RetryPendingSwitch() {
  if (!pendingSwitch_) return;
  SwitchAndPresent(*pendingSwitch_);
}

void TForm1::OnSessionLocked() {
  hold_.OnSessionLocked();
  if (pause_.Running()) ShowPauseHint();
}

void TForm1::OnSessionUnlocked() {
  hold_.OnSessionUnlocked();
  if (pause_.Running()) ShowPauseHint();
  RetryPendingSwitch();
}

void TForm1::OnSwitchRetryTimer() {
  if (!pendingSwitch_) {
    if (retryTimer_ != nullptr) retryTimer_->DisarmSwitchRetry();
    return;
  }
  RetryPendingSwitch();
}

void TForm1::OnSettingChange(std::uint32_t action, const std::string& area) {
  const bool ours = action == kSpiSetScreenSaveActive || action == kSpiSetScreenSaveTimeout ||
                    action == kSpiSetScreenSaveSecure || area == "Policy";
  if (!ours) return;
  if (action == kSpiSetScreenSaveActive) {
    // Another program switched it: its choice stands.
    EndPause();
    DropPendingSwitch();
  }
  ShowSettingChange(action, area);
}

void TForm1::OnSettingChangeReplayed(std::uint32_t action, const std::string& area) {
  const bool ours = action == kSpiSetScreenSaveActive || action == kSpiSetScreenSaveTimeout ||
                    action == kSpiSetScreenSaveSecure || area == "Policy";
  if (ours) ShowSettingChange(action, area);
}

void TForm1::ShowSettingChange(std::uint32_t action, const std::string& area) {
  PresentState();
  if (action == kSpiSetScreenSaveTimeout && !ReadDesktopPolicy(ports_.registry).timeoutSeconds) {
    view_.SetText(Control::StaticText1, std::to_string(GetScreenSaverTimeout(ports_.settings)));
  }
  if (area == "Policy") ShowCurrentScreenSaver();
}

void TForm1::OnProgramEnd() {
  ending_ = true;
  // Nothing is held past the end, whatever fails below.
  hold_.Release();
  ResumeClick();
  // A switch on that Windows refused gets one more try; an off does not.
  if (pendingSwitch_ == true) TrySwitch(true);
  // Still refused: the next start in this session owes it.
  if (pendingSwitch_ == true) WriteOwedSwitch(ports_.registry, true);
  // A Lock still waiting to see its screensaver run does not wait past the
  // end: unless one runs now, the computer is locked (a refusal is shown as
  // any refused lock is).
  LookForScreenSaver(true);
}

// Lock always locks: where no screensaver would start, or the one that starts
// would not ask for the password, the workstation is locked at once; where
// the screensaver started is not seen running within kLockWatchMs (a file
// that is no program, one a policy blocks), it is locked then.
void TForm1::Button3Click() {
  const DesktopPolicy policy = ReadDesktopPolicy(ports_.registry);
  bool sessionAsks = true;
  if (!policy.secure) {
    try {
      DesktopKeyAccess access(ports_.registry);
      if (ReadScreenSaverSecure(access) == "0") WriteScreenSaverSecure(access, "1");
    } catch (...) {
      LockNow();  // the error is shown, over a locked desk
      throw;
    }
    // Since Vista the running session keeps its own copy of the flag; make it
    // agree with the registry before the screensaver starts. Where Windows
    // does not take it, the screensaver might not ask: the computer is locked
    // instead.
    sessionAsks = SetSessionScreenSaveSecure(ports_.settings, true);
  }
  const bool asksPassword = policy.secure.value_or(true) && sessionAsks;
  if (asksPassword && ScreenSaverCanStart(policy) &&
      StartScreenSaver(ports_.settings, ports_.session)) {
    WatchForScreenSaver();
    return;
  }
  lockWatchSince_.reset();
  if (lockTimer_ != nullptr) lockTimer_->DisarmLockWatch();
  LockNow();
}

void TForm1::runbtnClick() {
  switch (RunScreenSaver()) {
    case RunRefusal::None:
      break;
    case RunRefusal::Policy:
      view_.ShowMessage(kPolicySetsSecure);
      break;
    case RunRefusal::NothingToRun:
      view_.ShowMessage(kNoScreenSaverToRun);
      break;
  }
}

TForm1::RunRefusal TForm1::RunScreenSaver() {
  const DesktopPolicy policy = ReadDesktopPolicy(ports_.registry);
  if (policy.secure.value_or(false)) return RunRefusal::Policy;
  // Nothing is changed for a screensaver that cannot start.
  if (!ScreenSaverCanStart(policy)) return RunRefusal::NothingToRun;
  if (!policy.secure) {
    {
      DesktopKeyAccess access(ports_.registry);
      WriteScreenSaverSecure(access, "0");
    }
    SetSessionScreenSaveSecure(ports_.settings, false);
  }
  if (!StartScreenSaver(ports_.settings, ports_.session)) return RunRefusal::NothingToRun;
  return RunRefusal::None;
}

void TForm1::StaticText6Click() {
  if (ReadDesktopPolicy(ports_.registry).saverPath) {
    view_.ShowMessage(kPolicySetsSaver);
    return;
  }
  std::string caption;
  if (!view_.SelectedListItem(&caption)) {
    view_.ShowMessage(kNothingSelected);
    return;
  }
  // Only a path that names a file, read back as such, goes into the setting: a
  // name with a character the code page could not hold ("?"), a file gone
  // since, an edit naming nothing or a folder would leave Windows an unusable
  // one. Refused as a refused write is.
  const std::uint32_t attributes = ports_.files.GetFileAttributesA(caption);
  if (attributes == kInvalidFileAttributes || (attributes & kFileAttributeDirectory) != 0) {
    throw ERegistryException(std::string("Failed to set data for '") + kScreenSaverPathValue + "'");
  }
  WriteScreenSaverPath(ports_.registry, caption);
  ShowCurrentScreenSaver();
}

void TForm1::Open1Click() { view_.ShowMainWindow(); }

void TForm1::Button5Click() {
  // The setting lives only in this session: a pause must not outlast us.
  ResumeClick();
  view_.Terminate();
}

void TForm1::Shut1Click() {
  // A pause stays until the session really ends: Windows then sends
  // WM_ENDSESSION, and the program's end switches the screensaver on. A
  // shutdown that is refused, or that the user cancels when a program asks to
  // save its work, keeps the pause as it was.
  //
  // Windows NT refuses the shutdown without the privilege; a refusal of the
  // privilege shows in the request's own refusal. The other programs are
  // asked to end, never forced: one with unsaved work can ask the user to
  // save it (or cancel); only one that does not answer is ended.
  ports_.session.EnableShutdownPrivilege();
  long error = 0;
  if (ports_.session.ExitWindowsEx(kEwxShutdown | kEwxForceIfHung, 0, &error) == 0) {
    throw Error(std::string(kCannotShutDown) + " (error " + std::to_string(error) + ")");
  }
}

void TForm1::FormKeyUp(std::uint16_t& key, ShiftState shift) {
  if (shift.AltAlone() && key == kVirtualKeyE) Button2Click();
  if (shift.AltAlone() && key == kVirtualKeyS) Button3Click();
}

// --- pause -----------------------------------------------------------------

PauseMenu TForm1::PauseMenuState() {
  if (pause_.Running()) return PauseMenu::Resume;
  if (ReadDesktopPolicy(ports_.registry).active) return PauseMenu::Greyed;
  return view_.GetText(Control::StaticText2) == kStateOn ? PauseMenu::Offer : PauseMenu::Greyed;
}

std::string PauseRefusalText(PauseRefusal refusal) {
  switch (refusal) {
    case PauseRefusal::None:
      return "";
    case PauseRefusal::NothingToPause:
      return "The screensaver is off: there is nothing to pause.";
    case PauseRefusal::Policy:
      return kPolicySetsActive;
    case PauseRefusal::NoSuchProgram:
      return "That program is not running.";
  }
  return "";
}

PauseRefusal TForm1::StartPause(const PauseRequest& request) {
  // What Windows does now, not what the window showed last.
  PresentState();
  if (ReadDesktopPolicy(ports_.registry).active) return PauseRefusal::Policy;
  const bool running = pause_.Running();
  if (!running && view_.GetText(Control::StaticText2) != kStateOn) {
    return PauseRefusal::NothingToPause;
  }
  std::uint64_t deadline = 0;
  const std::uint64_t now = ports_.clock.GetSystemTimeAsFileTime();
  switch (request.kind) {
    case PauseRequest::Kind::For:
      if (request.minutes < 1 || request.minutes > kLongestPauseMinutes) {
        return PauseRefusal::NothingToPause;
      }
      deadline = now + std::uint64_t{request.minutes} * 60 * kFileTimeTicksPerSecond;
      break;
    case PauseRequest::Kind::Until:
      deadline = ports_.clock.NextLocalTimeOfDay(now, request.minuteOfDay);
      // Without the local time, the same time of day in UTC.
      if (deadline == 0) {
        constexpr std::uint64_t kDay = 24ull * 3600 * kFileTimeTicksPerSecond;
        deadline =
            now / kDay * kDay + std::uint64_t{request.minuteOfDay} * 60 * kFileTimeTicksPerSecond;
        if (deadline <= now) deadline += kDay;
      }
      break;
    case PauseRequest::Kind::While:
      if (processWatch_ == nullptr || request.processId == 0 ||
          !processWatch_->WatchProcess(request.processId, request.program)) {
        return PauseRefusal::NoSuchProgram;
      }
      break;
  }
  if (request.kind != PauseRequest::Kind::While && pause_.WaitsForProgram()) {
    processWatch_->StopWatching();
  }
  if (!running) TrySwitch(false);
  if (request.kind == PauseRequest::Kind::While) {
    pause_.StartWhile(request.program);
  } else {
    pause_.StartUntil(deadline);
  }
  HoldForPause();
  PresentState();
  return PauseRefusal::None;
}

void TForm1::PauseClick(std::uint64_t seconds) {
  if (PauseMenuState() != PauseMenu::Offer) return;
  SwitchAndPresent(false);
  pause_.Start(seconds);
  HoldForPause();
  PresentState();
}

void TForm1::EndPause() {
  if (pause_.WaitsForProgram() && processWatch_ != nullptr) processWatch_->StopWatching();
  pause_.End();
  hold_.Release();
}

void TForm1::HoldForPause() {
  hold_.Hold(pause_.WaitsForProgram()
                 ? kPowerReasonWhile + pause_.Program() + kHintPausedWhileEnd
                 : kPowerReasonUntil + ports_.clock.FormatTimeOfDay(pause_.Deadline()));
}

std::string TForm1::PauseHint() {
  std::string hint = pause_.Hint();
  const std::string_view more = kHintScreenStaysOn;
  if (hold_.KeepsDisplay() && hint.size() + more.size() <= kTrayHintMaxBytes) hint += more;
  return hint;
}

void TForm1::ResumeClick() {
  if (!pause_.Running()) return;
  EndPause();
  SwitchAndPresent(true);
}

void TForm1::PauseOver() {
  if (!pause_.Running()) return;
  ResumeClick();
  if (!pendingSwitch_ && IsScreenSaverActive(ports_.settings)) {
    view_.ShowTrayNotice(kNoticePauseOver);
  }
}

void TForm1::OnPauseTimer() {
  if (pause_.DeadlineReached()) PauseOver();
}

void TForm1::OnPauseTipTimer() {
  if (pause_.Running() && !pause_.WaitsForProgram()) ShowPauseHint();
}

void TForm1::OnPausedProgramEnded() {
  if (pause_.WaitsForProgram()) PauseOver();
}

void TForm1::OnPowerResumed() {
  if (pause_.DeadlineReached()) {
    PauseOver();
  } else {
    if (pause_.Running()) hold_.OnResumed();
    // The time left moved on while the computer slept.
    OnPauseTipTimer();
  }
  RetryPendingSwitch();
}

void TForm1::OnClockChanged() {
  if (pause_.DeadlineReached()) {
    PauseOver();
  } else if (pause_.Running()) {
    // Another time zone shows the same deadline at another hour, and names
    // the power request so.
    HoldForPause();
    ShowPauseHint();
  }
}

}  // namespace dormil
