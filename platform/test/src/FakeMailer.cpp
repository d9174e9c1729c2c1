#include "pf/test/FakeMailer.h"

#include <cstdlib>

namespace pf::test {

FakeMailer::FakeMailer(const std::string& before) {
  const std::filesystem::path program =
      dir_.write("xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                  (dir_ / "args.txt").string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  env_.set("PATH", before + dir_.path().string() + (path ? std::string(":") + path : ""));
}

}  // namespace pf::test
