/*
 * Answers the program's questions from a queue of script lines, consuming from the front and
 * falling back to a question's default when no line fits. Questions from modal windows become an
 * answer with steps to play, a button title to click or an abort; other questions become a
 * response code, with file addresses for panels. A line is taken as a dialog header, an answer or,
 * if it is neither, a step, and that sorting decides where a block ends. A line that belongs to a
 * later question must stay queued, since the whole script depends on its order.
 */
#include "platform/word/host/ScriptedAnswers.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "pf/Url.h"

namespace {

// A line that answers a question: a number, "button TITLE", "file PATH" or "cancel".
bool isAnswerLine(const std::string& line) {
  if (line.rfind("button ", 0) == 0 || line.rfind("file ", 0) == 0 || line == "cancel") return true;
  char* end = nullptr;
  (void)std::strtol(line.c_str(), &end, 10);
  // The number has to fill the whole line: "1001" is an answer, while "12 rows" is left to be a
  // step.
  return end != line.c_str() && *end == '\0';
}

bool isDialogLine(const std::string& line) {
  return line.rfind("dialog ", 0) == 0;
}

// Returns nullopt for text that isn't a number, so that a real 0 stays a usable response code.
std::optional<long> number(const std::string& line) {
  char* end = nullptr;
  const long n = std::strtol(line.c_str(), &end, 10);
  if (end == line.c_str() || *end != '\0') return std::nullopt;
  return n;
}

}  // namespace

// Stops in front of the next header or answer without removing it, so that line is still there for
// the question it belongs to. Returns an empty list when such a line comes first or the script has
// run out.
std::vector<std::string> ScriptedAnswers::takeSteps() {
  std::vector<std::string> steps;
  while (!lines_.empty() && !isDialogLine(lines_.front()) && !isAnswerLine(lines_.front())) {
    steps.push_back(lines_.front());
    lines_.pop_front();
  }
  return steps;
}

pf::Answer ScriptedAnswers::askWindow(const pf::Question& q) {
  pf::Answer a;
  a.response = q.defaultResponse;
  std::string how;
  if (!lines_.empty() && isDialogLine(lines_.front())) {
    // Seven is the length of "dialog " with its space, the prefix isDialogLine has just checked.
    const std::string name = lines_.front().substr(7);
    lines_.pop_front();
    // Taken before the name is compared, so a block for the wrong dialog is removed as a whole and
    // its steps can't be mistaken for those of the next question.
    a.steps = takeSteps();
    if (name != q.nibName && name != q.windowTitle) {
      ++failures_;
      std::printf("asked %s, but the script is for the dialog %s\n", q.describe().c_str(),
                  name.c_str());
      std::fflush(stdout);
      a.steps.clear();
      a.abort = true;
      return a;
    }
  } else if (!lines_.empty() && !isAnswerLine(lines_.front())) {
    // Steps without a header are accepted for whichever dialog asks, with no check of its name.
    a.steps = takeSteps();
  } else if (!lines_.empty()) {
    const std::string line = lines_.front();
    lines_.pop_front();
    const std::optional<long> code = number(line);
    if (line.rfind("button ", 0) == 0) {
      a.clickTitle = line.substr(7);
    } else if (code) {
      // A code is first matched against the dialog's own enabled buttons; the older ranges below
      // apply only if none has it. If several buttons share the code, the last one wins.
      for (const pf::Question::Button& b : q.buttons)
        if (b.response == *code && b.enabled) a.clickTitle = b.title;
      if (!a.clickTitle.empty()) {
        // A button of the dialog's own.
      } else if (*code > 2000 && *code < 3000) {
        // For example, 2003 selects row 3 and then clicks, 3003 below only selects row 3, and
        // 1000002 becomes "recent 2".
        a.steps = {"select @table " + std::to_string(*code - 2000), "click #1001"};
      } else if (*code > 3000 && *code < 4000) {
        a.steps = {"select @table " + std::to_string(*code - 3000)};
      } else if (*code > 1000000) {
        a.steps = {"recent " + std::to_string(*code - 1000000)};
      } else {
        a.abort = true;
      }
    } else {
      a.abort = true;
    }
    // A non-empty text marks that the script did answer. The default below is then not taken, and
    // an answer that fits nothing is counted as a failure.
    how = line;
  }
  // Reached when the script is empty, and also when a dialog header is followed by no steps. The
  // Return button comes first, then an enabled button with the default response; if neither exists
  // the dialog is closed.
  if (a.steps.empty() && a.clickTitle.empty() && !a.abort && how.empty()) {
    // The question's default: the button that Return presses, or the one the dialog takes
    // when nobody answers.
    if (const pf::Question::Button* b = q.returnButton(); b && b->enabled) {
      a.clickTitle = b->title;
    } else {
      for (const pf::Question::Button& chosen : q.buttons)
        if (chosen.response == q.defaultResponse && chosen.enabled) a.clickTitle = chosen.title;
    }
    if (a.clickTitle.empty()) a.abort = true;
  }
  if (!a.steps.empty()) {
    how = std::to_string(a.steps.size()) + " steps";
    // Called later, while the steps are being played, and it captures this: the object has to
    // outlive the answer it returns. A failed step is counted and logged here; whether the rest
    // goes on is up to the player.
    a.onStep = [this](const std::string& step, const std::string& outcome, bool ok) {
      if (!ok) ++failures_;
      std::printf("step %s%s%s\n", step.c_str(),
                  ok ? (outcome.empty() ? "" : ": ") : " failed: ", outcome.c_str());
      std::fflush(stdout);
    };
  } else if (!a.clickTitle.empty()) {
    how = "click " + a.clickTitle;
  } else if (a.abort) {
    // A dialog closed because nobody answered is no failure; one closed because its line didn't
    // fit is.
    if (!how.empty()) ++failures_;
    how = how.empty() ? "closed" : how + " answers nothing here; closed";
  }
  std::printf("asked %s -> %s\n", q.describe().c_str(), how.c_str());
  std::fflush(stdout);
  return a;
}

