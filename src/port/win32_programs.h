// Win32Programs: the real Windows behind Programs; each method is the Windows call
// it names (the ANSI "A" form); the windows' list reads titles and image names
// with the "W" calls and gives them in UTF-8.
#pragma once

#include "programs.h"

namespace dormil {

class Win32Programs : public Programs {
 public:
  bool GetFileDescriptionA(const std::string& path, std::string* description) override;
  bool LoadStringFromFileA(const std::string& path, std::uint32_t id, std::string* text) override;
  int CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                     const std::string& currentDirectory, long* error) override;
  std::vector<std::uint32_t> FindProcessesByExeName(const std::string& name) override;
  std::string ExeNameOfProcess(std::uint32_t processId) override;
  std::string OwnProgramPath() override;
  std::vector<ProgramWindow> ListProgramWindows() override;
};

}  // namespace dormil
