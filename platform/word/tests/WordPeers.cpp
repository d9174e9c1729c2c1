/*
 * Builds shell command lines for LibreOffice and python3 and runs them, quoting each path and
 * argument on its own. The availability checks go by exit status alone, conversion goes by which
 * files turn up in the output folder, and the python calls hand the whole command result to the
 * caller. An instance's temporary folder holds both the LibreOffice profile and the scripts
 * written from text.
 */
#include "platform/word/tests/WordPeers.h"

#include <fstream>

#include "pf/test/Office.h"

namespace pf::word::test {

using pf::test::runCommand;
using pf::test::shellQuoted;

std::filesystem::path testData(const std::string& name) {
  return std::filesystem::path(REFLOOM_TEST_DATA_DIR) / name;
}

WordPeers::WordPeers() = default;

bool WordPeers::libreOfficeAvailable() {
  return runCommand("command -v soffice >/dev/null 2>&1").status == 0;
}

bool WordPeers::pythonDocxAvailable() {
  return runCommand("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1").status == 0;
}

std::vector<std::filesystem::path> WordPeers::convert(
    const std::vector<std::filesystem::path>& inputs, const std::string& filter,
    const std::string& extension, const std::filesystem::path& outDir) {
  std::string cmd = pf::test::officeCommand(dir_.path() / "profile") + " --convert-to " +
                    shellQuoted(filter) + " --outdir " + shellQuoted(outDir.string());
  for (const auto& in : inputs)
    cmd += " " + shellQuoted(in.string());
  cmd += " >/dev/null 2>&1";
  // With no inputs the loop below never starts, and LibreOffice is not run.
  std::vector<std::filesystem::path> out;
  // On a loaded machine LibreOffice now and then ends at its start without converting
  // anything; a second run tells that from a document it cannot read.
  for (int attempt = 0; attempt < 2 && out.size() < inputs.size(); ++attempt) {
    runCommand(cmd);
    // The second run converts every input again, so what the first one found is dropped to avoid
    // listing it twice.
    out.clear();
    for (const auto& in : inputs) {
      auto p = outDir / in.filename();
      p.replace_extension(extension);
      if (std::filesystem::exists(p)) out.push_back(p);
    }
  }
  // May be shorter than the inputs, so callers compare sizes before pairing the two by position.
  return out;
}

pf::test::CommandResult WordPeers::python(const std::string& script,
                                          const std::vector<std::string>& args) {
  std::string cmd = "/usr/bin/python3 " + shellQuoted(testData(script).string());
  for (const auto& a : args)
    cmd += " " + shellQuoted(a);
  return runCommand(cmd + " 2>&1");
}

pf::test::CommandResult WordPeers::pythonCode(const std::string& code,
                                              const std::vector<std::string>& args) {
  // Shared by all instances and counted up on each call, so a later script does not overwrite an
  // earlier one.
  static int n = 0;
  const auto file = dir_.write("script" + std::to_string(++n) + ".py", code);
  std::string cmd = "/usr/bin/python3 " + shellQuoted(file.string());
  for (const auto& a : args)
    cmd += " " + shellQuoted(a);
  return runCommand(cmd + " 2>&1");
}

}  // namespace pf::word::test