pf::Answer ScriptedAnswers::ask(const pf::Question& q) {
  ++asked_;
  if (q.kind == pf::Question::Kind::ModalWindow) return askWindow(q);
  if (q.kind == pf::Question::Kind::ModalSession) {
    // A window that shows while work goes on (a progress window) takes steps only from a
    // block that names it; no other line is its.
    if (!lines_.empty() && isDialogLine(lines_.front()) &&
        (lines_.front().substr(7) == q.nibName || lines_.front().substr(7) == q.windowTitle))
      return askWindow(q);
    pf::Answer a;
    // The queue is left untouched here, so lines meant for the next question aren't used up by a
    // window that merely appears.
    a.response = q.defaultResponse;
    std::printf("asked %s -> runs on\n", q.describe().c_str());
    std::fflush(stdout);
    return a;
  }
  pf::Answer a;
  a.response = q.defaultResponse;
  if (q.kind == pf::Question::Kind::Stalled) {
    a.abort = true;
    // A later answer line can still replace this response, but the abort flag stays set.
    a.response = q.cancelResponse;
  }
  // Only an answer line answers here: a dialog's steps wait for their dialog.
  std::string line;
  if (!lines_.empty() && isAnswerLine(lines_.front())) {
    line = lines_.front();
    lines_.pop_front();
  }
  const bool panel =
      q.kind == pf::Question::Kind::OpenPanel || q.kind == pf::Question::Kind::SavePanel;
  if (line.rfind("button ", 0) == 0) {
    // An unknown title leaves the question's default response in place, though the line has been
    // used up.
    if (const auto* b = q.button(line.substr(7))) a.response = b->response;
  } else if (line.rfind("file ", 0) == 0 && panel) {
    // A path that can't be turned into a file URL cancels the panel. For questions other than
    // panels a "file" line is consumed and the default response stands.
    if (auto url = pf::Url::fromFilePath(line.substr(5), false)) {
      a.response = 1;
      a.urls = {url->text()};
    } else {
      a.response = q.cancelResponse;
    }
  } else if (line == "cancel") {
    a.response = q.cancelResponse;
  } else if (const std::optional<long> code = number(line)) {
    // The code is passed on as it is, without checking that a button of the question has it.
    a.response = *code;
  }
  std::printf("asked %s -> %ld\n", q.describe().c_str(), a.response);
  std::fflush(stdout);
  return a;
}
