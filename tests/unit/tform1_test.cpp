// TForm1's handlers against the in-memory Windows and a fake window that
// records every display change. One event log holds the window's calls and
// the port's calls together, so the tests see the order across both.
#include "tform1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "fake_ports.h"
#include "hostile_desktop_values.h"
#include "port.h"
#include "power_plan_line.h"
#include "screensaver.h"

namespace dormil {
namespace {

using Events = std::vector<std::string>;

// The names returned here become part of the log entries that SetText records, such as
// "StaticText1 = 15", so the tests' expected strings depend on them letter by letter. The switch
// has no default, which lets a compiler that checks enum switches point at a newly added control.
const char* ControlName(Control control) {
  switch (control) {
    case Control::StaticText1:
      return "StaticText1";
    case Control::StaticText2:
      return "StaticText2";
    case Control::Edit1:
      return "Edit1";
    case Control::Label7:
      return "Label7";
    case Control::PolicyNote:
      return "PolicyNote";
    case Control::PowerLine:
      return "PowerLine";
    case Control::SaverNote:
      return "SaverNote";
  }
  // Reached for a value that matches none of the cases above. A control added without a case here
  // would be logged as "? = text" and not match an expected entry.
  return "?";
}

// The window: control texts as the layout configures them, a list with an
// optional selection, and a record of every call that changes something.
class FakeView : public FormView {
 public:
  // The view keeps a reference to the log, not a copy, so the Events object must outlive it. World
  // and BackgroundWorld declare their log before the view for that reason.
  explicit FakeView(Events& events) : events_(events) {}

  // GetText looks controls up with at(), which throws for a missing key. A control that a handler
  // may read therefore needs an entry here, even if its configured text is empty.
  std::map<Control, std::string> texts{
      {Control::StaticText1, "N/A"}, {Control::StaticText2, "Screensaver is: ON"},
      {Control::Edit1, "1"},         {Control::Label7, "n/a"},
      {Control::PolicyNote, ""},     {Control::PowerLine, ""},
      {Control::SaverNote, ""}};
  // Tests also write this list directly to set up a state. Such writes bypass the log, so later
  // entries show just what the form did.
  std::vector<std::string> items;
  // Which commands are offered (greyed where false); not part of the log.
  std::map<Command, bool> enabled{{Command::SetTimeout, true},
                                  {Command::Toggle, true},
                                  {Command::Run, true},
                                  {Command::Change, true}};
  // An index into items. ClearList drops it, and InsertListItem and DeleteListItem move it along
  // with its item, so it keeps naming the same entry while the form updates the list around it.
  std::optional<std::size_t> selected;
  // Tray side, as configured.
  std::string menuCaption = "&Disable screensaver";
  // Stays empty until SetTrayPicture is called, so a test can tell "the form chose picture 0" from
  // "the form never touched the picture".
  std::optional<int> picture;  // none: the configured picture
  std::string hint = "Click to turn screensaver on";

  std::string GetText(Control control) override { return texts.at(control); }
  // The text is stored before the early return, so the three note controls are still visible to
  // tests through texts although they leave no log entry. Moving the store below the check would
  // make their assertions read old values.
  void SetText(Control control, const std::string& text) override {
    texts[control] = text;
    // Read from texts, like the greyed commands.
    if (control == Control::PolicyNote || control == Control::PowerLine ||
        control == Control::SaverNote) {
      return;
    }
    Record(std::string(ControlName(control)) + " = " + text);
  }
  // The selection goes with the items: an index left over from the old list could name another
  // entry, or lie past the end, once new items arrive.
  void ClearList() override {
    items.clear();
    selected.reset();
    Record("ClearList");
  }
  void AppendListItem(const std::string& caption) override {
    items.push_back(caption);
    Record("Append " + caption);
  }
  // The index may equal the number of items, which appends. An insertion at or before the selected
  // item pushes it down by one: with {a, c} and index 1 selected, inserting b at 1 gives {a, b, c}
  // and moves the selection to 2, still on c.
  void InsertListItem(std::size_t index, const std::string& caption) override {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), caption);
    if (selected && *selected >= index) ++*selected;
    Record("Insert " + std::to_string(index) + " " + caption);
  }
  // The index must name an existing item, since erasing at the end position is undefined. Deleting
  // the selected item clears the selection, and deleting an earlier one moves it up: with {a, b,
  // c} and index 2 selected, deleting 1 leaves {a, c} with index 1 selected.
  void DeleteListItem(std::size_t index) override {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    if (selected && *selected == index)
      selected.reset();
    else if (selected && *selected > index)
      --*selected;
    Record("Delete " + std::to_string(index));
  }
  bool IsEditingListItem() override { return editing; }
  // Set by a test to imitate the user typing in a list item. The form asks for it through
  // IsEditingListItem and holds list changes back meanwhile.
  bool editing = false;
  // With no selection it returns false and leaves *caption as it was, so a caller must look at the
  // result first. A test that sets an index beyond the items gets an exception from at() instead
  // of a made-up caption.
  bool SelectedListItem(std::string* caption) override {
    if (!selected) return false;
    *caption = items.at(*selected);
    return true;
  }
  void SetDisableMenuCaption(const std::string& caption) override {
    menuCaption = caption;
    Record("Menu = " + caption);
  }
  void SetTrayPicture(int imageIndex) override {
    picture = imageIndex;
    Record("Picture = " + std::to_string(imageIndex));
  }
  void RefreshTrayIcon() override { Record("RefreshTrayIcon"); }
  void SetTrayHint(const std::string& text) override {
    hint = text;
    Record("Hint = " + text);
  }
  void ShowTrayNotice(const std::string& text) override { Record("Notice " + text); }
  // Leaves no log entry, so a change in when commands are greyed does not disturb the exact event
  // sequences. A test that cares has to read the enabled map.
  void EnableCommand(Command command, bool on) override { enabled[command] = on; }
  void ShowMainWindow() override { Record("ShowMainWindow"); }
  void HideMainWindow() override { Record("HideMainWindow"); }
  void Terminate() override { Record("Terminate"); }
  void ShowMessage(const std::string& text) override { Record("Message " + text); }
  void ShowErrorBox(const std::string& text) override { Record("ErrorBox " + text); }

 private:
  // The "view: " prefix separates the window's calls from the "port: " entries in the same log.
  // ViewOnly and the prefixes given to Only rely on it.
  void Record(const std::string& what) { events_.push_back("view: " + what); }
  Events& events_;
};

// Recorders in front of the in-memory ports TForm1 uses: each forwards every
// call and records the calls the handlers' order depends on in the shared
// log. The settings can also make one system parameter action fail while the
// others work.
class RecordingSettings : public ScreenSaverSettings {
 public:
  RecordingSettings(FakeScreenSaverSettings& inner, Events& events)
      : inner_(inner), events_(events) {}

  // Holds the action codes that are to fail. A listed action returns 0 without reaching the
  // in-memory settings, so neither the state nor the caller's output variable behind pvParam is
  // written.
  std::set<std::uint32_t> failingSpiActions;

  // The entry is made before the failure check, so a refused call still appears in the log. It
  // reads action, uiParam, fWinIni: setting ten minutes gives "port: SPI 15 600 0". The data
  // behind pvParam is not logged.
  int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                            std::uint32_t fWinIni) override {
    events_.push_back("port: SPI " + std::to_string(action) + " " + std::to_string(uiParam) + " " +
                      std::to_string(fWinIni));
    if (failingSpiActions.count(action) != 0) return 0;
    return inner_.SystemParametersInfoA(action, uiParam, pvParam, fWinIni);
  }

 private:
  FakeScreenSaverSettings& inner_;
  Events& events_;
};

// Records the calls that post messages, lock the computer or shut Windows down, because the tests
// check their place among the registry writes and window calls. The calls passed on without an
// entry would otherwise appear as noise in logs compared as a whole.
class RecordingSession : public Session {
 public:
  RecordingSession(FakeSession& inner, Events& events) : inner_(inner), events_(events) {}

  WindowHandle GetDesktopWindow() override { return inner_.GetDesktopWindow(); }
  int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                   std::intptr_t lParam) override {
    // The target window is written as words, since handle values mean nothing in an expected
    // string. A message sent to another window ends in " elsewhere" and so does not match kStart.
    Record("Post " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
           std::to_string(lParam) +
           (window == inner_.DesktopWindow() ? " to desktop" : " elsewhere"));
    return inner_.PostMessageA(window, msg, wParam, lParam);
  }
  bool EnableShutdownPrivilege() override {
    Record("EnableShutdownPrivilege");
    return inner_.EnableShutdownPrivilege();
  }
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason, long* error) override {
    Record("ExitWindowsEx " + std::to_string(flags) + " " + std::to_string(reason));
    return inner_.ExitWindowsEx(flags, reason, error);
  }
  int LockWorkStation(long* error) override {
    Record("LockWorkStation");
    return inner_.LockWorkStation(error);
  }
  // Not used by TForm1: passed on unrecorded.
  KernelHandle CreateMutexA(const std::string& name, bool* alreadyExisted) override {
    return inner_.CreateMutexA(name, alreadyExisted);
  }
  int CloseHandle(KernelHandle handle) override { return inner_.CloseHandle(handle); }
  WindowHandle FindWindowA(const std::string& className) override {
    return inner_.FindWindowA(className);
  }
  std::uint32_t RegisterWindowMessageA(const std::string& name) override {
    return inner_.RegisterWindowMessageA(name);
  }
  std::intptr_t SendMessageTimeoutA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                    std::intptr_t lParam, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override {
    return inner_.SendMessageTimeoutA(window, msg, wParam, lParam, flags, timeoutMs, result);
  }
  int AllowSetForegroundWindow(std::uint32_t processId) override {
    return inner_.AllowSetForegroundWindow(processId);
  }
  WindowHandle CreateMessageWindow() override { return inner_.CreateMessageWindow(); }
  int DestroyWindow(WindowHandle window) override { return inner_.DestroyWindow(window); }
  std::intptr_t SendCopyDataTimeout(WindowHandle window, WindowHandle sender, std::uintptr_t tag,
                                    const std::string& bytes, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override {
    return inner_.SendCopyDataTimeout(window, sender, tag, bytes, flags, timeoutMs, result);
  }
  std::uint32_t GetWindowProcessId(WindowHandle window) override {
    return inner_.GetWindowProcessId(window);
  }
  std::uint32_t GetCurrentProcessId() override { return inner_.GetCurrentProcessId(); }
  bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t* sessionId) override {
    return inner_.ProcessIdToSessionId(processId, sessionId);
  }
  bool IsProcessOfCurrentUser(std::uint32_t processId) override {
    return inner_.IsProcessOfCurrentUser(processId);
  }

 private:
  void Record(const std::string& what) { events_.push_back("port: " + what); }
  FakeSession& inner_;
  Events& events_;
};

class RecordingRegistry : public Registry {
 public:
  RecordingRegistry(FakeRegistry& inner, Events& events) : inner_(inner), events_(events) {}

  // Runs once, right after the next key is opened (as another program might).
  std::function<void()> afterKeyOpen;

