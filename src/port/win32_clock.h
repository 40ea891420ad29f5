// Win32Clock: the real Windows behind Clock; each method is the Windows call
// it names (the ANSI "A" form).
#pragma once

#include "clock.h"

namespace dormil {

class Win32Clock : public Clock {
 public:
  std::uint64_t GetTickCount64() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t GetSystemTimeAsFileTime() override;
  std::string FormatTimeOfDay(std::uint64_t utcFileTime) override;
  std::uint64_t NextLocalTimeOfDay(std::uint64_t utcNow, std::uint32_t minuteOfDay) override;
};

}  // namespace dormil
