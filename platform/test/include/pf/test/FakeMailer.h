#pragma once

#include <filesystem>
#include <string>

#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace pf::test {

// The desktop's mailer (xdg-email) as a script of the test's own, found first on PATH while
// the object lives: it writes each argument it gets on a line of its own, in brackets, so a
// test sees exactly how a message was split into arguments.
class FakeMailer {
 public:
  // PATH becomes `before` (entries that must not count, with their colon), the mailer's
  // folder, then the PATH there was.
  explicit FakeMailer(const std::string& before = "");

  // Its folder, for other files of the test.
  const TempDir& folder() const { return dir_; }
  // The arguments of its last run ("[--utf8]\n[--subject]\n[...]\n..."); empty when it did
  // not run.
  std::string arguments() const { return readFile(dir_ / "args.txt"); }

 private:
  TempDir dir_{"refloom-mailer"};
  ScopedEnv env_;
};

}  // namespace pf::test