  // The hook runs after the inner call, so the caller already holds its handle when, for example,
  // the key is deleted. std::exchange empties the hook before running it, so a further open, even
  // one made by the hook itself, does not run it again.
  long RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                       std::uint32_t access, KeyHandle* result,
                       std::uint32_t* disposition) override {
    Record("RegOpen " + subKey);
    const long error = inner_.RegCreateKeyExA(root, subKey, options, access, result, disposition);
    if (afterKeyOpen) std::exchange(afterKeyOpen, nullptr)();
    return error;
  }
  // Logged under another name than RegCreateKeyExA, so a test can tell opening a key that must
  // exist from an open that creates a missing one. This path does not run afterKeyOpen.
  long RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                     KeyHandle* result) override {
    Record("RegOpenExisting " + subKey);
    return inner_.RegOpenKeyExA(root, subKey, access, result);
  }
  long RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override {
    return inner_.RegQueryValueExA(key, name, type, data, size);
  }
  long RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                      const std::uint8_t* data, std::uint32_t size) override {
    // The last byte is left out as the terminator of a string value: "0" arrives as two bytes and
    // is logged as "RegSet NAME = 0". The check for size 0 matters because size is unsigned, and 0
    // - 1 would become a huge length.
    Record("RegSet " + name + " = " +
           std::string(reinterpret_cast<const char*>(data), size == 0 ? 0 : size - 1));
    return inner_.RegSetValueExA(key, name, type, data, size);
  }
  long RegCloseKey(KeyHandle key) override {
    Record("RegClose");
    return inner_.RegCloseKey(key);
  }

 private:
  void Record(const std::string& what) { events_.push_back("port: " + what); }
  FakeRegistry& inner_;
  Events& events_;
};

// A walk calls FindFirstFileA once per folder it enters, so the first pattern alone is logged.
// That shows where the walk began and how it lies relative to other calls, without tying the tests
// to the folders visited after it.
class RecordingFiles : public FileSystem {
 public:
  RecordingFiles(FakeFileSystem& inner, Events& events) : inner_(inner), events_(events) {}

  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override {
    // The flag lasts until StartNewLog, which World::Run calls through RecordingPorts before each
    // handler. Without that reset, a walk in a second handler would leave no trace in its log.
    if (!walkSeen_) events_.push_back("port: FindFirst " + pattern);  // where the walk starts
    walkSeen_ = true;
    return inner_.FindFirstFileA(pattern, data);
  }
  int FindNextFileA(FindHandle search, FindData* data) override {
    return inner_.FindNextFileA(search, data);
  }
  int FindClose(FindHandle search) override { return inner_.FindClose(search); }
  std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) override {
    // The buffer must arrive cleared, so that a query that writes nothing
    // leaves an empty text rather than whatever the stack held.
    const bool cleared = std::all_of(buffer, buffer + size, [](char c) { return c == '\0'; });
    events_.push_back("port: GetWindowsDirectory " + std::to_string(size) +
                      (cleared ? "" : " (buffer not cleared)"));
    return inner_.GetWindowsDirectoryA(buffer, size);
  }
  bool GetFinalPathNameA(const std::string& path, std::string* finalPath) override {
    return inner_.GetFinalPathNameA(path, finalPath);
  }
  std::uint32_t GetFileAttributesA(const std::string& path) override {
    return inner_.GetFileAttributesA(path);
  }
  bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::uint32_t size,
                     std::string* bytes) override {
    return inner_.ReadFileBytes(path, offset, size, bytes);
  }
  bool IsDBCSLeadByte(std::uint8_t byte) override { return inner_.IsDBCSLeadByte(byte); }
  std::uint32_t GetACP() override { return inner_.GetACP(); }

  void StartNewLog() { walkSeen_ = false; }

 private:
  FakeFileSystem& inner_;
  Events& events_;
  bool walkSeen_ = false;
};

// The recorders of one World, and the ports TForm1 gets: the recorders, and
// the in-memory ports it does not record.
struct RecordingPorts {
  // The ports list mixes both kinds: settings, registry, files and session go through recorders,
  // while programs, clock and power go straight to the in-memory versions and leave no log
  // entries.
  RecordingPorts(FakePorts& fake, Events& events)
      : settings(fake.settings, events),
        registry(fake.registry, events),
        files(fake.files, events),
        session(fake.session, events),
        ports{settings, registry, files, fake.programs, session, fake.clock, fake.power} {}

  void StartNewLog() { files.StartNewLog(); }

  // Members are initialised in the order they are declared, whatever order the constructor lists.
  // The recorders must stay above ports, which is built from them.
  RecordingSettings settings;
  RecordingRegistry registry;
  RecordingFiles files;
  RecordingSession session;
  Ports ports;
};

// The same path appears written out in the snapshot keys further down, in WithString and in the
// deleted key test, so a change here has to be made there too.
constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kInitialPath = "C:\\WINDOWS\\SYSTEM32\\LOGON.SCR";

// One Windows, one window and one TForm1 on them. Windows starts as the in-memory
// ports do: the screensaver enabled, 600 s, no desktop values; the fixture below
// adds the values a configured Windows has.
struct World {
  // The order of these members is their construction order: the recorders and the view refer to
  // events, the recorders to fake, and the form is built from port and view. Reordering them would
  // hand out references to objects that do not exist yet.
  Events events;
  FakePorts fake;
  RecordingPorts port{fake, events};
  FakeView view{events};
  TForm1 form{port.ports, view};

  // Runs a handler as the shell does and returns what it logged.
  template <typename Handler>
  Events Run(Handler handler) {
    // Clearing the log first means that the result holds just this handler's events. Anything a
    // test changes directly before the call is not part of it.
    events.clear();
    port.StartNewLog();
    // RunHandler turns an exception from the handler into an error box entry, so a failing handler
    // ends in the returned log and not in the test itself. The key count is checked afterwards, so
    // it also covers handlers that ended by an exception with a key open.
    RunHandler(view, [&] { handler(form); });
    EXPECT_EQ(fake.registry.OpenKeyCount(), 0) << "a desktop key was left open";
    // Returned by value, so a log kept from one run is unaffected when the next run clears events.
    return events;
  }
  Events Create() {
    return Run([](TForm1& f) { f.FormCreate(); });
  }
  Events Show() {
    return Run([](TForm1& f) { f.FormShow(); });
  }

  // A REG_DWORD is four bytes with the lowest first, so this covers values from 0 to 255:
  // SetDword(name, 1) stores {1, 0, 0, 0}.
  void SetDword(const std::string& name, std::uint8_t low) {
    fake.registry.SetValue(kDesktopKey, name, kRegDword, {low, 0, 0, 0});
  }
  // The text of a REG_SZ value; nothing when the value is missing.
  std::optional<std::string> StringValue(const std::string& name) const {
    // The value is read from the in-memory registry itself, not through the recorder, so checking
    // a value adds nothing to the log.
    const std::optional<FakeRegistry::Value> value = fake.registry.GetValue(kDesktopKey, name);
    if (!value) return std::nullopt;
    EXPECT_EQ(value->type, kRegSz) << name;
    EXPECT_FALSE(value->bytes.empty()) << name;
    // The expectation above reports an empty value but does not stop the function. This return is
    // needed because end() - 1 on an empty vector would be invalid.
    if (value->bytes.empty()) return std::string();
    // Drops exactly one byte, taken to be the terminator: the bytes {'0', 0} give "0". Further
    // zero bytes would remain in the returned text and show up in the comparison.
    return std::string(value->bytes.begin(), value->bytes.end() - 1);
  }
};

class MainFormTest : public ::testing::Test {
 protected:
  // These values belong to w alone. Tests that build their own World in a loop start without
  // desktop values and set what they need. The file at kInitialPath is not created here either, so
  // a test that needs a startable screensaver must add it.
  MainFormTest() {
    // A screensaver set up the way a fresh Windows has it.
    w.fake.settings.SetScreenSaverActiveState(true);
    // 900 seconds is where the "15" in many expectations comes from: 900 / 60 = 15 minutes.
    w.fake.settings.SetTimeoutSeconds(900);
    w.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", kInitialPath);
    w.fake.registry.SetString(kDesktopKey, "ScreenSaverIsSecure", "0");
  }
  World w;
};

// The entries of a log that start with one of the prefixes.
Events Only(const Events& all, std::initializer_list<const char*> prefixes) {
  // The kept entries stay in log order, which is what makes the result usable for checking the
  // order across window and ports.
  Events kept;
  for (const std::string& event : all) {
    for (const char* prefix : prefixes) {
      // rfind with position 0 can match at the very start alone, so this is a prefix test that
      // does not search the rest of the entry.
      if (event.rfind(prefix, 0) == 0) {
        kept.push_back(event);
        // Stops at the first matching prefix, so an entry that matches two overlapping prefixes is
        // still kept once.
        break;
      }
    }
  }
  return kept;
}
Events ViewOnly(const Events& all) { return Only(all, {"view: "}); }
// Counts by prefix, so a short one can match more than intended. "port: SPI 17" would also count
// an action such as 170, which a trailing space prevents.
int Count(const Events& all, const char* prefix) {
  return static_cast<int>(Only(all, {prefix}).size());
}

const Events kTraySideEnabled = {"view: Menu = &Disable screensaver", "view: Picture = 1",
                                 "view: RefreshTrayIcon",
                                 "view: Hint = Click to turn screensaver on"};
// Spliced into longer expectations after the StaticText2 entry, as the form updates the window
// side first and the tray side after it. The icon is refreshed after menu and picture but before
// the hint.
const Events kTraySideDisabled = {"view: Menu = &Enable screensaver", "view: Picture = 0",
                                  "view: RefreshTrayIcon",
                                  "view: Hint = Right click to enable screensaver"};

// =========================================================================
// Creation and showing of the window
// =========================================================================

TEST_F(MainFormTest, CreationFillsTheDisplayTable) {
  // Both a top-level file and one in a subfolder are added, so the expected list shows that the
  // walk goes into folders. The file at kInitialPath does double duty: it is also the chosen
  // screensaver, and with it present the hint offers to turn the screensaver on.
  w.fake.files.SetWindowsDirectory("C:\\WINDOWS");
  w.fake.files.AddFile("C:\\WINDOWS\\a.scr");
  w.fake.files.AddFile(kInitialPath);

  // Before creation ends the window holds what its layout configures.
  EXPECT_EQ(w.view.texts.at(Control::StaticText1), "N/A");
  EXPECT_EQ(w.view.texts.at(Control::StaticText2), "Screensaver is: ON");
  EXPECT_EQ(w.view.texts.at(Control::Edit1), "1");
  EXPECT_EQ(w.view.texts.at(Control::Label7), "n/a");
  EXPECT_TRUE(w.view.items.empty());

  const Events log = w.Create();

  EXPECT_EQ(w.form.WinDir(), "C:\\WINDOWS");
  // The sequence fixes the order of creation: find the Windows directory, fill the list, show the
  // timeout, present the state on both sides, and name the current screensaver last. Edit1 has no
  // entry because creation leaves it at its configured text.
  EXPECT_EQ(
      Only(log, {"port: GetWindowsDirectory", "port: FindFirst", "view: "}),
      (Events{"port: GetWindowsDirectory 255", "port: FindFirst C:\\WINDOWS\\*",
              "view: Append C:\\WINDOWS\\a.scr", "view: Append C:\\WINDOWS\\SYSTEM32\\LOGON.SCR",
              "view: StaticText1 = 15", "view: StaticText2 = Screensaver is: ON",
              "view: Menu = &Disable screensaver", "view: Picture = 1", "view: RefreshTrayIcon",
              "view: Hint = Click to turn screensaver on", "view: Label7 = LOGON.SCR"}));
  EXPECT_EQ(w.view.texts.at(Control::Edit1), "1");
  // Both sides are presented as Windows has it, enabled included.
  EXPECT_EQ(w.view.menuCaption, "&Disable screensaver");
  EXPECT_EQ(w.view.picture, kPictureEnabled);
  EXPECT_EQ(w.view.hint, "Click to turn screensaver on");
}

