// The contract of the clock: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include "contract_fixture.h"

namespace dormil::contract {
namespace {

class ClockContract : public PortContract {};

TEST_P(ClockContract, WallClockMovesWithTime) {
  // 2020-01-01 00:00 UTC in 100-ns units since 1601: any clock of today is later.
  constexpr std::uint64_t k2020 = (11644473600ull + 1577836800ull) * kFileTimeTicksPerSecond;
  const std::uint64_t before = clock().GetSystemTimeAsFileTime();
  EXPECT_GT(before, k2020);
  clock().Sleep(100);
  const std::uint64_t elapsed = clock().GetSystemTimeAsFileTime() - before;
  EXPECT_GE(elapsed, 80 * kFileTimeTicksPerMs);  // the system time moves in steps of up to 16 ms
  EXPECT_LE(elapsed, 5000 * kFileTimeTicksPerMs);
}

TEST_P(ClockContract, TimeOfDayIsWrittenToTheMinute) {
  // Time zones are whole quarters of an hour: a UTC minute is a local minute.
  constexpr std::uint64_t kMinute = 60 * kFileTimeTicksPerSecond;
  const std::uint64_t minute = clock().GetSystemTimeAsFileTime() / kMinute * kMinute;
  const std::string text = clock().FormatTimeOfDay(minute);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(clock().FormatTimeOfDay(minute + 59 * kFileTimeTicksPerSecond), text) << "no seconds";
  EXPECT_NE(clock().FormatTimeOfDay(minute + kMinute), text);
  EXPECT_NE(clock().FormatTimeOfDay(minute + 60 * kMinute + kMinute), text);
}

INSTANTIATE_TEST_SUITE_P(Port, ClockContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
