// All seven in-memory ports in one bundle, for the tests of the main form (the
// one unit that takes them all). Their calls go into one shared log, so that
// a test sees their order across ports.
#pragma once

#include <memory>
#include <vector>

#include "fake_call_recorder.h"
#include "fake_clock.h"
#include "fake_file_system.h"
#include "fake_power.h"
#include "fake_programs.h"
#include "fake_registry.h"
#include "fake_screen_saver_settings.h"
#include "fake_session.h"
#include "port.h"

namespace dormil {

struct FakePorts {
  FakePorts() {
    settings.ShareCallLog(log);
    registry.ShareCallLog(log);
    files.ShareCallLog(log);
    programs.ShareCallLog(log);
    session.ShareCallLog(log);
    clock.ShareCallLog(log);
    power.ShareCallLog(log);
    session.OnScreenSaveRequest([this] { settings.ScreenSaveRequested(); });
  }
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  Ports ports() { return Ports{settings, registry, files, programs, session, clock, power}; }
  std::vector<FakeCall> Calls() const { return log->Calls(); }
  void ClearCalls() { log->Clear(); }

  std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>();
  FakeScreenSaverSettings settings;
  FakeRegistry registry;
  FakeFileSystem files;
  FakePrograms programs{files};
  FakeClock clock;
  FakeSession session{clock};
  FakePower power;
};

}  // namespace dormil