TEST_F(MainFormTest, CreationWhileDisabledPresentsBothSides) {
  w.fake.settings.SetScreenSaverActiveState(false);
  // No screensaver file exists here, so no Append entries come first. The tray texts for the
  // disabled state are the same whether or not the chosen file is there.
  Events expected = {"view: StaticText1 = 15", "view: StaticText2 = Screensaver is: OFF"};
  expected.insert(expected.end(), kTraySideDisabled.begin(), kTraySideDisabled.end());
  expected.push_back("view: Label7 = LOGON.SCR");
  EXPECT_EQ(ViewOnly(w.Create()), expected);
}

TEST_F(MainFormTest, CreationWithAFailedStateQueryPresentsDisabled) {
  // Windows itself still has the screensaver on here; only the query fails. The test pins that an
  // unanswered query is presented as OFF, not as the last or configured state.
  w.port.settings.failingSpiActions = {kSpiGetScreenSaveActive};
  const Events log = ViewOnly(w.Create());
  EXPECT_EQ(w.view.texts.at(Control::StaticText2), "Screensaver is: OFF");
  EXPECT_EQ(Only(log, {"view: Menu", "view: Picture", "view: Refresh", "view: Hint"}),
            kTraySideDisabled);
}

TEST_F(MainFormTest, CreationShowsTheTimeoutInWholeMinutes) {
  struct Case {
    int seconds;
    bool queryFails;
    const char* shown;
  };
  // The division drops the remainder: 90 / 60 gives 1 and 59 / 60 gives 0. 7200 seconds gives 120,
  // so showing is not held to the 60 minute limit that Set applies. In the last case Windows holds
  // 900 seconds, but the failed query shows "0" and not "15".
  for (const Case& c : {Case{90, false, "1"}, Case{7200, false, "120"}, Case{59, false, "0"},
                        Case{900, true, "0"}}) {
    World world;
    world.fake.settings.SetTimeoutSeconds(c.seconds);
    if (c.queryFails) world.port.settings.failingSpiActions = {kSpiGetScreenSaveTimeout};
    world.Create();
    EXPECT_EQ(world.view.texts.at(Control::StaticText1), c.shown)
        << c.seconds << " s, query fails: " << c.queryFails;
  }
}

TEST_F(MainFormTest, CurrentScreenSaverShowsTheFileNamePart) {
  struct Case {
    std::optional<std::string> stored;  // none: the value is missing
    const char* shown;
  };
  // The name is what follows the last backslash or colon: "A:LOGO.SCR" gives "LOGO.SCR", and a
  // path ending in a backslash gives an empty name. A missing value is treated like an empty one
  // and must not raise an error box.
  const Case cases[] = {{"C:\\WINDOWS\\SYSTEM\\LOGON.SCR", "LOGON.SCR"},
                        {"LOGON.SCR", "LOGON.SCR"},
                        {"A:LOGO.SCR", "LOGO.SCR"},
                        {"C:\\WINDOWS\\", ""},
                        {"", ""},
                        {std::nullopt, ""}};
  for (const Case& c : cases) {
    World world;
    // A plain World has no SCRNSAVE.EXE value, so skipping this line is what produces the missing
    // case. The fixture's w would already hold one.
    if (c.stored) world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", *c.stored);
    const Events log = world.Create();
    EXPECT_EQ(world.view.texts.at(Control::Label7), c.shown)
        << "stored: " << c.stored.value_or("(missing)");
    EXPECT_EQ(Count(log, "view: ErrorBox"), 0);
  }
}

TEST_F(MainFormTest, PathStoredAsNumberShowsTheErrorAndKeepsLabel7) {
  const std::string saver = w.fake.files.WindowsDirectory() + "\\x.scr";
  w.fake.files.AddFile(saver);
  // Replaces the string that the fixture stored, so the value exists but with the type REG_DWORD.
  // Reading it as text is what raises the error.
  w.SetDword("SCRNSAVE.EXE", 1);

  // The steps before the failing one have run; Label7 keeps "n/a". No
  // screensaver can start from such a value: a click locks the computer.
  const Events present = {"view: StaticText2 = Screensaver is: ON",
                          "view: Menu = &Disable screensaver", "view: Picture = 1",
                          "view: RefreshTrayIcon", "view: Hint = Click to lock the computer"};
  // Reading the name for Label7 is the last step, so everything before it appears in full and the
  // error box closes the log. An entry for Label7 is missing because the exception leaves the
  // handler before the text is set.
  Events expected = {"view: Append " + saver, "view: StaticText1 = 15"};
  expected.insert(expected.end(), present.begin(), present.end());
  expected.push_back("view: ErrorBox Invalid data type for 'SCRNSAVE.EXE'");
  EXPECT_EQ(ViewOnly(w.Create()), expected);
  EXPECT_EQ(w.view.texts.at(Control::Label7), "n/a");

  // Each later opening refreshes the list (unchanged on disk: untouched),
  // presents the state and shows the same box.
  expected = present;
  expected.push_back("view: ErrorBox Invalid data type for 'SCRNSAVE.EXE'");
  EXPECT_EQ(ViewOnly(w.Show()), expected);
  EXPECT_EQ(w.view.texts.at(Control::Label7), "n/a");
}

TEST_F(MainFormTest, NoScreenSaverFilesLeavesTheListEmpty) {
  // A folder to enter and a file with another extension: the walk has something to visit, yet
  // nothing may reach the list.
  w.fake.files.AddDirectory(w.fake.files.WindowsDirectory() + "\\SYSTEM32");
  w.fake.files.AddFile(w.fake.files.WindowsDirectory() + "\\SYSTEM32\\notepad.exe");
  EXPECT_EQ(Count(w.Create(), "view: Append"), 0);
  EXPECT_TRUE(w.view.items.empty());

  // One appears and goes again between two openings.
  const std::string saver = w.fake.files.WindowsDirectory() + "\\SYSTEM32\\new.scr";
  w.fake.files.AddFile(saver);
  // After creation the list counts as complete even though it is empty, so a new file arrives as
  // an Insert at index 0 and not as an Append.
  EXPECT_EQ(Only(w.Show(), {"view: Insert", "view: Delete"}), (Events{"view: Insert 0 " + saver}));
  w.fake.files.RemoveEntry(saver);
  EXPECT_EQ(Only(w.Show(), {"view: Insert", "view: Delete"}), (Events{"view: Delete 0"}));
  EXPECT_TRUE(w.view.items.empty());
}

TEST_F(MainFormTest, ShowingRefreshesListStateAndLabel7) {
  const std::string dir = w.fake.files.WindowsDirectory();
  w.fake.files.AddFile(dir + "\\old.scr");
  w.Create();
  // Written straight into the window, so the form is not told of it. Since the expected log has no
  // Delete for this item, the form must compare the walk with the paths it listed itself, not with
  // the captions now on display.
  w.view.items[0] = "edited in place";
  w.view.selected = 0;

  // Changed elsewhere while the window was hidden.
  w.fake.settings.SetTimeoutSeconds(120);
  w.fake.settings.SetScreenSaverActiveState(false);
  w.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", dir + "\\new.scr");
  w.fake.files.AddFile(dir + "\\new.scr");

  // The list is brought up to date item by item: the edited, selected item
  // stays as the user left it. The state is read from Windows; the timeout
  // keeps what the window showed (a change by another program arrives as
  // WM_SETTINGCHANGE).
  Events expected = {"view: Insert 1 " + dir + "\\new.scr",
                     "view: StaticText2 = Screensaver is: OFF"};
  expected.insert(expected.end(), kTraySideDisabled.begin(), kTraySideDisabled.end());
  expected.push_back("view: Label7 = new.scr");
  EXPECT_EQ(ViewOnly(w.Show()), expected);
  // The file behind the edited caption is still on disk, so its entry stays in place with the
  // user's text. The new entry comes in after it, at index 1, and the selection at 0 does not
  // move.
  EXPECT_EQ(w.view.items, (std::vector<std::string>{"edited in place", dir + "\\new.scr"}));
  EXPECT_EQ(w.view.selected, 0u);
  EXPECT_EQ(w.view.texts.at(Control::StaticText1), "15");
}

// The power line is read at every opening and on each power notification,
// from Windows as it is then; the in-memory Windows answers as Wine does
// until the test gives it a plan.
TEST_F(MainFormTest, PowerLineIsReadAtOpeningAndOnEachChange) {
  w.Create();
  w.Show();
  EXPECT_EQ(w.view.texts.at(Control::PowerLine), "Plugged in: the power plan could not be read");

  const PowerGuid scheme = {1, 2, 3};
  w.fake.power.SetActiveScheme(kErrorSuccess, scheme);
  // Mains and battery get different screen times, so the text shows which set was read: 600
  // seconds gives "10 min" and 120 seconds gives "2 min". Sleep is 0 on both, shown as "never",
  // and the lock value 1 is shown as "sign-in on wake".
  for (const bool ac : {true, false}) {
    w.fake.power.SetValueIndex(ac, kVideoSubgroupGuid, kVideoPowerdownTimeoutGuid, kErrorSuccess,
                               ac ? 600 : 120);
    w.fake.power.SetValueIndex(ac, kSleepSubgroupGuid, kStandbyTimeoutGuid, kErrorSuccess, 0);
    w.fake.power.SetValueIndex(ac, kNoSubgroupGuid, kConsoleLockGuid, kErrorSuccess, 1);
  }
  w.Run([](TForm1& f) { f.OnPowerSettingChange(); });
  EXPECT_EQ(w.view.texts.at(Control::PowerLine),
            "Plugged in: screen off 10 min, sleep never, sign-in on wake");

  // The plan is unchanged here and just the power source switches. The text must follow it on the
  // notification alone, without a new opening.
  w.fake.power.SetPowerStatus(true, kAcLineOffline);
  w.Run([](TForm1& f) { f.OnPowerSettingChange(); });
  EXPECT_EQ(w.view.texts.at(Control::PowerLine),
            "On battery: screen off 2 min, sleep never, sign-in on wake");

  // The failed query is what counts, not the offline value passed along with it: the line says
  // that the source could not be read and does not fall back to "On battery".
  w.fake.power.SetPowerStatus(false, kAcLineOffline);
  w.Show();
  EXPECT_EQ(w.view.texts.at(Control::PowerLine), "The power source could not be read");
}

