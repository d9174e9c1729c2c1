#pragma once

#include <functional>
#include <string>

namespace pf {

class Window;

// The steps a script takes in a window, one a call: what a person does in a dialog, written
// as text (the answers of a modal window, pf::Answer::steps). A control is named by its
// identifier; a button also by its title, a text field by its placeholder, "#TAG" by its
// tag, and "@table", "@outline" and "@search" are the window's first table, outline and
// search field. A name with blanks is written in double quotes where more follows it. Rows
// are counted from 1.
//
//   click NAME                 presses a button (a check box or radio button as clicked)
//   check NAME, uncheck NAME   a check box to that state (nothing when it is so already)
//   type NAME TEXT             a text field, search field or text view: its text replaced
//                              as typed, then editing ends as with Return (a search runs)
//   set NAME TEXT              the same without Return: editing ends as the focus leaves
//   select NAME ROWS           a table's or outline's rows: "2", "1,3", "2-4" or "none"
//   double-click NAME ROW      a row double-clicked
//   choose NAME ITEM           the pop-up's item of that title, as chosen from its menu
//   tab TITLE                  the tab of that title (a segment of the window's tab strip)
//   menu NAME ROW ITEM         the item of the row's context menu (refused when disabled)
//   header NAME COLUMN         a click on the title of the table's column (it sorts)
//   drag NAME ROWS to NAME ROW [above]   the rows dropped on (or above) a row of a table
//   recent N                   the Nth entry of the window's search field's recent searches
//   key KEYS                   a key with its modifiers: "ctrl+k", "cmd+shift+2", "f5", "x"
//   show NAME                  reads what the control shows (the outcome's text)
//   screenshot PATH            writes the window as shown, where a display shows it
//
// With a display the clicks, selections and typing go through it as a person's input, and
// the window is drawn between the steps.
class WindowSteps {
 public:
  struct Outcome {
    bool done = false;
    // What the step read or did; why it failed.
    std::string text;
    // The step as it may be reported, when it differs: text typed into a secure field
    // shows as bullets.
    std::string shownStep;
  };
  // settle hands the input a display queued to the window (the modal run dispatches it).
  static Outcome perform(Window& window, const std::string& step,
                         const std::function<void()>& settle = {});
  // Whether the line is a step: it begins with one of the verbs above.
  static bool isStep(const std::string& line);
};

}  // namespace pf
