#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pf {
class Runtime;
}
namespace pf::word {
class Application;
}

// A user typing into the active document, played from script lines so that what the add-in
// does while someone types (its timers, its idle work) runs as it would:
//
//   keystroke SECONDS   time between keystrokes from here on (0.1 s at first)
//   caret at N          the insertion point at position N of the main text
//   type TEXT           TEXT typed one character a keystroke at the insertion point;
//                       \r is Enter, \t Tab, \\ a backslash
//   backspace N         N keystrokes of Backspace
//   pause SECONDS       no keystroke for that long
//
// Every keystroke is user input to the host's clock, and the host's run loop runs between
// keystrokes and through pauses, on the host's clock (real time in wordhost, a virtual
// clock in tests).
struct TypingStep {
  enum class Kind { Keystroke, CaretAt, Type, Backspace, Pause };
  Kind kind = Kind::Pause;
  double seconds = 0;      // Keystroke, Pause
  std::int32_t count = 0;  // CaretAt: the position; Backspace: how many
  std::u16string text;     // Type
};

class TypingPlayer {
 public:
  TypingPlayer(pf::Runtime& rt, pf::word::Application& app) : rt_(rt), app_(app) {}

  // True when the line's first word is one of the typing commands.
  static bool handles(const std::string& line);
  // The step of a typing line; nothing, with the reason in error, when it is malformed.
  static std::optional<TypingStep> parse(const std::string& line, std::string* error);

  // Plays a step against the active document; empty when it ran, else why not.
  std::string play(const TypingStep& step);

  double keystrokeSeconds() const { return keystroke_; }

 private:
  // One keystroke's worth of the user's time: input noted, then the run loop runs on.
  void key();
  // Runs the host's run loop for seconds of its clock; time passes even when nothing can
  // arrive.
  void runFor(double seconds);

  pf::Runtime& rt_;
  pf::word::Application& app_;
  double keystroke_ = 0.1;
};