// Below the timeout: a note while the timeout would start nothing, shown at
// creation, opening and after Change, gone once a screensaver is there.
TEST_F(MainFormTest, SaverNoteSaysWhenTheTimeoutStartsNothing) {
  const std::string present = "C:\\WINDOWS\\present.scr";
  struct Case {
    const char* name;
    std::function<void(World&)> setUp;
    const char* note;
  };
  const Case cases[] = {
      {"a screensaver whose file is there", [](World&) {}, ""},
      {"none chosen",
       [](World& world) { world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", ""); },
       kNoteNoScreenSaver},
      {"no value",
       [](World& world) { world.fake.registry.DeleteValue(kDesktopKey, "SCRNSAVE.EXE"); },
       kNoteNoScreenSaver},
      {"its file missing",
       [](World& world) {
         world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", "C:\\WINDOWS\\gone.scr");
       },
       kNoteScreenSaverMissing},
      {"a folder of that name",
       [](World& world) {
         world.fake.files.AddDirectory("C:\\WINDOWS\\folder.scr");
         world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", "C:\\WINDOWS\\folder.scr");
       },
       kNoteScreenSaverMissing},
      {"the policy's, missing",
       [](World& world) {
         // The desktop value still names the file that exists, so the note can come from the
         // policy's path alone. The case shows that the policy's screensaver is looked at in
         // preference to the user's.
         world.fake.registry.SetString(
             "Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop", "SCRNSAVE.EXE",
             "C:\\WINDOWS\\gone.scr");
       },
       kNoteScreenSaverMissing},
  };
  for (const Case& c : cases) {
    World world;
    world.fake.files.AddFile(present);
    world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", present);
    // Applied on top of a working setup, so each case spells out just what it changes, and the
    // first case changes nothing.
    c.setUp(world);
    world.Create();
    EXPECT_EQ(world.view.texts.at(Control::SaverNote), c.note) << c.name << ", created";
    // Without a planted text, an opening that wrote nothing would pass as well, because creation
    // has already set the right note. The cases that expect "" show that the note is actively
    // cleared.
    world.view.texts[Control::SaverNote] = "stale";
    world.Show();
    EXPECT_EQ(world.view.texts.at(Control::SaverNote), c.note) << c.name << ", opened";
  }
  // Change to a screensaver that is there takes the note away.
  w.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", "");
  w.fake.files.AddFile(present);
  w.Create();
  ASSERT_EQ(w.view.texts.at(Control::SaverNote), kNoteNoScreenSaver);
  // Change needs a selected entry that names an existing file. Both the item and the selection are
  // set directly, since the chosen value was empty and only the list matters for the command.
  w.view.items = {present};
  w.view.selected = 0;
  w.Run([](TForm1& f) { f.StaticText6Click(); });
  EXPECT_EQ(w.view.texts.at(Control::SaverNote), "");
}

TEST_F(MainFormTest, UnreportedWindowsDirectoryGivesAnEmptyWinDirAndNoSearch) {
  // Refused, and too long for the buffer: either way nothing was written, and
  // the list stays empty instead of "\*.scr" walking the whole current drive.
  World refused;
  refused.fake.files.FailCall("GetWindowsDirectoryA");
  World tooLong;
  // "C:\" and 300 letters make 303 characters, which cannot fit the 255 byte buffer that the form
  // passes.
  tooLong.fake.files.SetWindowsDirectory("C:\\" + std::string(300, 'w'));
  // The loop goes over pointers so that both cases use the Worlds set up above. A copy would have
  // recorders and a form that still refer to the original's members.
  for (World* world : {&refused, &tooLong}) {
    world->fake.files.AddFile("C:\\stray.scr");
    const Events log = world->Create();
    EXPECT_EQ(world->form.WinDir(), "");
    // The directory query is the sole entry, so no search was started at all. The stray file on
    // the drive would turn up in the list if one had begun at the root.
    EXPECT_EQ(Only(log, {"port: GetWindowsDirectory", "port: FindFirst"}),
              (Events{"port: GetWindowsDirectory 255"}));
    EXPECT_TRUE(world->view.items.empty());
    world->form.FormShow();
    EXPECT_TRUE(world->view.items.empty());
  }
}

// =========================================================================
// Set
// =========================================================================

TEST_F(MainFormTest, SetTakesTheTypedMinutes) {
  struct Case {
    const char* typed;
    int secondsAfter;      // Windows' timeout afterwards
    const char* shown;     // StaticText1 afterwards
    const char* shownBox;  // the message or error box, if any
  };
  // Accepted values run from 1 to 60 minutes and are stored as seconds, so "60" gives 3600. "$A"
  // is read as hexadecimal 10 and gives 600. "0", "61" and " -5" are valid numbers outside the
  // range and get the message; the empty text is no number at all and gets the conversion's error
  // box.
  const Case cases[] = {
      {"1", 60, "1", nullptr},
      {"60", 3600, "60", nullptr},
      {"05", 300, "05", nullptr},
      {"$A", 600, "$A", nullptr},
      {"0", 900, "15", "view: Message Tavren cannot set timeout!"},
      {"61", 900, "15", "view: Message Tavren cannot set timeout!"},
      {" -5", 900, "15", "view: Message Tavren cannot set timeout!"},
      {"", 900, "15", "view: ErrorBox '' is not a valid integer value."},
  };
  for (const Case& c : cases) {
    World world;
    world.fake.settings.SetTimeoutSeconds(900);
    world.Create();
    world.view.texts[Control::Edit1] = c.typed;
    const Events log = world.Run([](TForm1& f) { f.Button1Click(); });
    EXPECT_EQ(world.fake.settings.TimeoutSeconds(), c.secondsAfter) << "typed [" << c.typed << "]";
    EXPECT_EQ(world.view.texts.at(Control::StaticText1), c.shown) << "typed [" << c.typed << "]";
    // StaticText1 takes the typed text as it stands, not the parsed number, so "05" and "$A"
    // appear unchanged. A refused entry leaves just the box in the window's log and the shown
    // timeout untouched.
    const Events expected =
        c.shownBox ? Events{c.shownBox} : Events{std::string("view: StaticText1 = ") + c.typed};
    EXPECT_EQ(ViewOnly(log), expected) << "typed [" << c.typed << "]";
  }
}

TEST_F(MainFormTest, SetBeforeAnyEditUsesTheConfiguredOne) {
  w.Create();
  w.Run([](TForm1& f) { f.Button1Click(); });
  // The configured text "1" is one minute, hence 60 seconds. Creation must not copy the current 15
  // minutes into Edit1, or this would yield 900.
  EXPECT_EQ(w.fake.settings.TimeoutSeconds(), 60);
  EXPECT_EQ(w.view.texts.at(Control::StaticText1), "1");
}

TEST_F(MainFormTest, SetRefusedByWindowsShowsTheMessage) {
  w.Create();
  w.fake.settings.FailCall("SystemParametersInfoA");
  w.view.texts[Control::Edit1] = "10";
  const Events log = w.Run([](TForm1& f) { f.Button1Click(); });
  // The request is well formed: 10 minutes become 600 seconds in the call. The display changes
  // after Windows has accepted the value, so a refusal leaves "15", which still matches the 900
  // seconds in force.
  EXPECT_EQ(Only(log, {"port: SPI", "view: "}),
            (Events{"port: SPI 15 600 0", "view: Message Tavren cannot set timeout!"}));
  EXPECT_EQ(w.view.texts.at(Control::StaticText1), "15");
  EXPECT_EQ(w.fake.settings.TimeoutSeconds(), 900);
}

// =========================================================================
// Enable/Disable
// =========================================================================

// The switch, then the state as read back from Windows, window side first.
const Events kToggleOn = {"port: SPI 17 1 0",
                          "view: StaticText2 = Screensaver is: ON",
                          "view: Menu = &Disable screensaver",
                          "view: Picture = 1",
                          "view: RefreshTrayIcon",
                          "view: Hint = Click to turn screensaver on"};
// The second number in the SPI entry is the requested state, 0 for off and 1 for on. The four tray
// entries equal kTraySideDisabled and have to change together with it.
const Events kToggleOff = {"port: SPI 17 0 0",
                           "view: StaticText2 = Screensaver is: OFF",
                           "view: Menu = &Enable screensaver",
                           "view: Picture = 0",
                           "view: RefreshTrayIcon",
                           "view: Hint = Right click to enable screensaver"};
// Leaves out the queries of the current state, SPI 16, so that the comparison covers the switch
// and the display. The test below checks the place of the first query on its own.
Events Toggled(const Events& log) { return Only(log, {"port: SPI 17", "view: "}); }

TEST_F(MainFormTest, ToggleFollowsWindowsNotTheCaption) {
  struct Case {
    const char* caption;
    bool windowsActive;
    bool enables;
  };
  // The third and fourth cases put caption and Windows at odds. A handler that trusted the caption
  // would switch off in the third, where Windows is already off, and switch on in the fourth.
  const Case cases[] = {
      {"Screensaver is: ON", true, false},
      {"Screensaver is: OFF", false, true},
      {"Screensaver is: ON", false, true},  // switched off elsewhere, unannounced
      {"Screensaver is: OFF", true, false},
  };
  // With the chosen file present, the hint for the enabled state is "Click to turn screensaver
  // on". Without it the form would offer to lock the computer, and kToggleOn would not match.
  w.fake.files.AddFile(kInitialPath);
  for (const Case& c : cases) {
    w.fake.settings.SetScreenSaverActiveState(c.windowsActive);
    w.view.texts[Control::StaticText2] = c.caption;
    const Events log = w.Run([](TForm1& f) { f.Button2Click(); });
    EXPECT_EQ(w.fake.settings.ScreenSaverActiveState(), c.enables) << "[" << c.caption << "]";
    // Windows is asked, told, and asked again; then every element shows what
    // it answered.
    EXPECT_EQ(Toggled(log), c.enables ? kToggleOn : kToggleOff) << "[" << c.caption << "]";
    // The first of the query and switch entries must be the query: the new state is the opposite
    // of what Windows answers, so it has to be known before the switch is sent.
    EXPECT_EQ(Only(log, {"port: SPI 16", "port: SPI 17"}).front(), "port: SPI 16 0 0");
  }
}

TEST_F(MainFormTest, ToggleTwiceRestoresAllFourElements) {
  w.fake.files.AddFile(kInitialPath);
  w.Create();
  w.Run([](TForm1& f) { f.Button2Click(); });
  // The state is checked between the two clicks as well. Otherwise two clicks that both did
  // nothing would pass for a restored state.
  EXPECT_FALSE(w.fake.settings.ScreenSaverActiveState());
  w.Run([](TForm1& f) { f.Button2Click(); });
  EXPECT_TRUE(w.fake.settings.ScreenSaverActiveState());
  EXPECT_EQ(w.view.texts.at(Control::StaticText2), "Screensaver is: ON");
  EXPECT_EQ(w.view.menuCaption, "&Disable screensaver");
  EXPECT_EQ(w.view.picture, 1);
  EXPECT_EQ(w.view.hint, "Click to turn screensaver on");
}

TEST_F(MainFormTest, ToggleRefusedByWindowsShowsWhatWindowsKept) {
  w.fake.files.AddFile(kInitialPath);
  w.fake.settings.RefuseScreenSaverSwitches(true);
  // kToggleOn describes the display after the refusal, because the read-back still says on. Only
  // the request differs, so its first entry is replaced by the one that asks for off.
  Events expected = kToggleOn;
  expected.front() = "port: SPI 17 0 0";  // asked to switch off; still on
  EXPECT_EQ(Toggled(w.Run([](TForm1& f) { f.Button2Click(); })), expected);
  EXPECT_TRUE(w.fake.settings.ScreenSaverActiveState());
  // Windows' answer differs from what was asked, and the form remembers that the switch has not
  // taken effect instead of treating the command as finished.
  EXPECT_TRUE(w.form.SwitchPending());
}

// =========================================================================
// Key-up hook
// =========================================================================

TEST_F(MainFormTest, KeyUpRunsCommandsOnAltAloneOnly) {
  struct Case {
    std::uint16_t key;
    ShiftState shift;
    int toggles;
    int locks;
  };
  // The three flags of a ShiftState are shift, ctrl and alt in that order, so kAlt sets just the
  // last one.
  constexpr ShiftState kNone{};
  constexpr ShiftState kAlt{false, false, true};
  constexpr ShiftState kShiftAlt{true, false, true};
  constexpr ShiftState kCtrlAlt{false, true, true};
  constexpr ShiftState kCtrl{false, true, false};
  constexpr ShiftState kShift{true, false, false};
  // Of the keys tried, 0x45 toggles and 0x53 locks, and both need Alt with neither Shift nor Ctrl.
  // The other codes do nothing even with Alt alone.
  const Case cases[] = {
      {0x45, kAlt, 1, 0},     {0x45, kNone, 0, 0}, {0x45, kShiftAlt, 0, 0},
      {0x45, kCtrlAlt, 0, 0}, {0x45, kCtrl, 0, 0}, {0x45, kShift, 0, 0},
      {0x53, kAlt, 0, 1},     {0x53, kNone, 0, 0}, {0x53, kShiftAlt, 0, 0},
      {0x53, kCtrlAlt, 0, 0}, {0x65, kAlt, 0, 0},  {0x73, kAlt, 0, 0},
      {0x12, kAlt, 0, 0},     {0x4C, kAlt, 0, 0},  {0x52, kAlt, 0, 0},
  };
  for (const Case& c : cases) {
    World world;
    std::uint16_t key = c.key;
    // The key is handed over as a variable that the handler could change. The check below requires
    // it to keep its value, so the key stays available to whatever handles it next.
    const Events log = world.Run([&](TForm1& f) { f.FormKeyUp(key, c.shift); });
    const std::string what = "key " + std::to_string(c.key) + " shift " +
                             std::to_string(c.shift.shift) + " ctrl " +
                             std::to_string(c.shift.ctrl) + " alt " + std::to_string(c.shift.alt);
    EXPECT_EQ(Count(log, "port: SPI 17 "), c.toggles) << what;
    // No screensaver is chosen here: Lock locks the computer itself.
    EXPECT_EQ(Count(log, "port: LockWorkStation"), c.locks) << what;
    EXPECT_EQ(Count(log, "view: ErrorBox"), 0) << what;
    EXPECT_EQ(key, c.key) << "key changed, " << what;
    // For a combination that is not a command the log must be empty altogether, so not even a
    // query may be sent to Windows.
    if (c.toggles + c.locks == 0) {
      EXPECT_EQ(log, Events{}) << what;
    }
  }
}

// =========================================================================
// Lock Screen and Run Screensaver
// =========================================================================

constexpr const char* kStart = "port: Post 274 61760 0 to desktop";

// Lets one loop cover both commands, so the tests can state side by side where they differ.
void RunLaunch(TForm1& form, bool lock) {
  if (lock) {
    form.Button3Click();
  } else {
    form.runbtnClick();
  }
}

TEST_F(MainFormTest, LockAndRunSetTheSecureValueThenStart) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // REG_SZ text; none: missing
    bool lockWrites;
  };
  // Lock writes "1" only over a value that is exactly "0". " 0", "00", an empty text and a missing
  // value all stay as they are. The tests run each state with both commands, and Run writes "0"
  // whatever it finds.
  const Case cases[] = {
      {"zero", "0", true},         {"one", "1", false},          {"missing", std::nullopt, false},
      {"blank zero", " 0", false}, {"double zero", "00", false}, {"empty", "", false},
  };
  for (const Case& c : cases) {
    for (const bool lock : {true, false}) {
      World world;
      world.fake.settings.SetScreenSaverActiveState(true);
      world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", kInitialPath);
      world.fake.files.AddFile(kInitialPath);
      // Nothing is written for the missing case, which works because this World starts without the
      // value.
      if (c.before) world.fake.registry.SetString(kDesktopKey, "ScreenSaverIsSecure", *c.before);

      const Events log = world.Run([lock](TForm1& f) { RunLaunch(f, lock); });

      const std::string what = std::string(c.name) + (lock ? ", Lock" : ", Run");
      // The value, then the session flag, then the start (every key is closed:
      // World::Run checks).
      Events expected;
      // The order is the point here: the stored value and the session flag must be in place before
      // the start message is posted, since a screensaver that is already starting could otherwise
      // run with the old setting.
      if (!lock) expected.push_back("port: RegSet ScreenSaverIsSecure = 0");
      if (lock && c.lockWrites) expected.push_back("port: RegSet ScreenSaverIsSecure = 1");
      expected.push_back(lock ? "port: SPI 119 1 0" : "port: SPI 119 0 0");
      expected.push_back(kStart);
      EXPECT_EQ(Only(log, {"port: RegSet", "port: SPI 119", "port: Post", "port: Lock", "view: "}),
                expected)
          << what;

      // After Lock the value is "1" if it was written and otherwise just what it was before,
      // including missing. After Run it is "0" in all cases, "1" and missing included.
      const std::optional<std::string> after =
          lock ? (c.lockWrites ? std::optional<std::string>("1") : c.before) : "0";
      EXPECT_EQ(world.StringValue("ScreenSaverIsSecure"), after) << what;
      // The session flag follows the command and not the stored text: Lock sets it even where it
      // wrote nothing, for example with " 0" in the registry.
      EXPECT_EQ(world.fake.settings.ScreenSaveSecureState(), lock) << what;
    }
  }
}

