#include "platform/word/host/ScriptedAnswers.h"

#include <cstdio>

pf::Answer ScriptedAnswers::ask(const pf::Question& q) {
  ++asked_;
  pf::Answer a;
  a.response = q.defaultResponse;
  std::string line;
  if (!lines_.empty()) {
    line = lines_.front();
    lines_.pop_front();
  }
  if (line.rfind("button ", 0) == 0) {
    if (const auto* b = q.button(line.substr(7))) a.response = b->response;
  } else if (!line.empty()) {
    try {
      a.response = std::stol(line);
    } catch (...) {
    }
  }
  std::printf("asked %s -> %ld\n", q.describe().c_str(), a.response);
  std::fflush(stdout);
  return a;
}
