/*
 * Turns lines of a typing script into steps and plays them against the active document, letting
 * the run loop work between keys so that timers and other sources fire as they would while a
 * person types. A line goes through handles(), then parse(), then play(). The delay set by a
 * keystroke step is kept in the player and applies to the typing and backspace steps after it.
 * Errors come back as text: parse() fills its error argument, and play() returns an empty string
 * on success.
 */
#include "platform/word/host/Typing.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"
#include "pf/word/Selection.h"

namespace {

// A day is longer than any session a script plays.
constexpr double kLongestTypingWait = 86400;

std::optional<double> typingSeconds(const std::string& s) {
  // Needed because strtod leaves the end pointer on the terminator for an empty string too, which
  // would otherwise pass as 0 seconds.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also reads "inf" and "nan"; the finite check turns them away, so a wait always has a
  // usable deadline.
  if (*end != '\0' || !std::isfinite(v) || v < 0 || v > kLongestTypingWait) return std::nullopt;
  return v;
}

std::optional<std::int32_t> typingCount(const std::string& s) {
  // Nine digits at most, so the largest value is 999999999, which fits in 32 bits and can't make
  // stol throw. Accepting digits only also rules out signs and spaces.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<std::int32_t>(std::stol(s));
}

// The typed text with its escapes read: \r Enter, \t Tab, \\ a backslash.
std::optional<std::u16string> typingText(const std::string& utf8, std::string* error) {
  auto s = pf::String::fromUtf8(utf8);
  if (!s) {
    *error = "type: the text is not UTF-8";
    return std::nullopt;
  }
  std::u16string out;
  const std::u16string& in = s->units();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'\\') {
      out.push_back(in[i]);
      continue;
    }
    // A backslash at the very end gets a null unit as its successor, which matches no escape and
    // is reported as unknown.
    const char16_t next = i + 1 < in.size() ? in[i + 1] : u'\0';
    if (next == u'r')
      out.push_back(u'\r');
    else if (next == u't')
      out.push_back(u'\t');
    else if (next == u'\\')
      out.push_back(u'\\');
    else {
      *error = "type: unknown escape after \\ (\\r, \\t and \\\\ are known)";
      return std::nullopt;
    }
    // Skips the letter of the escape along with the backslash. In \\r the first pair gives one
    // backslash, and the r after it is then plain text.
    ++i;
  }
  if (out.empty()) {
    *error = "type: nothing to type";
    return std::nullopt;
  }
  return out;
}

}  // namespace

// Looks only at the leading words and not at the arguments, so a line accepted here can still be
// rejected by parse(). A "caret" line counts only when "at" follows.
bool TypingPlayer::handles(const std::string& line) {
  std::istringstream words(line);
  std::string verb, second;
  words >> verb >> second;
  return verb == "keystroke" || verb == "type" || verb == "backspace" || verb == "pause" ||
         (verb == "caret" && second == "at");
}

std::optional<TypingStep> TypingPlayer::parse(const std::string& line, std::string* error) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  TypingStep step;
  if (verb == "type") {
    // Everything after "type " is typed, spaces included.
    const std::size_t from = line.find("type") + 5;
    auto text = typingText(from <= line.size() ? line.substr(from) : std::string(), error);
    if (!text) return std::nullopt;
    step.kind = TypingStep::Kind::Type;
    step.text = std::move(*text);
    return step;
  }
  std::string first, rest;
  if (verb == "caret") {
    // The second word is read past without a check, so that the position is the next word for both
    // caret and backspace.
    std::string at;
    words >> at;
  }
  words >> first;
  // Leading blanks are skipped first, so trailing spaces are no error but a further word is.
  std::getline(words >> std::ws, rest);
  if (!rest.empty()) {
    *error = verb + ": unexpected \"" + rest + "\"";
    return std::nullopt;
  }
  if (verb == "keystroke" || verb == "pause") {
    auto seconds = typingSeconds(first);
    if (!seconds) {
      *error = verb + " takes seconds (0 to 86400), not \"" + first + "\"";
      return std::nullopt;
    }
    step.kind = verb == "pause" ? TypingStep::Kind::Pause : TypingStep::Kind::Keystroke;
    step.seconds = *seconds;
    return step;
  }
  if (verb == "backspace" || verb == "caret") {
    auto count = typingCount(first);
    if (!count) {
      *error = verb == "caret" ? "caret at takes a position, not \"" + first + "\""
                               : "backspace takes a count, not \"" + first + "\"";
      return std::nullopt;
    }
    step.kind = verb == "caret" ? TypingStep::Kind::CaretAt : TypingStep::Kind::Backspace;
    step.count = *count;
    return step;
  }
  *error = "not a typing command: " + line;
  return std::nullopt;
}