TEST_F(MainFormTest, SecureValueStoredAsNumber) {
  w.fake.files.AddFile(kInitialPath);
  w.SetDword("ScreenSaverIsSecure", 0);

  // The error is shown over a locked computer.
  Events log = w.Run([](TForm1& f) { f.Button3Click(); });
  EXPECT_EQ(ViewOnly(log), Events{"view: ErrorBox Invalid data type for 'ScreenSaverIsSecure'"});
  // The failed read ends Lock's normal path before any write, flag or start, and the computer is
  // locked directly instead. The stored number is left in place, as the type check below confirms.
  EXPECT_EQ(Only(log, {"port: RegSet", "port: SPI 119", "port: Post", "port: Lock"}),
            Events{"port: LockWorkStation"});
  EXPECT_EQ(w.fake.registry.GetValue(kDesktopKey, "ScreenSaverIsSecure")->type, kRegDword);

  // Run does not read the old value, so its type cannot get in the way. It overwrites the number
  // with the text "0" and starts the screensaver without a box.
  log = w.Run([](TForm1& f) { f.runbtnClick(); });
  EXPECT_EQ(ViewOnly(log), Events{});
  EXPECT_EQ(Count(log, kStart), 1);
  EXPECT_EQ(w.StringValue("ScreenSaverIsSecure"), "0");
}

TEST_F(MainFormTest, LockAndRunInSequence) {
  w.fake.files.AddFile(kInitialPath);
  w.Run([](TForm1& f) { f.Button3Click(); });
  w.Run([](TForm1& f) { f.runbtnClick(); });
  // The first pair goes "0", "1", "0" and the second "0", "0", "1". The last command decides the
  // value, and an earlier one leaves nothing behind that stops it.
  EXPECT_EQ(w.StringValue("ScreenSaverIsSecure"), "0");

  w.Run([](TForm1& f) { f.runbtnClick(); });
  w.Run([](TForm1& f) { f.Button3Click(); });
  EXPECT_EQ(w.StringValue("ScreenSaverIsSecure"), "1");
  // Two pairs of commands make four starts, so none of them was skipped as a repeat.
  EXPECT_EQ(w.fake.session.PostedMessages().size(), 4u);
}

TEST_F(MainFormTest, DisabledScreenSaverLocksTheComputerAndRunSaysSo) {
  w.fake.files.AddFile(kInitialPath);
  w.fake.settings.SetScreenSaverActiveState(false);
  Events log = w.Run([](TForm1& f) { f.Button3Click(); });
  // Lock stores "1" before it finds that no screensaver can start, so the value changes although
  // the computer is locked by Windows itself. The next step relies on that "1": Run must leave it
  // alone.
  EXPECT_EQ(w.StringValue("ScreenSaverIsSecure"), "1");
  EXPECT_EQ(Only(log, {"port: Post", "port: Lock"}), Events{"port: LockWorkStation"});
  EXPECT_EQ(ViewOnly(log), Events{});

  // Nothing starts, so nothing is changed either.
  log = w.Run([](TForm1& f) { f.runbtnClick(); });
  EXPECT_EQ(w.StringValue("ScreenSaverIsSecure"), "1");
  EXPECT_EQ(Only(log, {"port: Post", "port: Lock", "port: RegSet"}), Events{});
  EXPECT_EQ(ViewOnly(log), Events{std::string("view: Message ") + kNoScreenSaverToRun});
  EXPECT_TRUE(w.fake.session.PostedMessages().empty());
}

// Lock cannot be sure a screensaver would ask for the password without the
// session's flag: it locks instead. Run needs no password.
TEST_F(MainFormTest, UnsupportedSessionFlagLocksInsteadAndRunStillRuns) {
  w.fake.files.AddFile(kInitialPath);
  w.fake.settings.SetScreenSaveSecureSupported(false);
  for (const bool lock : {true, false}) {
    const Events log = w.Run([lock](TForm1& f) { RunLaunch(f, lock); });
    // The request to set the flag is made in both cases and fails in both. Lock takes the failure
    // as a reason to use LockWorkStation, while Run goes on to post the start message.
    EXPECT_EQ(Only(log, {"port: SPI 119", "port: Post", "port: Lock", "view: "}),
              lock ? (Events{"port: SPI 119 1 0", "port: LockWorkStation"})
                   : (Events{"port: SPI 119 0 0", kStart}));
  }
}

TEST_F(MainFormTest, RefusedSecureWriteStartsNoScreensaverButLockStillLocks) {
  w.fake.files.AddFile(kInitialPath);
  w.fake.registry.RefuseWrites(kDesktopKey);
  for (const bool lock : {true, false}) {
    const Events log = w.Run([lock](TForm1& f) { RunLaunch(f, lock); });
    EXPECT_EQ(ViewOnly(log), Events{"view: ErrorBox Failed to set data for 'ScreenSaverIsSecure'"});
    // The write comes before the session flag in both commands, so its failure leaves the flag
    // unasked and nothing posted. Lock alone still has something to do after the error.
    EXPECT_EQ(Only(log, {"port: SPI 119", "port: Post", "port: Lock"}),
              lock ? Events{"port: LockWorkStation"} : Events{});
  }
  EXPECT_EQ(w.StringValue("ScreenSaverIsSecure"), "0");
}

// =========================================================================
// Change
// =========================================================================

TEST_F(MainFormTest, ChangeStoresTheSelectedCaptionAsItReads) {
  struct Case {
    const char* caption;
    const char* shown;
  };
  const Case cases[] = {
      {"C:\\WINDOWS\\SYSTEM32\\ssBeziers.scr", "ssBeziers.scr"},
      {"C:\\Program Files\\My Savers\\Deep Blue.scr", "Deep Blue.scr"},
      {"d:\\edited\\BY HAND.txt", "BY HAND.txt"},  // an in-place edit, stored as edited
  };
  for (const Case& c : cases) {
    w.fake.files.AddFile(c.caption);
    w.view.items = {"C:\\WINDOWS\\a.scr", c.caption};
    w.view.selected = 1;
    // The second round finds the same path already stored and must still write it and set the
    // label again; the command does not skip an unchanged value.
    for (int repeat = 0; repeat < 2; ++repeat) {  // again: the same text again
      const Events log = w.Run([](TForm1& f) { f.StaticText6Click(); });
      EXPECT_EQ(w.StringValue("SCRNSAVE.EXE"), c.caption);
      EXPECT_EQ(Only(log, {"port: RegSet", "view: "}),
                (Events{std::string("port: RegSet SCRNSAVE.EXE = ") + c.caption,
                        std::string("view: Label7 = ") + c.shown}));
    }
    // Neither the list nor its selection changes.
    EXPECT_EQ(w.view.selected, 1u);
    EXPECT_EQ(w.view.items, (std::vector<std::string>{"C:\\WINDOWS\\a.scr", c.caption}));
  }
}

