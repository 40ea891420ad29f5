// The in-memory power port's own records: what it says is held, the sleep,
// missing requests and injected failures. What it shares with the real port
// is checked by the contract tests.
#include "fake_power.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dormil {
namespace {

constexpr PowerRequestType kDisplay = PowerRequestType::DisplayRequired;
constexpr PowerRequestType kSystem = PowerRequestType::SystemRequired;

// What FakePower must report once a case's act has run, in the order of the braces in the table:
// display kept, system kept, requests still open, execution state. The state is expected without
// ES_CONTINUOUS: setting kEsContinuous | kEsDisplayRequired reads back as kEsDisplayRequired.
struct Held {
  bool display;
  bool system;
  std::size_t open;
  std::uint32_t state;
};

// The act may check return values itself along the way; want is compared only with the state it
// leaves behind.
struct FakePowerCase {
  const char* name;
  std::function<void(FakePower&)> act;
  Held want;
};

TEST(FakePower, SaysWhatIsHeld) {
  const FakePowerCase cases[] = {
      {"nothing at first", [](FakePower&) {}, {false, false, 0, 0}},
      {"a request with the display set",
       [](FakePower& p) { p.PowerSetRequest(p.PowerCreateRequest("r", nullptr), kDisplay); },
       {true, false, 1, 0}},
      {"set twice, cleared once: still held",
       [](FakePower& p) {
         // Sets are counted per request and type: two sets less one clear leave a count of 1, so
         // the system is still kept awake.
         const KernelHandle r = p.PowerCreateRequest("r", nullptr);
         p.PowerSetRequest(r, kSystem);
         p.PowerSetRequest(r, kSystem);
         p.PowerClearRequest(r, kSystem);
       },
       {false, true, 1, 0}},
      {"a clear of a count of zero is refused and changes nothing",
       [](FakePower& p) {
         const KernelHandle r = p.PowerCreateRequest("r", nullptr);
         // The refused clear must not take the count to -1, or the set after it would only bring
         // it back to 0 and nothing would be held.
         EXPECT_EQ(p.PowerClearRequest(r, kSystem), 0);
         p.PowerSetRequest(r, kSystem);
       },
       {false, true, 1, 0}},
      {"closing ends what the request held",
       [](FakePower& p) {
         const KernelHandle r = p.PowerCreateRequest("r", nullptr);
         p.PowerSetRequest(r, kDisplay);
         // A second request that stays open: two created less one closed gives the expected 1, so
         // closing r must not drop the others.
         p.PowerCreateRequest("other", nullptr);
         p.CloseRequest(r);
       },
       {false, false, 1, 0}},
      {"the user's sleep ends every count; the requests stay open",
       [](FakePower& p) {
         const KernelHandle r = p.PowerCreateRequest("r", nullptr);
         p.PowerSetRequest(r, kDisplay);
         p.PowerSetRequest(r, kSystem);
         p.UserSleeps();
       },
       {false, false, 1, 0}},
      {"the execution state keeps what it names",
       [](FakePower& p) { p.SetThreadExecutionState(kEsContinuous | kEsDisplayRequired); },
       {true, false, 0, kEsDisplayRequired}},
      {"a state without ES_CONTINUOUS holds nothing",
       [](FakePower& p) { p.SetThreadExecutionState(kEsDisplayRequired | kEsSystemRequired); },
       {false, false, 0, 0}},
      {"a state with an unknown flag is refused",
       [](FakePower& p) {
         // One unknown bit refuses the whole call: it returns 0, and the valid kEsSystemRequired
         // beside it is not applied either.
         EXPECT_EQ(p.SetThreadExecutionState(kEsContinuous | kEsSystemRequired | 0x4), 0u);
       },
       {false, false, 0, 0}},
      {"the sleep leaves the execution state",
       [](FakePower& p) {
         // Unlike the counts of power requests, which UserSleeps ends, the execution state
         // survives the sleep.
         p.SetThreadExecutionState(kEsContinuous | kEsSystemRequired);
         p.UserSleeps();
       },
       {false, true, 0, kEsSystemRequired}},
      {"a failed create makes nothing",
       [](FakePower& p) {
         // The injected error comes back through the pointer, while the returned handle is 0 and
         // no request is counted as open.
         p.FailCall("PowerCreateRequest", 1, kErrorCallNotImplemented);
         long error = 0;
         EXPECT_EQ(p.PowerCreateRequest("r", &error), 0u);
         EXPECT_EQ(error, kErrorCallNotImplemented);
       },
       {false, false, 0, 0}},
      {"a failed set, clear and close change nothing",
       [](FakePower& p) {
         const KernelHandle r = p.PowerCreateRequest("r", nullptr);
         p.FailCall("PowerSetRequest", 1);
         EXPECT_EQ(p.PowerSetRequest(r, kDisplay), 0);
         // The injection covered just the one call before, so this set succeeds. The failed clear
         // then has a count of 1 to leave alone, and the failed close an open request.
         p.PowerSetRequest(r, kSystem);
         p.FailCall("PowerClearRequest", 1);
         EXPECT_EQ(p.PowerClearRequest(r, kSystem), 0);
         p.FailCall("CloseRequest", 1);
         EXPECT_EQ(p.CloseRequest(r), 0);
       },
       {false, true, 1, 0}},
      {"a failed execution state keeps the one before",
       [](FakePower& p) {
         p.SetThreadExecutionState(kEsContinuous | kEsSystemRequired);
         p.FailCall("SetThreadExecutionState", 1);
         // Had it succeeded, kEsContinuous alone would have ended the hold on the system, so the
         // surviving state shows that the failure changed nothing.
         EXPECT_EQ(p.SetThreadExecutionState(kEsContinuous), 0u);
       },
       {false, true, 0, kEsSystemRequired}},
      {"without requests: error 127, nothing made",
       [](FakePower& p) {
         p.RemovePowerRequests();
         long error = 0;
         EXPECT_EQ(p.PowerCreateRequest("r", &error), 0u);
         EXPECT_EQ(error, kErrorProcNotFound);
       },
       {false, false, 0, 0}},
  };
  for (const FakePowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case, so that counts, open requests and injected failures cannot leak
    // into the next one.
    FakePower power;
    c.act(power);
    EXPECT_EQ(power.Keeps(kDisplay), c.want.display);
    EXPECT_EQ(power.Keeps(kSystem), c.want.system);
    EXPECT_EQ(power.OpenRequests(), c.want.open);
    EXPECT_EQ(power.ExecutionState(), c.want.state);
  }
}

TEST(FakePower, LogsItsCalls) {
  FakePower power;
  const KernelHandle request = power.PowerCreateRequest("Dormil: a reason", nullptr);
  power.PowerSetRequest(request, kSystem);
  power.PowerClearRequest(request, kSystem);
  power.CloseRequest(request);
  power.SetThreadExecutionState(kEsContinuous | kEsSystemRequired);
  // The arguments are compared as exact text: the first handle is 0x7000, the request type is
  // logged as its number, 1 for the system, and the execution state in hex, 0x80000000 | 0x1.
  const std::vector<FakeCall> want = {
      {"PowerCreateRequest", "Dormil: a reason"}, {"PowerSetRequest", "0x7000, 1"},
      {"PowerClearRequest", "0x7000, 1"},         {"CloseRequest", "0x7000"},
      {"SetThreadExecutionState", "0x80000001"},
  };
  EXPECT_EQ(power.Calls(), want);
}

}  // namespace
}  // namespace dormil
