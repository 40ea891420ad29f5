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

TEST_P(ClockContract, NextLocalTimeOfDayIsTheNextOneAfterNow) {
  constexpr std::uint64_t kMinute = 60 * kFileTimeTicksPerSecond;
  constexpr std::uint64_t kHour = 60 * kMinute;
  const std::uint64_t now = clock().GetSystemTimeAsFileTime();
  for (const std::uint32_t minuteOfDay : {0u, 1u, 450u, 1050u, 1439u}) {
    SCOPED_TRACE(minuteOfDay);
    const std::uint64_t next = clock().NextLocalTimeOfDay(now, minuteOfDay);
    EXPECT_GT(next, now);
    EXPECT_LE(next, now + 25 * kHour);
    EXPECT_EQ(next % kMinute, 0u) << "to the second";
    // The same time of day as the one it names, one minute apart from its
    // neighbour.
    EXPECT_EQ(clock().NextLocalTimeOfDay(next - 1, minuteOfDay), next);
    EXPECT_GE(clock().NextLocalTimeOfDay(next, minuteOfDay), next + 23 * kHour);
    EXPECT_EQ(clock().FormatTimeOfDay(next),
              clock().FormatTimeOfDay(clock().NextLocalTimeOfDay(next + kHour, minuteOfDay)));
  }
  // Two neighbouring minutes of the day, named a minute apart (unless
  // midnight lies between them).
  const std::uint64_t nine = clock().NextLocalTimeOfDay(now, 540);
  EXPECT_EQ(clock().NextLocalTimeOfDay(nine - kHour, 541), nine + kMinute);
  EXPECT_EQ(clock().NextLocalTimeOfDay(0, 1440), 0u);
}

INSTANTIATE_TEST_SUITE_P(Port, ClockContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