TEST_F(MainFormTest, ChangeWithNothingSelectedTellsTheUser) {
  w.view.items = {"C:\\WINDOWS\\a.scr"};
  const Events log = w.Run([](TForm1& f) { f.StaticText6Click(); });
  // Only the policy is read (it may hold the screensaver); nothing is written.
  EXPECT_EQ(Only(log, {"view: ", "port: RegSet", "port: RegOpen Control"}),
            Events{"view: Message Select a screensaver in the list first."});
  EXPECT_EQ(w.StringValue("SCRNSAVE.EXE"), kInitialPath);
}

// A caption that names no file when read back is never stored: the error of a
// refused write, the setting and the shown name unchanged. Under a Western
// code page a name in another script comes back with "?" in it, which opens
// nothing; the same caption opens under 65001, where the name is whole.
TEST_F(MainFormTest, ChangeStoresOnlyAPathThatNamesAFile) {
  w.fake.files.AddFile("C:\\WINDOWS\\a.scr");
  w.fake.files.AddDirectory("C:\\WINDOWS\\folder.scr");
  // The hex escape ends at the backslash that follows it. A letter from a to f or a digit in that
  // place would be taken into the escape and change the name.
  w.fake.files.AddFile("C:\\WINDOWS\\\xD0\x96\\b.scr");  // Cyrillic "Zhe", in UTF-8
  // Gives the folder a second, plain name, "_~1". The same file can then be reached under a code
  // page that cannot express the Cyrillic letter, which is the sixth case below.
  w.fake.files.SetUnicodeName("C:\\WINDOWS\\\xD0\x96", "_~1");
  w.Create();
  struct Case {
    FakeFileSystem::CodePage codePage;
    std::string caption;
    bool stored;
  };
  const Case cases[] = {
      {FakeFileSystem::CodePage::kSingleByte, "C:\\WINDOWS\\gone.scr", false},
      {FakeFileSystem::CodePage::kSingleByte, "C:\\WINDOWS\\folder.scr", false},
      {FakeFileSystem::CodePage::kSingleByte, "C:\\WINDOWS\\?\\b.scr", false},
      {FakeFileSystem::CodePage::kSingleByte, "C:\\WINDOWS\\\xD0\x96\\b.scr", false},
      {FakeFileSystem::CodePage::kSingleByte, "", false},
      {FakeFileSystem::CodePage::kSingleByte, "C:\\WINDOWS\\_~1\\b.scr", true},
      {FakeFileSystem::CodePage::kUtf8, "C:\\WINDOWS\\\xD0\x96\\b.scr", true},
      {FakeFileSystem::CodePage::kUtf8, "C:\\WINDOWS\\?\\b.scr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    w.fake.files.SetCodePage(c.codePage);
    // A stored case leaves its own path and label behind, so both are put back first. The checks
    // for an unstored caption would otherwise compare with an earlier case's result.
    w.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", kInitialPath);
    w.view.texts[Control::Label7] = "LOGON.SCR";
    w.view.items = {"C:\\WINDOWS\\a.scr", c.caption};
    w.view.selected = 1;
    const Events log = w.Run([](TForm1& f) { f.StaticText6Click(); });
    if (c.stored) {
      EXPECT_EQ(w.StringValue("SCRNSAVE.EXE"), c.caption);
      EXPECT_EQ(Only(log, {"view: ErrorBox"}), Events{});
    } else {
      EXPECT_EQ(ViewOnly(log), Events{"view: ErrorBox Failed to set data for 'SCRNSAVE.EXE'"});
      // The path is checked before the registry is written, so a caption that names no file must
      // not cause even an attempt.
      EXPECT_EQ(Only(log, {"port: RegSet"}), Events{});
      EXPECT_EQ(w.StringValue("SCRNSAVE.EXE"), kInitialPath);
      EXPECT_EQ(w.view.texts.at(Control::Label7), "LOGON.SCR");
    }
  }
}

TEST_F(MainFormTest, ChangeRefusedLeavesLabel7) {
  // The file has to exist, so that the path passes the check for a real file and the refused
  // registry write is what fails.
  w.fake.files.AddFile("C:\\WINDOWS\\a.scr");
  w.Create();
  w.view.items = {"C:\\WINDOWS\\a.scr"};
  w.view.selected = 0;
  w.fake.registry.RefuseWrites(kDesktopKey);
  const Events log = w.Run([](TForm1& f) { f.StaticText6Click(); });
  EXPECT_EQ(ViewOnly(log), Events{"view: ErrorBox Failed to set data for 'SCRNSAVE.EXE'"});
  EXPECT_EQ(w.view.texts.at(Control::Label7), "LOGON.SCR");
  EXPECT_EQ(w.StringValue("SCRNSAVE.EXE"), kInitialPath);
}

// =========================================================================
// Hostile desktop values and a deleted desktop key
// =========================================================================

enum class Command { kCreate, kShow, kLock, kRun, kChange, kSet, kToggle };
// From here on Command in this namespace means the enum just above. FakeView, declared earlier,
// uses the Command that the window's interface takes, so the two must not be mixed. The texts are
// labels for failure messages.
const std::pair<Command, const char*> kEveryCommand[] = {
    {Command::kCreate, "FormCreate"},    {Command::kShow, "FormShow"},
    {Command::kLock, "Lock Screen"},     {Command::kRun, "Run Screensaver"},
    {Command::kChange, "Change"},        {Command::kSet, "Set"},
    {Command::kToggle, "Enable/Disable"}};
constexpr const char* kChosenPath = "C:\\NEW\\NEW.SCR";

// Runs one command as its trigger does, with a list entry selected for Change.
Events RunCommand(World& world, Command command) {
  // The file and the selection are prepared for all commands, though Change alone uses them.
  // Neither touches the registry, so a snapshot taken before this call stays valid for the
  // comparison afterwards.
  world.fake.files.AddFile(kChosenPath);
  world.view.items = {kChosenPath};
  world.view.selected = 0;
  return world.Run([command](TForm1& f) {
    switch (command) {
      case Command::kCreate:
        f.FormCreate();
        break;
      case Command::kShow:
        f.FormShow();
        break;
      case Command::kLock:
        f.Button3Click();
        break;
      case Command::kRun:
        f.runbtnClick();
        break;
      case Command::kChange:
        f.StaticText6Click();
        break;
      case Command::kSet:
        f.Button1Click();
        break;
      case Command::kToggle:
        f.Button2Click();
        break;
    }
  });
}

using Snapshot = std::map<std::string, std::optional<FakeRegistry::Value>>;

// The registry after a REG_SZ write of the text to one desktop value.
Snapshot WithString(Snapshot snapshot, const std::string& name, const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // A string value is stored with its terminator, so "0" becomes two bytes. Without this byte the
  // snapshot would never equal what the form writes.
  bytes.push_back(0);
  // The entry with no name after the final backslash stands for the key itself and has no value.
  // Setting it here covers a write into a key that had been deleted and was made again.
  snapshot["Control Panel\\Desktop\\"] = std::nullopt;
  snapshot[std::string("Control Panel\\Desktop\\") + name] = FakeRegistry::Value{kRegSz, bytes};
  return snapshot;
}

// Works out the expected label independently of the form: "C:\NEW\NEW.SCR" gives "NEW.SCR", a text
// without a separator is returned whole, and one that ends in a separator gives an empty name.
std::string NamePart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What one command should leave: its boxes, the shown screensaver name when
// the case says, whether it started the screensaver, and the registry.
struct CommandOutcome {
  Events boxes;
  // Empty means that the label is not checked, which is not the same as an expected empty label,
  // written as "".
  std::optional<std::string> label7;
  bool starts = false;
  bool locks = false;  // LockWorkStation
  Snapshot registry;
};

void ExpectOutcome(World& world, const Events& log, const CommandOutcome& expected,
                   const std::string& what) {
  EXPECT_EQ(Only(log, {"view: ErrorBox", "view: Message"}), expected.boxes) << what;
  if (expected.label7) {
    EXPECT_EQ(world.view.texts.at(Control::Label7), *expected.label7) << what;
  }
  EXPECT_EQ(Count(log, kStart), expected.starts ? 1 : 0) << what;
  EXPECT_EQ(Count(log, "port: LockWorkStation"), expected.locks ? 1 : 0) << what;
  // Compares the whole registry, not just the two values, so a command that writes or creates
  // anything else fails here too.
  EXPECT_TRUE(world.fake.registry.RegistrySnapshot() == expected.registry) << what;
}

// Each hostile value of either desktop value, under every command: the exact
// error box or shown text, the screensaver started or not, and the registry
// afterwards exactly as before but for the one value the command writes.
TEST(HostileDesktopValues, EveryCommandShowsTheExactTextAndChangesOnlyWhatItWrites) {
  for (const hostile::HostileValue& value : hostile::HostileDesktopValues()) {
    for (const std::string name : {"SCRNSAVE.EXE", "ScreenSaverIsSecure"}) {
      // The result is a text with a marker in front: "text: " and what was read, or "error: " and
      // the message. The code below cuts these off by length, 6 and 7 characters, so the markers
      // and the numbers belong together.
      const std::string read = hostile::ExpectedReadOutcome(value, name);
      // One of the two values is hostile at a time and the other keeps its normal content, so each
      // outcome can be traced to a single cause.
      const bool pathHit = name == "SCRNSAVE.EXE";
      const std::string pathRead = pathHit ? read : std::string("text: ") + kInitialPath;
      const std::string secureRead = pathHit ? "text: 0" : read;
      // Turns a failed read into the box it should produce and a successful one into no box.
      // "error: X" becomes "view: ErrorBox X".
      auto boxFor = [](const std::string& outcome) {
        return outcome.rfind("error: ", 0) == 0 ? Events{"view: ErrorBox " + outcome.substr(7)}
                                                : Events{};
      };
      for (const auto& [command, label] : kEveryCommand) {
        const std::string what = std::string(value.label) + ", " + name + ", " + label;
        World world;
        world.fake.settings.SetScreenSaverActiveState(true);
        world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", kInitialPath);
        world.fake.files.AddFile(kInitialPath);
        world.fake.registry.SetString(kDesktopKey, "ScreenSaverIsSecure", "0");
        // Written over the normal values just set, with the hostile type and raw bytes, so the
        // other value stays as it was.
        world.fake.registry.SetValue(kDesktopKey, name, value.type, value.bytes);
        // Only a path that names the file can start a screensaver.
        const bool canStart = pathRead == std::string("text: ") + kInitialPath;
        const Snapshot before = world.fake.registry.RegistrySnapshot();

        const Events log = RunCommand(world, command);

        CommandOutcome expected;
        expected.registry = before;
        switch (command) {
          case Command::kCreate:
          case Command::kShow:
            expected.boxes = boxFor(pathRead);
            // On an error the label keeps the configured "n/a", since this World runs the command
            // on a window that has not shown a name before.
            expected.label7 = expected.boxes.empty() ? NamePart(pathRead.substr(6)) : "n/a";
            break;
          case Command::kLock:
            // Locked either way: by the screensaver, or by Windows at once.
            expected.boxes = boxFor(secureRead);
            expected.starts = expected.boxes.empty() && canStart;
            expected.locks = !expected.starts;
            // The secure value is read first and raised to "1" if it reads as "0", whether or not
            // the path can start anything. With a hostile path Lock therefore still writes, shows
            // no box and locks through Windows.
            if (secureRead == "text: 0") {
              expected.registry = WithString(before, "ScreenSaverIsSecure", "1");
            }
            break;
          case Command::kRun:
            // An unreadable path is no error for Run: it says that there is nothing to run and
            // writes nothing. A hostile secure value does not matter, because Run replaces it
            // without reading it.
            if (canStart) {
              expected.starts = true;
              expected.registry = WithString(before, "ScreenSaverIsSecure", "0");
            } else {
              expected.boxes = {std::string("view: Message ") + kNoScreenSaverToRun};
            }
            break;
          case Command::kChange:
            expected.label7 = NamePart(kChosenPath);
            // Change overwrites the path without reading it first, so even a value of another type
            // ends up as a proper string.
            expected.registry = WithString(before, "SCRNSAVE.EXE", kChosenPath);
            break;
          case Command::kSet:
          case Command::kToggle:
            break;
        }
        ExpectOutcome(world, log, expected, what);
      }
    }
  }
}

// Another program deletes the desktop key while Dormil runs, between two
// commands or inside one (just after the command opened it). Every command
// still ends normally or with its exact error, and the registry then holds
// nothing but what the command wrote (into the key made again).
TEST(DeletedDesktopKey, EveryCommandCopes) {
  for (const bool insideTheCommand : {false, true}) {
    for (const auto& [command, label] : kEveryCommand) {
      const std::string what =
          std::string(label) + (insideTheCommand ? ", deleted inside" : ", deleted before");
      World world;
      world.fake.settings.SetScreenSaverActiveState(true);
      world.fake.registry.SetString(kDesktopKey, "SCRNSAVE.EXE", kInitialPath);
      world.fake.registry.SetString(kDesktopKey, "ScreenSaverIsSecure", "0");
      // Creation comes first so that the label shows "LOGON.SCR". The cases below can then tell a
      // label that was cleared from one that was left alone.
      world.Create();
      ASSERT_EQ(world.view.texts.at(Control::Label7), "LOGON.SCR");
      if (insideTheCommand) {
        // Armed after Create, whose own opens would otherwise use up the hook. The deletion then
        // happens right after the command has opened the key, while it holds a handle to it.
        world.port.registry.afterKeyOpen = [&world] { world.fake.registry.DeleteKey(kDesktopKey); };
      } else {
        world.fake.registry.DeleteKey(kDesktopKey);
      }
      // In the "inside" case the key still exists at this point, so the expected state has to
      // remove its entries by hand further down. In the "before" case they are gone already.
      const Snapshot before = world.fake.registry.RegistrySnapshot();

      const Events log = RunCommand(world, command);

      // Set and Enable/Disable do not open the desktop key. For them the hook never runs, and the
      // registry must stay exactly as in the snapshot, key included.
      const bool opensTheKey = command != Command::kSet && command != Command::kToggle;
      CommandOutcome expected;
      expected.registry = before;
      Snapshot& after = expected.registry;
      if (insideTheCommand && opensTheKey) {
        after.erase("Control Panel\\Desktop\\");
        after.erase("Control Panel\\Desktop\\SCRNSAVE.EXE");
        after.erase("Control Panel\\Desktop\\ScreenSaverIsSecure");
      }
      // Opening the key creates it when it is missing, so each command that opens it leaves at
      // least an empty key behind.
      if (!insideTheCommand && opensTheKey) after["Control Panel\\Desktop\\"] = std::nullopt;
      switch (command) {
        case Command::kCreate:
        case Command::kShow:
          expected.label7 = "";  // the value is gone
          // A later access in the same command (the state's look, then the
          // label) opens the key again, creating it empty.
          if (insideTheCommand) after["Control Panel\\Desktop\\"] = std::nullopt;
          break;
        case Command::kLock:  // reads nothing, so writes nothing; no path: locked at once
          expected.locks = true;
          // Lock opens the key twice: once for the secure value, after which it is deleted, and
          // again to look up the path, which creates it anew and empty.
          if (insideTheCommand) after["Control Panel\\Desktop\\"] = std::nullopt;
          break;
        // Run stops after its first look at the path. If the key is deleted during that look,
        // nothing opens it again, so it stays gone and no entry is added back here.
        case Command::kRun:  // no path: nothing to run, and nothing written
          expected.boxes = {std::string("view: Message ") + kNoScreenSaverToRun};
          break;
        case Command::kChange:
          // With the key deleted under its open handle the write fails, and the label keeps the
          // old name. When the key was deleted beforehand, opening creates it again and the write
          // succeeds.
          if (insideTheCommand) {
            expected.boxes = {"view: ErrorBox Failed to set data for 'SCRNSAVE.EXE'"};
            expected.label7 = "LOGON.SCR";
          } else {
            expected.label7 = "NEW.SCR";
            after = WithString(after, "SCRNSAVE.EXE", kChosenPath);
          }
          break;
        case Command::kSet:
        case Command::kToggle:
          break;
      }
      ExpectOutcome(world, log, expected, what);
    }
  }
}

// =========================================================================
// Window life cycle and the tray menu's own items
// =========================================================================

TEST_F(MainFormTest, CloseHidesInsteadOfClosing) {
  // The action passed in is varied to show that the result does not depend on it: the handler sets
  // None in each case and hides the window itself.
  for (const CloseAction given : {CloseAction::Hide, CloseAction::Free, CloseAction::Minimize}) {
    CloseAction action = given;
    const Events log = w.Run([&](TForm1& f) { f.FormClose(action); });
    EXPECT_EQ(action, CloseAction::None);
    EXPECT_EQ(log, Events{"view: HideMainWindow"});
  }
}

TEST_F(MainFormTest, OpenAndExit) {
  EXPECT_EQ(w.Run([](TForm1& f) { f.Open1Click(); }), Events{"view: ShowMainWindow"});
  EXPECT_EQ(w.Run([](TForm1& f) { f.Button5Click(); }), Events{"view: Terminate"});
}

// Shut Down asks the other programs to end (EWX_SHUTDOWN | EWX_FORCEIFHUNG,
// never EWX_FORCE): one with unsaved work can ask to save it. A refusal (no
// privilege, a policy) is shown with Windows' error.
TEST_F(MainFormTest, ShutDownAsksTheProgramsAndShowsARefusal) {
  // 17 is 0x11, the two flags 0x1 and 0x10 combined. The privilege has to be requested first, as
  // Windows checks it when the shutdown is asked for.
  const Events asked = {"port: EnableShutdownPrivilege", "port: ExitWindowsEx 17 0"};
  EXPECT_EQ(w.Run([](TForm1& f) { f.Shut1Click(); }), asked);
  EXPECT_EQ(w.fake.session.ExitRequests(), (std::vector<FakeSession::ExitRequest>{{0x11, 0}}));

  struct Case {
    const char* name;
    bool privilege;
    long error;
  };
  const Case cases[] = {
      {"no privilege", false, kErrorPrivilegeNotHeld},
      {"a policy", true, kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    World refused;
    if (!c.privilege) refused.fake.session.FailCall("EnableShutdownPrivilege");
    refused.fake.session.FailCall("ExitWindowsEx", 0, c.error);
    // The expectation starts with both calls, so a failed privilege request does not stop the
    // handler. It still asks Windows to shut down, and the box shows the error from that second
    // call.
    Events expected = asked;
    expected.push_back(std::string("view: ErrorBox Windows did not shut down (error ") +
                       std::to_string(c.error) + ")");
    EXPECT_EQ(refused.Run([](TForm1& f) { f.Shut1Click(); }), expected) << c.name;
    EXPECT_TRUE(refused.fake.session.ExitRequests().empty()) << c.name;
  }
}

// =========================================================================
// The default exception handler
// =========================================================================

TEST(ErrorBoxText, AddsAFullStopAfterCharactersSortingAfterIt) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // A full stop is added when the last character's code is greater than that of '.'. A closing
  // quote, a space, '!' and '-' come before it, so such messages stay as they are, and so does the
  // empty one. The byte 0xE9 must be compared as unsigned; as a negative char it would sort before
  // '.'.
  const Case cases[] = {
      {"", ""},
      {"'' is not a valid integer value", "'' is not a valid integer value."},
      {"Invalid data type for 'SCRNSAVE.EXE'", "Invalid data type for 'SCRNSAVE.EXE'"},
      {"Done.", "Done."},
      {"Why?", "Why?."},  // '?' sorts after '.'
      {"Stop!", "Stop!"},
      {"a-", "a-"},   // '-' is just before '.'
      {"a/", "a/."},  // '/' is just after
      {"a ", "a "},
      {"caf\xe9", "caf\xe9."},  // bytes above 0x7F sort after '.'
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(RunHandler, ShowsWhatEndsTheHandlerAndLetsNothingOut) {
  Events log;
  FakeView view(log);

  // A handler that ends normally must leave no entry, which is why the log below has three boxes
  // for four calls.
  RunHandler(view, [] {});
  RunHandler(view, [] { throw ERegistryException("Failed to get data for 'X'"); });
  RunHandler(view, [] { StrToInt("1a"); });
  // An int carries no message, so the box falls back to a fixed text. Letting it through would end
  // the test program's handler with an exception that nothing else expects.
  RunHandler(view, [] { throw 42; });

  EXPECT_EQ(log, (Events{"view: ErrorBox Failed to get data for 'X'",
                         "view: ErrorBox '1a' is not a valid integer value.",
                         "view: ErrorBox unknown error."}));
}

// A message holding a zero byte reaches the box whole, and its full stop
// follows its real last character, not the one before the zero byte.
TEST(RunHandler, ShowsAMessageWithAZeroByteWhole) {
  // The length is given explicitly because a string built from the literal alone would stop at the
  // zero byte and hold just "1".
  const std::string text("1\0a", 3);
  const std::string name("A\0B", 3);
  Events log;
  FakeView view(log);
  RunHandler(view, [&] { StrToInt(text); });
  RunHandler(view, [&] { throw ERegistryException("Failed to get data for '" + name + "'"); });
  // The real last character is '-', which gets no full stop. A text cut at the zero byte would end
  // in 'x' and be shown as "x.", so this case tells the two apart.
  RunHandler(view, [] { throw ERegistryException(std::string("x\0-", 3)); });
  EXPECT_EQ(log, (Events{"view: ErrorBox '" + text + "' is not a valid integer value.",
                         "view: ErrorBox Failed to get data for '" + name + "'",
                         "view: ErrorBox " + std::string("x\0-", 3)}));
}

}  // namespace
}  // namespace dormil

namespace dormil {
namespace {

// =========================================================================
// The list while walks run in the background
// =========================================================================

// Walks the test runs by hand: it hands in their batches and their end.
class ManualWalks : public WalkScheduler {
 public:
  // Holds the generation number of each walk in the order they were started. The form uses these
  // numbers to recognise what belongs to the current walk, and the tests send them back with
  // batches and ends.
  std::vector<std::uint64_t> started;
  int cancels = 0;
  std::string pattern;
  void StartWalk(const std::string& walkPattern, std::uint64_t generation) override {
    pattern = walkPattern;
    started.push_back(generation);
  }
  void CancelWalk() override { ++cancels; }
};

// Gives the form a walk scheduler as its third argument, so opening the window starts a walk
// instead of finishing one on the spot. The plain in-memory ports are used here, so the log holds
// window entries alone.
struct BackgroundWorld {
  Events events;
  FakePorts fake;
  FakeView view{events};
  ManualWalks walks;
  TForm1 form{fake.ports(), view, &walks};

  // Valid only after a walk has been started, because back() on an empty vector is undefined. A
  // test where no walk begins must not use the short forms of Batch and Done.
  std::uint64_t Current() const { return walks.started.back(); }
  Events Batch(std::vector<std::string> paths) { return Batch(Current(), std::move(paths)); }
  Events Batch(std::uint64_t generation, std::vector<std::string> paths) {
    // Cleared for each batch, so the result shows what this batch changed and nothing from
    // creation or earlier batches. The form is called directly here, without RunHandler.
    events.clear();
    form.OnScreenSaverBatch(generation, std::move(paths));
    return events;
  }
  // Takes the flag alone, while the overload below takes a generation first. The argument's type
  // decides: a bool comes here and a std::uint64_t goes there, whereas a plain integer literal
  // would be ambiguous.
  Events Done(bool complete = true) { return Done(Current(), complete); }
  Events Done(std::uint64_t generation, bool complete = true, std::size_t skipped = 0) {
    events.clear();
    form.OnScreenSaverWalkDone(generation, complete, skipped);
    return events;
  }
  // A complete list of these items, as the first walk leaves it.
  void Start(const std::vector<std::string>& items) {
    form.FormCreate();
    Batch(items);
    Done();
    // A failed ASSERT returns from Start alone, so the calling test carries on after the failure
    // has been reported.
    ASSERT_EQ(view.items, items);
  }
};

using Items = std::vector<std::string>;

TEST(BackgroundList, FirstWalkFillsTheListAsItGoes) {
  BackgroundWorld w;
  w.form.FormCreate();
  ASSERT_EQ(w.walks.started.size(), 1u);
  EXPECT_EQ(w.walks.pattern, "C:\\windows\\*.scr");
  EXPECT_TRUE(w.view.items.empty());
  EXPECT_FALSE(w.form.ListIsComplete());

  // With no earlier list to compare with, the entries appear as they arrive. That they are on
  // display does not make the list complete; the end of the walk does, and it changes nothing in
  // the window.
  EXPECT_EQ(w.Batch({"a", "b"}), (Events{"view: Append a", "view: Append b"}));
  EXPECT_EQ(w.Batch({"c"}), (Events{"view: Append c"}));
  EXPECT_FALSE(w.form.ListIsComplete());
  EXPECT_EQ(w.Done(), Events{});
  EXPECT_TRUE(w.form.ListIsComplete());
  EXPECT_EQ(w.view.items, (Items{"a", "b", "c"}));
}

TEST(BackgroundList, WhatASupersededWalkSendsIsIgnored) {
  BackgroundWorld w;
  w.form.FormCreate();
  const std::uint64_t first = w.Current();
  w.Batch({"a"});
  w.form.FormShow();
  ASSERT_EQ(w.walks.started.size(), 2u);
  EXPECT_NE(w.Current(), first);
  // Both kinds of late message from the first walk are tried. The batch must not add its item, and
  // the end must not mark the list as complete while the second walk is still going.
  EXPECT_EQ(w.Batch(first, {"stale"}), Events{});
  EXPECT_EQ(w.Done(first), Events{});
  EXPECT_FALSE(w.form.ListIsComplete());
  // "a" is already on display from the first walk and is found again, so it is not listed twice.
  w.Batch({"a", "b"});
  w.Done();
  EXPECT_EQ(w.view.items, (Items{"a", "b"}));
  EXPECT_TRUE(w.form.ListIsComplete());
}

// A walk that supersedes one still filling the list confirms what it finds
// again and replaces the list from the first difference on: no flicker.
TEST(BackgroundList, NewWalkOverAnUnfinishedListReplacesOnlyWhatDiffers) {
  BackgroundWorld w;
  w.form.FormCreate();
  w.Batch({"a", "b", "c"});
  w.form.FormShow();
  // The new walk's items are compared by position with those on display. "a" and "b" match, and at
  // index 2 "d" meets "c", so the rest from there is deleted and "d" appended.
  EXPECT_EQ(w.Batch({"a", "b"}), Events{});
  EXPECT_EQ(w.Batch({"d"}), (Events{"view: Delete 2", "view: Append d"}));
  EXPECT_EQ(w.Done(), Events{});
  EXPECT_EQ(w.view.items, (Items{"a", "b", "d"}));

  // And one that finds less than the list shows cuts it at the end.
  BackgroundWorld shorter;
  shorter.form.FormCreate();
  shorter.Batch({"a", "b", "c"});
  shorter.form.FormShow();
  shorter.Batch({"a"});
  // What the walk did not confirm can be known only at its end. The surplus is removed from the
  // last item backwards, so the indexes of the items still to go do not shift.
  EXPECT_EQ(shorter.Done(), (Events{"view: Delete 2", "view: Delete 1"}));
  EXPECT_EQ(shorter.view.items, Items{"a"});
}

TEST(BackgroundList, CompleteListIsBroughtUpToDateWhenTheWalkEnds) {
  struct Case {
    Items before;
    Items after;
    std::optional<std::size_t> selected;  // index into before
    std::optional<std::size_t> kept;      // index into after, or none
  };
  // In {a, b, c} to {c, b, a}, "a" is kept and the other two are removed and inserted before it,
  // so the selection goes from 0 to 2. In {a, a, b} to {a, b, b} the second "a" goes, which moves
  // "b" from 2 to 1. The selection is lost where the selected item itself is gone.
  const Case cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}, 1, 1},       {{"a", "b", "c"}, {"a", "c"}, 2, 1},
      {{"a", "b", "c"}, {"a", "c"}, 1, std::nullopt}, {{"a", "c"}, {"a", "b", "c"}, 1, 2},
      {{"a", "b", "c"}, {"c", "b", "a"}, 0, 2},       {{"a", "a", "b"}, {"a", "b", "b"}, 2, 1},
      {{}, {"x"}, std::nullopt, std::nullopt},        {{"x"}, {}, 0, std::nullopt},
      {{"a", "b"}, {"z", "a", "y", "b", "x"}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " -> " + ::testing::PrintToString(c.after));
    BackgroundWorld w;
    w.Start(c.before);
    w.view.selected = c.selected;
    w.form.FormShow();
    for (const std::string& path : c.after) {
      // Each path comes as a batch of its own, to show that a complete list stays untouched
      // however the new results are split up.
      EXPECT_EQ(w.Batch({path}), Events{}) << "nothing changes before the walk ends";
    }
    EXPECT_FALSE(w.form.ListIsComplete());
    const Events changes = w.Done();
    EXPECT_EQ(w.view.items, c.after);
    // FakeView moves the selection just by insertions and deletions, so this also checks that the
    // form kept the selected item in place and did not delete and reinsert it.
    EXPECT_EQ(w.view.selected, c.kept);
    EXPECT_TRUE(w.form.ListIsComplete());
    if (c.before == c.after) {
      EXPECT_EQ(changes, Events{});
    }
  }
}

