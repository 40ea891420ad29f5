/*
 * Feeds sequences of mouse and keyboard notifications to TrayClickLogic and compares the action
 * returned for each one with an expected list. The cases are rows of one table, and a single
 * parameterized test body runs them all. What is checked is mostly memory between notifications:
 * whether a left press is pending, and whether a context-menu notification belongs to a right
 * click already answered.
 */
#include "tray_click.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace dormil {
namespace {

using M = TrayMouse;
using A = TrayAction;

struct ClickCase {
  const char* name;
  // Runs parallel to actions: entry i there is the expected answer to entry i here, so a
  // notification that does nothing still needs an explicit None.
  std::vector<TrayMouse> events;
  std::vector<TrayAction> actions;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClickCase; otherwise failures print the parameter in a generic form.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class TrayClickTable : public ::testing::TestWithParam<ClickCase> {};

TEST_P(TrayClickTable, MapsNotificationsToActions) {
  // A new object for each case, so no pending press leaks from one row to another.
  TrayClickLogic logic;
  std::vector<TrayAction> actions;
  for (TrayMouse event : GetParam().events) actions.push_back(logic.OnMouse(event));
  EXPECT_EQ(actions, GetParam().actions);
}

// In DoubleClick the first release uses up the press and the double-click doesn't arm another, so
// the last LeftUp gives None. After RightDown and RightUp one ContextMenu is swallowed, even
// across a Move, but a second gives Popup. Row names become test names, so they must be unique and
// use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TrayClickTable,
    ::testing::Values(
        ClickCase{"PressRelease", {M::LeftDown, M::LeftUp}, {A::None, A::Click}},
        ClickCase{"ReleaseWithoutPress", {M::LeftUp}, {A::None}},
        ClickCase{"SecondReleaseAfterClick",
                  {M::LeftDown, M::LeftUp, M::LeftUp},
                  {A::None, A::Click, A::None}},
        ClickCase{"DoubleClick",
                  {M::LeftDown, M::LeftUp, M::LeftDoubleClick, M::LeftUp},
                  {A::None, A::Click, A::DefaultItem, A::None}},
        ClickCase{"TwoClicks",
                  {M::LeftDown, M::LeftUp, M::LeftDown, M::LeftUp},
                  {A::None, A::Click, A::None, A::Click}},
        ClickCase{"MoveBetweenPressAndRelease",
                  {M::LeftDown, M::Move, M::LeftUp},
                  {A::None, A::None, A::Click}},
        ClickCase{"RightPress", {M::RightDown}, {A::Popup}},
        ClickCase{"RightButtonAfterwards",
                  {M::RightDown, M::RightUp, M::RightDoubleClick, M::RightUp},
                  {A::Popup, A::None, A::None, A::None}},
        ClickCase{"RightButtonDoesNotArm", {M::RightDown, M::LeftUp}, {A::Popup, A::None}},
        // The keyboard, and the notifications that newer shells add to
        // the mouse's.
        ClickCase{"KeySelectClicks", {M::KeySelect, M::KeySelect}, {A::Click, A::Click}},
        ClickCase{"ContextMenuKeyOpensMenu", {M::ContextMenu}, {A::Popup}},
        ClickCase{"RightClickOpensOneMenu",
                  {M::RightDown, M::RightUp, M::ContextMenu},
                  {A::Popup, A::None, A::None}},
        ClickCase{"MoveBetweenRightReleaseAndItsContextMenu",
                  {M::RightDown, M::RightUp, M::Move, M::ContextMenu},
                  {A::Popup, A::None, A::None, A::None}},
        ClickCase{"ContextMenuKeyAfterRightClick",
                  {M::RightDown, M::RightUp, M::ContextMenu, M::ContextMenu},
                  {A::Popup, A::None, A::None, A::Popup}},
        ClickCase{"ContextMenuKeyAfterOtherNotification",
                  {M::RightUp, M::LeftDown, M::ContextMenu},
                  {A::None, A::None, A::Popup}},
        ClickCase{"LeftClickWithSelect",
                  {M::LeftDown, M::LeftUp, M::Select},
                  {A::None, A::Click, A::None}},
        ClickCase{"KeySelectLeavesArmedClick",
                  {M::LeftDown, M::KeySelect, M::LeftUp},
                  {A::None, A::Click, A::Click}},
        ClickCase{"MiddleAndMove",
                  {M::MiddleDown, M::MiddleUp, M::MiddleDoubleClick, M::Move},
                  {A::None, A::None, A::None, A::None}}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dormil
