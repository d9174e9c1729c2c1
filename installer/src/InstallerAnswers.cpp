/*
 * Answers the installer's questions without a user, from a queue of scripted lines. Modal windows,
 * sheets, modal sessions and stalled waits are answered from the question alone and use up no
 * line. Any other question takes the front line, so lines must stand in the order of those
 * questions, and its answer is logged.
 */
#include "installer/src/InstallerAnswers.h"

#include <charconv>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "pf/Url.h"

pf::Answer InstallerAnswers::ask(const pf::Question& q) {
  pf::Answer a;
  using Kind = pf::Question::Kind;
  if (q.kind == Kind::ModalWindow || q.kind == Kind::Sheet) {
    if (const auto* b = q.returnButton(); b && b->enabled) {
      a.clickTitle = b->title;
      a.response = b->response;
    } else {
      a.response = pf::ModalResponseContinue;
    }
    return a;
  }
  if (q.kind == Kind::ModalSession) {
    a.response = pf::ModalResponseContinue;
    return a;
  }
  if (q.kind == Kind::Stalled) {
    a.abort = true;
    a.response = pf::ModalResponseAbort;
    return a;
  }
  const bool panel = q.kind == Kind::OpenPanel || q.kind == Kind::SavePanel;
  // Set first, so a missing line, an unknown button or an unusable path leaves this response
  // standing.
  a.response = panel ? q.cancelResponse : q.defaultResponse;
  std::string line;
  if (!lines_.empty()) {
    line = lines_.front();
    lines_.pop_front();
  }
  if (line.rfind("button ", 0) == 0) {
    if (const auto* b = q.button(line.substr(7))) a.response = b->response;
  } else if (line.rfind("file ", 0) == 0 && panel) {
    std::error_code ec;
    const std::string path = line.substr(5);
    if (auto url = pf::Url::fromFilePath(path, std::filesystem::is_directory(path, ec))) {
      a.urls.push_back(url->text());
      a.response = pf::PanelOK;
    }
  } else if (!line.empty()) {
    long code = 0;
    // Leading digits are enough: "12x" gives 12, while a word changes nothing.
    if (std::from_chars(line.data(), line.data() + line.size(), code).ec == std::errc())
      a.response = code;
  }
  out_ << "asked " << q.describe() << " -> " << a.response << std::endl;
  return a;
}