TEST(BackgroundList, AnEditInProgressHoldsTheUpdateBack) {
  BackgroundWorld w;
  w.Start({"a", "b"});
  w.form.FormShow();
  // The edit begins after the walk has started and lasts beyond its end. The finished result has
  // to be kept, since applying it could move or remove the item that the user is typing in.
  w.view.editing = true;
  w.Batch({"a", "c"});
  EXPECT_EQ(w.Done(), Events{});
  EXPECT_FALSE(w.form.ListIsComplete());
  EXPECT_EQ(w.view.items, (Items{"a", "b"}));

  w.view.editing = false;
  w.events.clear();
  w.form.OnListEditEnded();
  // Position 1 changes from "b" to "c" through a deletion and an insertion at the same index,
  // while "a" is left alone. The list counts as complete once this has been applied.
  EXPECT_EQ(w.events, (Events{"view: Delete 1", "view: Insert 1 c"}));
  EXPECT_TRUE(w.form.ListIsComplete());
  w.events.clear();
  w.form.OnListEditEnded();  // nothing waits any more
  EXPECT_EQ(w.events, Events{});
}

TEST(BackgroundList, CancelledWalkChangesNothing) {
  BackgroundWorld w;
  w.Start({"a"});
  w.form.FormShow();
  w.Batch({"b"});
  // A cancelled walk may have seen just part of the files. Applying its result would remove "a"
  // merely because the walk had not reached it.
  EXPECT_EQ(w.Done(false), Events{});
  EXPECT_EQ(w.view.items, Items{"a"});
  EXPECT_FALSE(w.form.ListIsComplete());  // it shows an older walk's result

  BackgroundWorld first;
  first.form.FormCreate();
  first.Batch({"a"});
  first.Done(false);
  // During a first fill the entries are already on display when the walk is cancelled. They stay,
  // but the list is not called complete, as more files may exist.
  EXPECT_EQ(first.view.items, Items{"a"});
  EXPECT_FALSE(first.form.ListIsComplete());
}

