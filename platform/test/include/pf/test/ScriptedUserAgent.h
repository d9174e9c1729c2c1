#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pf/UserAgent.h"
#include "pf/test/Ask.h"
#include "pf/test/Expectation.h"
#include "pf/test/ScopedService.h"

namespace pf::test {

// Tests queue the questions they expect, in order, with their answers. A question that
// does not match the next expectation, or comes when none is left, fails the test with
// its texts and is answered with cancel (or abort) so the code runs on. Expectations
// left at the end fail the test. Installs itself as the runtime's agent while it lives.
class ScriptedUserAgent final : public pf::UserAgent {
 public:
  explicit ScriptedUserAgent(pf::Runtime& rt);
  ScriptedUserAgent();  // the current runtime
  ~ScriptedUserAgent() override;
  ScriptedUserAgent(const ScriptedUserAgent&) = delete;
  ScriptedUserAgent& operator=(const ScriptedUserAgent&) = delete;

  Expectation& expect(Ask ask);
  // Questions matching ask are answered with the default rules and never fail.
  void allowAlways(Ask ask);

  pf::Answer ask(const pf::Question& q) override;

  const std::vector<pf::Question>& asked() const { return asked_; }
  std::size_t pending() const { return expected_.size(); }
  // Fails the test for every expectation still waiting, and forgets them.
  void verify();

 private:
  pf::Answer fallback(const pf::Question& q) const;
  // A chosen file outside the panel's allowed types fails the test.
  void checkAllowedTypes(const pf::Question& q, const pf::Answer& a) const;

  std::deque<std::unique_ptr<Expectation>> expected_;
  std::vector<Ask> allowed_;
  std::vector<pf::Question> asked_;
  ScopedService<pf::UserAgent> installed_;
};

}  // namespace pf::test
