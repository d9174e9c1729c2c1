#include "pf/test/Expectation.h"

#include <gtest/gtest.h>

#include "pf/UserAgent.h"
#include "pf/Workspace.h"

namespace pf::test {

Expectation& Expectation::reply(long response) {
  answer_.response = response;
  replied_ = true;
  return *this;
}

Expectation& Expectation::click(std::string_view title) {
  clickTitle_ = std::string(title);
  return *this;
}

Expectation& Expectation::choose(const std::filesystem::path& path) {
  std::error_code ec;
  answer_.urls.push_back(pf::Workspace::fileURL(std::filesystem::absolute(path, ec)));
  answer_.response = pf::PanelOK;
  replied_ = true;
  return *this;
}

Expectation& Expectation::cancel() {
  answer_.response = pf::PanelCancel;
  replied_ = true;
  return *this;
}

Expectation& Expectation::afterSeconds(double s) {
  answer_.afterSeconds = s;
  return *this;
}

Expectation& Expectation::atPass(int pass) {
  answer_.atPass = pass;
  return *this;
}

Expectation& Expectation::during(std::function<void()> fn) {
  during_ = std::move(fn);
  return *this;
}

Expectation& Expectation::steps(
    std::vector<std::string> steps,
    std::function<void(const std::string& step, const std::string& outcome)> read) {
  answer_.steps = std::move(steps);
  answer_.onStep = [read = std::move(read)](const std::string& step, const std::string& outcome,
                                            bool done) {
    if (!done) ADD_FAILURE() << "the step \"" << step << "\" failed: " << outcome;
    if (read) read(step, outcome);
  };
  return *this;
}

}  // namespace pf::test
