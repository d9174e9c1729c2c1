#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pf/AppPreferences.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"

namespace uitest {

// Runs fn and answers the messages of the test failures it caused, which don't count.
template <class F>
std::vector<std::string> failuresOf(F&& fn) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    fn();
  }
  std::vector<std::string> out;
  for (int i = 0; i < results.size(); ++i)
    out.emplace_back(results.GetTestPartResult(i).message());
  return out;
}

// A runtime on a virtual clock, preferences in a private folder, and the faults the
// platform reports collected instead of failing the test.
class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    t.runtime().setFaultHandler([this](const std::string& m) { faults.push_back(m); });
  }
  ~UiTest() override {
    if (!expectFaults) {
      for (auto& f : faults)
        ADD_FAILURE() << "unexpected platform fault: " << f;
    }
  }

  pf::Application& app() { return pf::Application::shared(); }

  pf::test::TestRuntime t;
  pf::test::TempDir dir{"refloom-ui"};
  pf::test::ScopedPreferences prefs{dir / "prefs"};
  std::vector<std::string> faults;
  bool expectFaults = false;
};

// A class of the window layer that answers "doIt:" when told to, and notes who got it.
template <class Base>
class Acting : public Base {
 public:
  using Base::Base;

  std::string name;
  bool responds = false;
  std::vector<std::string>* log = nullptr;

  void doIt(pf::Object*) {
    if (log) log->push_back(name);
  }
  bool respondsTo(const pf::Selector& s) const override {
    if (s == pf::Selector("doIt:")) return responds;
    return Base::respondsTo(s);
  }
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<Acting>(Base::classMethods()).action("doIt:", &Acting::doIt);
    return t;
  }
};

}  // namespace uitest