std::string TypingPlayer::play(const TypingStep& step) {
  try {
    switch (step.kind) {
      case TypingStep::Kind::Keystroke:
        // Takes no time itself; it only changes the delay after the keys that follow.
        keystroke_ = step.seconds;
        return {};
      case TypingStep::Kind::Pause:
        runFor(step.seconds);
        return {};
      case TypingStep::Kind::CaretAt: {
        if (app_.documentCount() == 0) return "no document to type into";
        // The end position lies one past the last place a caret can stand, as a document closes
        // with a paragraph mark. With an end of 6, positions 0 to 5 are accepted.
        const std::int32_t last = app_.activeDocument()->content()->end() - 1;
        if (step.count > last)
          return "caret at " + std::to_string(step.count) + ": the main text ends at " +
                 std::to_string(last);
        app_.selection()->setRange(step.count, step.count);
        return {};
      }
      case TypingStep::Kind::Type:
        if (app_.documentCount() == 0) return "no document to type into";
        for (char16_t c : step.text) {
          // One UTF-16 unit per call, each followed by its own delay, so whatever reacts to typing
          // sees the text grow bit by bit.
          app_.selection()->typeText(std::u16string(1, c));
          key();
        }
        return {};
      case TypingStep::Kind::Backspace:
        if (app_.documentCount() == 0) return "no document to type into";
        for (std::int32_t k = 0; k < step.count; ++k) {
          // Fetched anew for each key, since the run loop ran in between and may have changed it.
          // A selected range goes with one key, as in the editor; at position 0 nothing is
          // removed, but the key still takes its time.
          auto selection = app_.selection();
          if (selection->start() != selection->end())
            selection->remove();
          else if (selection->start() > 0)
            selection->remove(pf::word::Unit::Character, -1);
          key();
        }
        return {};
    }
  } catch (const pf::word::com::Error& e) {
    // Only errors from the document model become messages. Keys played before the error keep their
    // effect.
    return e.what();
  }
  return {};
}

void TypingPlayer::key() {
  // Noted before the wait, so that work done in the run loop already sees the user as just having
  // been active.
  rt_.clock().noteUserInput();
  runFor(keystroke_);
}

void TypingPlayer::runFor(double seconds) {
  auto& clock = rt_.clock();
  auto& loop = rt_.mainRunLoop();
  // The wait is measured against a fixed deadline: a source that wakes the loop early shortens the
  // next round instead of adding to the total. With 0 seconds the loop below isn't entered at all.
  const double deadline = clock.monotonic() + seconds;
  for (double left = seconds; left > 0; left = deadline - clock.monotonic()) {
    const pf::RunResult r = loop.runOnce(pf::RunLoop::Default, left, false);
    if (r == pf::RunResult::Finished) {
      // Nothing can arrive: the time passes all the same.
      if (clock.isVirtual())
        clock.jumpTo(deadline);
      else
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
      return;
    }
    // A stopped loop ends the wait early, leaving the remaining time unspent.
    if (r == pf::RunResult::Stopped) return;
  }
}
