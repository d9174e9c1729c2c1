#include "pf/test/ScriptedUserAgent.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/Runtime.h"
#include "pf/Url.h"

namespace pf::test {

ScriptedUserAgent::ScriptedUserAgent(pf::Runtime& rt) : installed_(*this, rt) {}

ScriptedUserAgent::ScriptedUserAgent() : ScriptedUserAgent(pf::Runtime::current()) {}

ScriptedUserAgent::~ScriptedUserAgent() {
  verify();
}

Expectation& ScriptedUserAgent::expect(Ask ask) {
  expected_.push_back(std::make_unique<Expectation>(std::move(ask)));
  return *expected_.back();
}

void ScriptedUserAgent::allowAlways(Ask ask) {
  allowed_.push_back(std::move(ask));
}

void ScriptedUserAgent::verify() {
  for (auto& e : expected_)
    ADD_FAILURE() << "expected question never asked: " << e->ask_.describe();
  expected_.clear();
}

pf::Answer ScriptedUserAgent::fallback(const pf::Question& q) const {
  pf::Answer a;
  switch (q.kind) {
    case pf::Question::Kind::ModalWindow:
    case pf::Question::Kind::ModalSession:
    case pf::Question::Kind::Sheet:
    case pf::Question::Kind::Stalled:
      a.abort = true;
      a.response = pf::ModalResponseAbort;
      break;
    default:
      a.response = q.cancelResponse;
      break;
  }
  return a;
}

void ScriptedUserAgent::checkAllowedTypes(const pf::Question& q, const pf::Answer& a) const {
  // Save panels add the extension themselves; open panels choose existing files, which
  // match an extension (in any case) or a four-character type ("'OZDB'") kept with the file.
  if (q.kind != pf::Question::Kind::OpenPanel || q.allowedTypes.empty()) return;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (auto& url : a.urls) {
    auto parsed = pf::Url::parse(url);
    auto path = parsed ? parsed->filePath() : std::nullopt;
    auto info = path ? pf::FileInfo::of(*path) : std::nullopt;
    if (info && info->isFolder()) continue;  // folders have no type; the panel judges them
    auto slash = url.find_last_of('/');
    auto dot = url.find_last_of('.');
    std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                          ? lower(url.substr(dot + 1))
                          : std::string();
    std::uint32_t code = info ? info->typeCode() : 0;
    bool allowed = false;
    for (auto& type : q.allowedTypes) {
      if (type.size() == 6 && type.front() == '\'' && type.back() == '\'') {
        allowed = allowed || (code != 0 && code == pf::fourccFromText(type.substr(1, 4)));
      } else {
        allowed = allowed || (!ext.empty() && lower(type) == ext);
      }
    }
    if (!allowed)
      ADD_FAILURE() << "scripted choice " << url << " is not of an allowed type in "
                    << q.describe();
  }
}

pf::Answer ScriptedUserAgent::ask(const pf::Question& q) {
  asked_.push_back(q);
  if (!expected_.empty() && expected_.front()->ask_.matches(q)) {
    // Taken off first: the question may be asked again from inside during().
    std::unique_ptr<Expectation> e = std::move(expected_.front());
    expected_.pop_front();
    pf::Answer a = e->answer_;
    if (!e->clickTitle_.empty()) {
      a.clickTitle = e->clickTitle_;
      if (auto* b = q.button(e->clickTitle_)) {
        if (!e->replied_) a.response = b->response;
      } else {
        ADD_FAILURE() << "scripted click on \"" << e->clickTitle_
                      << "\", which the question has no button for: " << q.describe();
      }
    } else if (!e->replied_ && q.kind == pf::Question::Kind::Alert) {
      a.response = q.defaultResponse;
    }
    checkAllowedTypes(q, a);
    if (e->during_) e->during_();
    return a;
  }
  for (auto& allowed : allowed_)
    if (allowed.matches(q)) {
      pf::Answer a;
      a.response = q.kind == pf::Question::Kind::Alert ? q.defaultResponse : q.cancelResponse;
      return a;
    }
  if (q.kind == pf::Question::Kind::Stalled) {
    ADD_FAILURE() << "a modal run waits with nothing able to arrive: " << q.describe();
  } else if (expected_.empty()) {
    ADD_FAILURE() << "unexpected question: " << q.describe();
  } else {
    ADD_FAILURE() << "question " << q.describe() << "\n  does not match the expected "
                  << expected_.front()->ask_.describe();
  }
  return fallback(q);
}

}  // namespace pf::test
