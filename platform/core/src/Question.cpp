/*
 * Finds a question's buttons and renders the question as one line of text. An empty title asks for
 * the button bound to Return. Returned pointers lead into buttons and last only until it changes.
 */
#include "pf/Question.h"

namespace pf {

const Question::Button* Question::button(const std::string& title) const {
  if (title.empty()) return returnButton();
  for (auto& b : buttons)
    if (b.title == title) return &b;
  return nullptr;
}

const Question::Button* Question::returnButton() const {
  for (auto& b : buttons)
    if (b.keyEquivalent == "\r") return &b;
  return nullptr;
}

// Leaves out empty fields: an alert with a message and two buttons gives alert message="Save?"
// buttons=[OK, Cancel]. Values are not escaped.
std::string Question::describe() const {
  std::string s = kindName(kind);
  auto add = [&](const char* label, const std::string& v) {
    if (v.empty()) return;
    s += ' ';
    s += label;
    s += "=\"";
    s += v;
    s += '"';
  };
  add("title", windowTitle);
  add("nib", nibName);
  add("message", messageText);
  add("informative", informativeText);
  add("prompt", prompt);
  add("name", nameFieldValue);
  if (!buttons.empty()) {
    s += " buttons=[";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (i) s += ", ";
      s += buttons[i].title;
    }
    s += ']';
  }
  return s;
}

// Without a default case, compilers can warn about a new kind that has no name here; the last
// return serves values outside the enumeration.
const char* kindName(Question::Kind k) {
  switch (k) {
    case Question::Kind::Alert:
      return "alert";
    case Question::Kind::OpenPanel:
      return "open panel";
    case Question::Kind::SavePanel:
      return "save panel";
    case Question::Kind::ModalWindow:
      return "modal window";
    case Question::Kind::ModalSession:
      return "modal session";
    case Question::Kind::Sheet:
      return "sheet";
    case Question::Kind::Print:
      return "print";
    case Question::Kind::WordDialog:
      return "word-processor dialog";
    case Question::Kind::Stalled:
      return "stalled modal run";
  }
  return "question";
}

}  // namespace pf
