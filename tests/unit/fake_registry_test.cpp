// The in-memory registry's own helpers: injected failures and set-up. What it
// shares with the real registry is checked by the contract tests.
#include "fake_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace dormil {
namespace {

// Sets up a fake registry with its helpers, then makes the Windows registry calls on it and checks
// the error codes, handles and stored bytes that come back. Each test builds its own FakeRegistry,
// so keys, handles and injected failures do not carry over from one test to the next. The helpers
// name keys by path under the current user, while the Reg calls go through a handle that has to be
// opened first.
const char kDesktop[] = "Control Panel\\Desktop";

TEST(FakeRegistry, RegistryFailuresReturnTheGivenError) {
  FakeRegistry port;
  // The 1 picks the first call after the injection: the create below fails and the identical one
  // after it succeeds.
  port.FailCall("RegCreateKeyExA", 1, kErrorFileNotFound);
  KeyHandle key = 0;
  EXPECT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr),
            kErrorFileNotFound);
  // A failed create leaves nothing behind: the handle is still 0 and the key does not exist, so
  // the open count of 1 further down comes from the second call alone.
  EXPECT_EQ(key, 0u);
  EXPECT_FALSE(port.KeyExists(kDesktop));
  EXPECT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr),
            kErrorSuccess);
  EXPECT_EQ(port.OpenKeyCount(), 1);
  EXPECT_EQ(port.RegCloseKey(key), kErrorSuccess);
}

TEST(FakeRegistry, DenyFullAccessLeavesReadAccess) {
  FakeRegistry port;
  // Spelt in another case than kDesktop on purpose: the denial has to find the key whatever the
  // case of its name.
  port.DenyFullAccess("control panel\\DESKTOP");
  KeyHandle key = 0;
  EXPECT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr),
            kErrorAccessDenied);
  EXPECT_EQ(port.OpenKeyCount(), 0);
  const std::uint32_t keyRead = 0x20019;
  ASSERT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, keyRead, &key, nullptr),
            kErrorSuccess);
  // A key opened for reading refuses writes, as on Windows.
  const std::uint8_t data[] = {0};
  EXPECT_EQ(port.RegSetValueExA(key, "X", kRegSz, data, 1), kErrorAccessDenied);
  port.RegCloseKey(key);
}

TEST(FakeRegistry, DenyFullAccessAlsoHoldsForOpeningAnExistingKey) {
  FakeRegistry port;
  // Opening, unlike creating, needs a key that is already there.
  port.CreateKey(kDesktop);
  port.DenyFullAccess(kDesktop);
  KeyHandle key = 0;
  EXPECT_EQ(port.RegOpenKeyExA(kHkeyCurrentUser, kDesktop, kKeyAllAccess, &key),
            kErrorAccessDenied);
  ASSERT_EQ(port.RegOpenKeyExA(kHkeyCurrentUser, kDesktop, kKeyRead, &key), kErrorSuccess);
  EXPECT_EQ(port.OpenKeyCount(), 1);
  EXPECT_EQ(port.RegCloseKey(key), kErrorSuccess);
}

TEST(FakeRegistry, ValueGrowsOnceAfterItsSizeQuery) {
  FakeRegistry port;
  port.SetString(kDesktop, "V", "abc");
  // "abc" takes 4 bytes with its terminator, so growing by 3 makes 7. The growth comes after a
  // size query, the moment at which a caller has just allocated too little.
  port.GrowValueAfterSizeQuery(kDesktop, "v", 3);
  KeyHandle key = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr);
  std::uint32_t size = 0;
  ASSERT_EQ(port.RegQueryValueExA(key, "V", nullptr, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(size, 4u);
  std::uint8_t buffer[16];
  // Offers the 4 bytes just reported; the call fails and got then holds the 7 bytes needed.
  std::uint32_t got = size;
  EXPECT_EQ(port.RegQueryValueExA(key, "V", nullptr, buffer, &got), kErrorMoreData);
  EXPECT_EQ(got, 7u);
  // Only once: the next size query reports the grown size and it stays.
  ASSERT_EQ(port.RegQueryValueExA(key, "V", nullptr, nullptr, &size), kErrorSuccess);
  got = size;
  EXPECT_EQ(port.RegQueryValueExA(key, "V", nullptr, buffer, &got), kErrorSuccess);
  EXPECT_EQ(got, 7u);
  port.RegCloseKey(key);
}

TEST(FakeRegistry, RefusedWritesKeepTheValue) {
  FakeRegistry port;
  port.SetString(kDesktop, "V", "old");
  port.RefuseWrites(kDesktop);
  KeyHandle key = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr);
  const std::uint8_t data[] = {'n', 0};
  EXPECT_EQ(port.RegSetValueExA(key, "V", kRegSz, data, 2), kErrorAccessDenied);
  EXPECT_EQ(port.GetValue(kDesktop, "V")->bytes, (std::vector<std::uint8_t>{'o', 'l', 'd', 0}));
  port.RegCloseKey(key);
}

TEST(FakeRegistry, HandlesAreNeverReused) {
  FakeRegistry port;
  KeyHandle first = 0, second = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &first, nullptr);
  port.RegCloseKey(first);
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &second, nullptr);
  EXPECT_NE(first, second);
  // With a reused number this second close would hit the key that is open now. Here it is refused,
  // and the second handle still closes normally.
  EXPECT_EQ(port.RegCloseKey(first), kErrorInvalidHandle);
  EXPECT_EQ(port.RegCloseKey(second), kErrorSuccess);
}

// "\x82\x61" and "\x82\x41" are two different Shift-JIS characters whose
// trail bytes happen to be "a" and "A": key and value names made of them
// differ, as on Windows.
TEST(FakeRegistry, ShiftJisNamesDifferingInATrailByteAreDifferent) {
  const std::string lower = "\x82\x61";
  const std::string upper = "\x82\x41";
  FakeRegistry port;
  port.SetCodePage(FakeCodePage::kShiftJis);
  port.SetString("Software\\" + lower, "v" + lower, "1");
  EXPECT_FALSE(port.KeyExists("Software\\" + upper));
  EXPECT_FALSE(port.GetValue("Software\\" + lower, "v" + upper).has_value());
  // The ASCII letters of "SOFTWARE" and "V" are folded, while the trail byte keeps its case.
  EXPECT_TRUE(port.GetValue("SOFTWARE\\" + lower, "V" + lower).has_value());
}

}  // namespace
}  // namespace dormil