// The list's note follows the newest complete walk: what it could not list,
// with singular and plural; a cancelled or superseded walk leaves it as it was.
TEST(BackgroundList, TheNoteSaysWhatTheNewestCompleteWalkCouldNotList) {
  BackgroundWorld w;
  w.form.FormCreate();
  EXPECT_EQ(w.form.ListNote(), "");
  w.Done(w.Current(), true, 3);
  EXPECT_EQ(w.form.ListNote(),
            "3 screensavers or folders are not listed: Windows cannot pass their names to Dormil.");
  w.form.FormShow();
  const std::uint64_t superseded = w.Current();
  w.form.FormShow();
  // The superseded walk is complete and reports nothing skipped, and the current one is cancelled.
  // Either would clear the note if its generation or its completeness were not checked.
  w.Done(superseded, true, 0);
  w.Done(w.Current(), false, 0);
  EXPECT_EQ(w.form.ListNote(),
            "3 screensavers or folders are not listed: Windows cannot pass their names to Dormil.");
  w.form.FormShow();
  w.Done(w.Current(), true, 1);
  EXPECT_EQ(w.form.ListNote(),
            "1 screensaver or folder is not listed: Windows cannot pass its name to Dormil.");
  w.form.FormShow();
  w.Done(w.Current(), true, 0);
  EXPECT_EQ(w.form.ListNote(), "");
}

TEST(BackgroundList, NoWindowsDirectoryStartsNoWalk) {
  BackgroundWorld w;
  w.fake.files.FailCall("GetWindowsDirectoryA");
  w.form.FormCreate();
  EXPECT_TRUE(w.walks.started.empty());
  // Instead of starting a walk the form cancels what may still be running. Its empty list then
  // counts as complete, because no result is on the way.
  EXPECT_EQ(w.walks.cancels, 1);
  EXPECT_TRUE(w.form.ListIsComplete());
}

}  // namespace
}  // namespace dormil
