#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace pf::word::test {

// The programs that check the model's files: LibreOffice headless (with a profile of its
// own, so that test programs running side by side do not meet) and python3 with python-docx.
class WordPeers {
 public:
  WordPeers();

  static bool libreOfficeAvailable();
  static bool pythonDocxAvailable();

  // Converts every input in one LibreOffice run; answers the outputs (same names, the
  // filter's extension) in outDir. Missing outputs are left out.
  std::vector<std::filesystem::path> convert(const std::vector<std::filesystem::path>& inputs,
                                             const std::string& filter,
                                             const std::string& extension,
                                             const std::filesystem::path& outDir);
  // Runs a python script of the test data folder with arguments, by the system's python3
  // (where Debian's python3-docx is).
  static pf::test::CommandResult python(const std::string& script,
                                        const std::vector<std::string>& args);
  // Runs python code given as text.
  pf::test::CommandResult pythonCode(const std::string& code, const std::vector<std::string>& args);

  const std::filesystem::path& scratch() const { return dir_.path(); }

 private:
  pf::test::TempDir dir_{"pfword-peers"};
};

std::filesystem::path testData(const std::string& name);

}  // namespace pf::word::test
