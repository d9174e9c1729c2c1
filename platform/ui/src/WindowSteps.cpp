/*
 * Carries out steps written as text on a window's controls, such as a click, typing, a row
 * selection or a drag, and returns an Outcome with success and a text. perform reads the verb and
 * operands word by word, finds the control with findControl and calls the helper for the verb.
 * Clicks and field typing go through the display's RenderHook when it can take them, followed by
 * settle(); otherwise the helpers act on the controls directly. gSettle is shared state that
 * perform sets for one step and then restores.
 */
#include "pf/ui/WindowSteps.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "pf/Event.h"
#include "pf/MethodTable.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

namespace {

using Outcome = WindowSteps::Outcome;

Outcome done(std::string text = {}) {
  return {true, std::move(text), {}};
}
Outcome failed(std::string why) {
  return {false, std::move(why), {}};
}

// isStep searches this list; a verb added to perform must be added here too, or its lines are not
// seen as steps.
const char* const kVerbs[] = {"click",        "check",  "uncheck", "type",      "set",    "select",
                              "double-click", "choose", "tab",     "menu",      "header", "drag",
                              "recent",       "key",    "show",    "screenshot"};

// The next word of the text (a double-quoted run counts as one word), or empty.
std::string nextWord(std::string& rest) {
  std::size_t at = rest.find_first_not_of(' ');
  if (at == std::string::npos) {
    rest.clear();
    return {};
  }
  std::string word;
  std::size_t end;
  if (rest[at] == '"') {
    // An unclosed quote takes the rest of the text as the word.
    end = rest.find('"', at + 1);
    word = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    end = end == std::string::npos ? rest.size() : end + 1;
  } else {
    end = rest.find(' ', at);
    if (end == std::string::npos) end = rest.size();
    word = rest.substr(at, end - at);
  }
  // The separator after the word is skipped: from "Save as" 2 the word is Save as, and 2 remains.
  rest = end < rest.size() ? rest.substr(end + 1) : std::string();
  return word;
}

// The rest as one name: quotes taken off.
std::string wholeName(const std::string& rest) {
  std::string name = rest;
  while (!name.empty() && name.front() == ' ')
    name.erase(0, 1);
  // Only leading spaces are trimmed. Quotes come off when both ends have one, so spaces inside
  // them stay, and a lone quote mark is kept.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return name;
}

std::string utf8Of(const String& s) {
  return s.utf8().value_or(s.displayUtf8());
}

// A button's title as a person reads it: without the ellipsis or the mnemonic mark.
std::string plainTitle(const std::string& title) {
  // Both the single ellipsis character and three dots come off the end, and each & is removed:
  // "&Open..." becomes "Open".
  std::string out = title;
  for (const char* tail : {"\xE2\x80\xA6", "..."})
    if (out.size() >= std::strlen(tail) &&
        out.compare(out.size() - std::strlen(tail), std::string::npos, tail) == 0)
      out.erase(out.size() - std::strlen(tail));
  out.erase(std::remove(out.begin(), out.end(), '&'), out.end());
  return out;
}

// Gathers the shown views first and then matches the name in a fixed order: #tag for a control,
// the @ names by type, identifier, button title, then text field placeholder. An identifier match
// therefore beats a button title wherever they lie, and among equals the first gathered wins.
// Returns null for an empty name or no match.
View* findControl(Window& window, const std::string& name) {
  View* root = window.contentView();
  if (!root || name.empty()) return nullptr;
  std::vector<View*> shown;
  std::vector<OutlineView*> outlines;
  root->visit([&](View& v) {
    if (v.isHiddenOrHasHiddenAncestor()) return;
    shown.push_back(&v);
    if (auto* outline = dynamic_cast<OutlineView*>(&v)) outlines.push_back(outline);
  });
  // The views an outline's rows show are the outline's, not the window's subviews.
  for (OutlineView* outline : outlines)
    for (long row = 0; row < outline->numberOfRows(); ++row)
      for (long column = 0; column < outline->numberOfColumns(); ++column)
        if (View* cell = outline->viewAtColumn_row_makeIfNecessary(column, row, true))
          cell->visit([&](View& v) {
            if (!v.isHidden()) shown.push_back(&v);
          });
  auto first = [&](auto&& matches) -> View* {
    for (View* v : shown)
      if (matches(*v)) return v;
    return nullptr;
  };
  if (name[0] == '#') {
    // The name #12 asks for tag 12; the Control test keeps out plain views with the same tag.
    const long tag = std::strtol(name.c_str() + 1, nullptr, 10);
    return first([&](View& v) { return v.tag() == tag && dynamic_cast<Control*>(&v); });
  }
  // An outline also passes the TableView test, so it is excluded here; @outline finds it.
  if (name == "@table")
    return first(
        [](View& v) { return dynamic_cast<TableView*>(&v) && !dynamic_cast<OutlineView*>(&v); });
  if (name == "@outline") return first([](View& v) { return dynamic_cast<OutlineView*>(&v); });
  if (name == "@search") return first([](View& v) { return dynamic_cast<SearchField*>(&v); });
  if (View* v = first([&](View& c) { return c.identifier() == name; })) return v;
  if (View* v = first([&](View& c) {
        auto* b = dynamic_cast<Button*>(&c);
        return b && (utf8Of(b->title()) == name || plainTitle(utf8Of(b->title())) == name);
      }))
    return v;
  return first([&](View& c) {
    auto* f = dynamic_cast<TextField*>(&c);
    return f && !f->placeholderString().empty() && utf8Of(f->placeholderString()) == name;
  });
}

// Fills why on failure, with one message for a missing control and another for one of the wrong
// type; on success why stays untouched.
template <class T>
T* findAs(Window& window, const std::string& name, std::string& why, const char* kind) {
  View* v = findControl(window, name);
  if (!v) {
    why = "the window shows no control \"" + name + "\"";
    return nullptr;
  }
  T* t = dynamic_cast<T*>(v);
  if (!t) why = "\"" + name + "\" is not " + kind;
  return t;
}

// A null target converts to window coordinates, which events and the hook use.
Point centreInWindow(const View& view, const Rect& local) {
  return view.convertPointTo(
      Point{local.minX() + local.width() / 2, local.minY() + local.height() / 2}, nullptr);
}

// Hands the input a display queued to the window, during a step.
const std::function<void()>* gSettle = nullptr;

// Does nothing outside a step or when the caller passed an empty function.
void settle() {
  if (gSettle && *gSettle) (*gSettle)();
}

// A click as a person's, through the display when one shows the window.
bool clickOnScreen(Window& window, const View& view, const Rect& local, std::uint64_t modifiers = 0,
                   int clicks = 1) {
  // The result is false, leaving the caller to act on the control directly, when no display is
  // current, the window is hidden, the view belongs elsewhere or the hook declines.
  RenderHook* hook = RenderHook::current();
  // A view of an outline's row is not where the window's tree puts it: the model clicks it.
  if (!hook || !window.isVisible() || view.window() != &window ||
      !hook->clickInWindow(window, centreInWindow(view, local), modifiers, clicks))
    return false;
  settle();
  return true;
}

// Rows "2", "1,3", "2-4", "none" counted from 1, as indexes from 0; false when unreadable.
bool parseRows(const std::string& text, std::set<long>& rows) {
  // Each comma part gives a range from its first number to the one after a dash: "1,3-4" gives 0,
  // 2 and 3. A number below 1 or a reversed range fails. "none" gives an empty set and success, so
  // callers that need rows must test for empty.
  rows.clear();
  if (text == "none") return true;
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, ',');) {
    const std::size_t dash = part.find('-');
    char* end = nullptr;
    const long from = std::strtol(part.c_str(), &end, 10);
    long to = from;
    if (dash != std::string::npos) to = std::strtol(part.c_str() + dash + 1, nullptr, 10);
    if (from < 1 || to < from) return false;
    for (long r = from; r <= to; ++r)
      rows.insert(r - 1);
  }
  return !rows.empty();
}

Outcome clickButton(Window& window, Button& button) {
  if (!button.isEnabled()) return failed("\"" + utf8Of(button.title()) + "\" is disabled");
  Ref<Button> keep(&button);
  if (!clickOnScreen(window, button, button.bounds())) button.performClick(nullptr);
  return done();
}

Outcome typeInto(Window& window, View& view, const std::string& text, bool pressReturn) {
  const String typed = String::fromUtf8(text).value_or(String());
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    if (!field->isEnabled() || !field->isEditable())
      return failed("\"" + field->identifier() + "\" does not take typing");
    Ref<TextField> keep(field);
    RenderHook* hook = RenderHook::current();
    if (clickOnScreen(window, *field, field->bounds())) {
      // Selects what the field holds so the typed text replaces it.
      field->selectAll(nullptr);
      // hook is not null here, since clickOnScreen succeeds only with a current hook.
      if (hook->typeInWindow(window, typed.units())) settle();
      // If the keys did not leave exactly the wanted text, the field gets it directly, so both
      // routes aim at the same content.
      if (field->stringValue().units() != typed.units()) field->userReplaceText(typed);
    } else {
      (void)window.makeFirstResponder(field);
      field->userReplaceText(typed);
    }
    // The type verb ends editing as Return does and then performs the field's click; set ends it
    // by another movement and stops there.
    if (pressReturn) {
      field->userEndEditing(TextField::ReturnTextMovement);
      field->performClick(nullptr);
    } else {
      field->userEndEditing(TextField::OtherTextMovement);
    }
    return done();
  }
  if (auto* text_view = dynamic_cast<TextView*>(&view)) {
    if (!text_view->isEditable()) return failed("the text view does not take typing");
    Ref<TextView> keep(text_view);
    (void)window.makeFirstResponder(text_view);
    // The whole text is selected first, so insertText replaces it rather than adding to it.
    text_view->setSelectedRange(Range{0, text_view->string().length()});
    text_view->insertText(typed);
    return done();
  }
  return failed("\"" + view.identifier() + "\" takes no text");
}

Outcome selectRows(Window& window, TableView& table, const std::set<long>& rows) {
  // All rows are checked before the table is touched, so one beyond the end fails with the
  // selection unchanged.
  for (long r : rows)
    if (r >= table.numberOfRows())
      return failed("the table has " + std::to_string(table.numberOfRows()) + " rows");
  Ref<TableView> keep(&table);
  if (rows.empty()) {
    table.deselectAll(nullptr);
    return done();
  }
  bool first = true;
  bool onScreen = true;
  for (long r : rows) {
    table.scrollRowToVisible(r);
    // The first click is plain and starts a new selection; later ones hold Command to add a row.
    // After a failed click no more are tried and the selection is set directly below.
    if (!onScreen || !clickOnScreen(window, table, table.rectOfRow(r),
                                    first ? std::uint64_t{0} : std::uint64_t{CommandKeyMask})) {
      onScreen = false;
      break;
    }
    first = false;
  }
  // Clicks can leave a different selection, so the result is compared and set directly if needed;
  // if it still differs, the step fails.
  if (!onScreen || table.selectedRowIndexes() != rows)
    table.selectRowIndexes_byExtendingSelection(rows, false);
  if (table.selectedRowIndexes() != rows) return failed("those rows cannot be selected");
  (void)window.makeFirstResponder(&table);
  return done();
}

Outcome doubleClickRow(Window& window, TableView& table, long row) {
  if (row < 0 || row >= table.numberOfRows()) return failed("no such row");
  Ref<TableView> keep(&table);
  table.scrollRowToVisible(row);
  if (clickOnScreen(window, table, table.rectOfRow(row), 0, 2)) return done();
  // Without the display the row is selected and marked as clicked first, so the action finds both
  // set when it runs.
  table.selectRowIndexes_byExtendingSelection({row}, false);
  table.setClickedRow(row);
  if (!table.doubleAction().text().empty())
    (void)table.sendAction(table.doubleAction(), table.target());
  return done();
}

Outcome choose(PopUpButton& popup, const std::string& item) {
  long index = popup.indexOfItemWithTitle(String::fromUtf8(item).value_or(String()));
  // An exact title wins; only then are titles compared without ellipsis and &, and the loop ends
  // at the first match because index is no longer negative.
  for (long i = 0; index < 0 && i < popup.numberOfItems(); ++i)
    if (plainTitle(utf8Of(popup.itemTitleAtIndex(i))) == item) index = i;
  if (index < 0) return failed("the pop-up has no item \"" + item + "\"");
  if (MenuItem* it = popup.itemAtIndex(index); it && !it->isEnabled())
    return failed("\"" + item + "\" is disabled");
  Ref<PopUpButton> keep(&popup);
  popup.chooseItemAtIndex(index);
  return done();
}

Outcome chooseTab(Window& window, const std::string& title) {
  Outcome out = failed("the window has no tab \"" + title + "\"");
  window.contentView()->visit([&](View& v) {
    auto* strip = dynamic_cast<SegmentedControl*>(&v);
    // A return ends only this callback, not the visit, so out.done makes later strips pass once a
    // segment has been clicked.
    if (out.done || !strip || strip->isHiddenOrHasHiddenAncestor()) return;
    for (std::size_t i = 0; i < strip->segmentCount(); ++i)
      if (utf8Of(strip->labelForSegment(i)) == title) {
        Ref<SegmentedControl> keep(strip);
        strip->clickSegment(i);
        out = done();
        return;
      }
  });
  return out;
}

Outcome contextMenu(Window& window, TableView& table, long row, const std::string& title) {
  if (row < 0 || row >= table.numberOfRows()) return failed("no such row");
  Ref<TableView> keep(&table);
  const Rect r = table.rectOfRow(row);
  // The event mimics a right press at the row's middle, as the table picks its menu from an event.
  Event e;
  e.type = EventType::RightMouseDown;
  e.windowNumber = window.windowNumber();
  const Point at = centreInWindow(table, r);
  e.x = at.x;
  e.y = at.y;
  e.clickCount = 1;
  Ref<Menu> menu = table.menuForEvent(e);
  if (!menu) return failed("the row has no context menu");
  // update() comes first because the items' titles and enabled state are read below.
  menu->update();
  MenuItem* item = nullptr;
  for (const Ref<MenuItem>& candidate : menu->items())
    if (!candidate->isSeparatorItem() &&
        (utf8Of(candidate->title()) == title || plainTitle(utf8Of(candidate->title())) == title))
      item = candidate.get();
  if (!item) return failed("the context menu has no item \"" + title + "\"");
  if (!item->isEnabled()) return failed("\"" + title + "\" is disabled");
  Ref<MenuItem> hold(item);
  item->performClick();
  return done();
}

Outcome clickHeader(TableView& table, const std::string& title) {
  // A header matches by title or identifier. The click is delivered to the delegate's
  // tableView:didClickTableColumn:, so a table whose delegate lacks it fails.
  for (const Ref<TableColumn>& column : table.tableColumns())
    if (utf8Of(column->title()) == title || column->identifier() == title) {
      static const Selector clicked("tableView:didClickTableColumn:");
      Ref<Object> delegate(table.delegate());
      if (!delegate || !delegate->respondsTo(clicked)) return failed("the table does not sort");
      Ref<TableColumn> keep(column);
      invoke<void, TableView&, TableColumn&>(*delegate, clicked, table, *column);
      return done();
    }
  return failed("the table has no column \"" + title + "\"");
}

// Plays a drag through the data sources without a display: the source writes the rows to a fresh
// pasteboard, then the target validates and accepts. Rows count from 0 here, and row may equal the
// target's row count, which is the place after the last row.
Outcome dragRows(TableView& from, const std::set<long>& rows, TableView& to, long row, bool above) {
  auto* source = dynamic_cast<TableViewDataSource*>(from.dataSource());
  auto* target = dynamic_cast<TableViewDataSource*>(to.dataSource());
  if (!source || !target) return failed("the tables take no drags");
  for (long r : rows)
    if (r >= from.numberOfRows()) return failed("no such row to drag");
  if (row < 0 || row > to.numberOfRows()) return failed("no such row to drop on");
  Ref<TableView> keepFrom(&from), keepTo(&to);
  Ref<Pasteboard> board = Pasteboard::withUniqueName();
  const std::vector<long> dragged(rows.begin(), rows.end());
  if (!source->tableView_writeRows_toPasteboard(from, dragged, *board))
    return failed("those rows cannot be dragged");
  DraggingInfo info;
  info.pasteboard = board;
  info.source = Weak<Object>(&from);
  const TableViewDropOperation op =
      above ? TableViewDropOperation::Above : TableViewDropOperation::On;
  // The proposed place is set before validation, because it may be changed there; the accept call
  // then reads place and operation back from the table.
  to.setDropRow_dropOperation(row, op);
  if (target->tableView_validateDrop_proposedRow_proposedDropOperation(to, info, row, op) ==
      DragOperation::None)
    return failed("the drop is refused there");
  // The source may have moved the drop.
  const long at = to.dropRow() < 0 ? row : to.dropRow();
  if (!target->tableView_acceptDrop_row_dropOperation(to, info, at, to.dropOperation()))
    return failed("the drop was not taken");
  return done();
}

// A key as "ctrl+shift+k", "f5", "return" or one character.
std::optional<Event> keyEvent(const std::string& text) {
  static const std::map<char, std::uint16_t> kAnsi = {
      {'a', 0x00}, {'s', 0x01}, {'d', 0x02},  {'f', 0x03}, {'h', 0x04}, {'g', 0x05},  {'z', 0x06},
      {'x', 0x07}, {'c', 0x08}, {'v', 0x09},  {'b', 0x0B}, {'q', 0x0C}, {'w', 0x0D},  {'e', 0x0E},
      {'r', 0x0F}, {'y', 0x10}, {'t', 0x11},  {'1', 0x12}, {'2', 0x13}, {'3', 0x14},  {'4', 0x15},
      {'6', 0x16}, {'5', 0x17}, {'=', 0x18},  {'9', 0x19}, {'7', 0x1A}, {'-', 0x1B},  {'8', 0x1C},
      {'0', 0x1D}, {']', 0x1E}, {'o', 0x1F},  {'u', 0x20}, {'[', 0x21}, {'i', 0x22},  {'p', 0x23},
      {'l', 0x25}, {'j', 0x26}, {'\'', 0x27}, {'k', 0x28}, {';', 0x29}, {'\\', 0x2A}, {',', 0x2B},
      {'/', 0x2C}, {'n', 0x2D}, {'m', 0x2E},  {'.', 0x2F}, {'`', 0x32}};
  // Function keys: the key code and the character the platform gives them.
  static const std::map<std::string, std::pair<std::uint16_t, char16_t>> kNamed = {
      {"f1", {0x7A, 0xF704}},       {"f2", {0x78, 0xF705}},    {"f3", {0x63, 0xF706}},
      {"f4", {0x76, 0xF707}},       {"f5", {0x60, 0xF708}},    {"f6", {0x61, 0xF709}},
      {"f7", {0x62, 0xF70A}},       {"f8", {0x64, 0xF70B}},    {"f9", {0x65, 0xF70C}},
      {"f10", {0x6D, 0xF70D}},      {"f11", {0x67, 0xF70E}},   {"f12", {0x6F, 0xF70F}},
      {"home", {0x73, 0xF729}},     {"end", {0x77, 0xF72B}},   {"pageup", {0x74, 0xF72C}},
      {"pagedown", {0x79, 0xF72D}}, {"left", {0x7B, 0xF702}},  {"right", {0x7C, 0xF703}},
      {"down", {0x7D, 0xF701}},     {"up", {0x7E, 0xF700}},    {"return", {0x24, u'\r'}},
      {"tab", {0x30, u'\t'}},       {"space", {0x31, u' '}},   {"escape", {0x35, 0x1B}},
      {"keypad1", {0x53, u'1'}},    {"keypad+", {0x45, u'+'}}, {"enter", {0x4C, 0x03}}};
  std::uint64_t mods = 0;
  std::string rest = text;
  // Strips one modifier at a time. A plus at the end is not a separator, so ctrl++ gives Control
  // and the key +, and keypad+ stays whole. An unknown word before a plus ends the loop, so foo+k
  // is no key.
  for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
    const std::string mod = rest.substr(0, plus);
    if (mod == "ctrl" || mod == "control")
      mods |= ControlKeyMask;
    else if (mod == "cmd" || mod == "command")
      mods |= CommandKeyMask;
    else if (mod == "shift")
      mods |= ShiftKeyMask;
    else if (mod == "alt" || mod == "option")
      mods |= OptionKeyMask;
    else
      break;
    rest = rest.substr(plus + 1);
  }
  std::string lower = rest;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto it = kNamed.find(lower); it != kNamed.end()) {
    Event e = Event::keyDown(it->second.first, std::u16string(1, it->second.second), mods);
    // Characters from 0xF700 up are the function-key range, so they carry the function flag;
    // keypad keys and enter get it as well, though their characters lie below it.
    if (it->second.second >= 0xF700) e.modifierFlags |= FunctionKeyMask;
    if (lower.rfind("keypad", 0) == 0 || lower == "enter") e.modifierFlags |= FunctionKeyMask;
    return e;
  }
  if (rest.size() != 1) return std::nullopt;
  const char c = rest[0];
  auto it = kAnsi.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // A character outside the table gets key code 0, so only its text identifies it.
  Event e =
      Event::keyDown(it == kAnsi.end() ? 0 : it->second, std::u16string(1, char16_t(c)), mods);
  e.charactersIgnoringModifiers =
      std::u16string(1, char16_t(std::tolower(static_cast<unsigned char>(c))));
  // A capital implies Shift: K gives the character K, k without modifiers, and the Shift flag.
  if (std::isupper(static_cast<unsigned char>(c))) e.modifierFlags |= ShiftKeyMask;
  return e;
}

// Among objects only attributed strings are read; other objects give an empty text.
std::string cellText(const Value& v) {
  if (v.isNull()) return {};
  if (v.isObject()) {
    if (auto* a = dynamic_cast<AttributedString*>(v.objectValue().get()))
      return utf8Of(a->string());
    return {};
  }
  if (v.isNumber()) return v.describe();
  return v.stringValue();
}

// The text a view shows: its own, else that of its first text field.
std::string viewText(View& v) {
  std::string out;
  v.visit([&](View& sub) {
    if (!out.empty() || sub.isHiddenOrHasHiddenAncestor()) return;
    if (auto* f = dynamic_cast<TextField*>(&sub)) out = utf8Of(f->displayedString());
  });
  return out;
}

std::string showTable(TableView& table) {
  std::string out;
  auto* outline = dynamic_cast<OutlineView*>(&table);
  // An outline serves as its own data source here, when it can be cast to one; an ordinary table
  // uses the one it was given.
  auto* source = dynamic_cast<TableViewDataSource*>(outline ? outline : table.dataSource());
  for (long row = 0; row < table.numberOfRows(); ++row) {
    // Rows are printed from 1, matching what parseRows reads, with a star on selected ones, as in
    // "row 2*: Name | Size".
    out += "row " + std::to_string(row + 1) + (table.isRowSelected(row) ? "*:" : ":");
    for (std::size_t col = 0; col < table.tableColumns().size(); ++col) {
      std::string text;
      if (outline) {
        if (View* cell = outline->viewAtColumn_row_makeIfNecessary(long(col), row, true))
          text = viewText(*cell);
      }
      // The text of an outline's cell view comes first; an empty one falls back to the data
      // source's value.
      if (text.empty() && source)
        text = cellText(source->tableView_objectValueForTableColumn_row(
            table, *table.tableColumns()[col], row));
      out += (col ? " | " : " ") + text;
    }
    out += "\n";
  }
  return out.empty() ? "no rows" : out;
}

Outcome show(View& v) {
  if (auto* table = dynamic_cast<TableView*>(&v)) return done(showTable(*table));
  // The first match decides the form, so a pop-up is tested before Button and lists its items even
  // if it is a button too.
  if (auto* popup = dynamic_cast<PopUpButton*>(&v)) {
    std::string items;
    for (long i = 0; i < popup->numberOfItems(); ++i)
      items += (i ? ", " : "") + utf8Of(popup->itemTitleAtIndex(i));
    return done(utf8Of(popup->titleOfSelectedItem()) + " of [" + items + "]");
  }
  if (auto* button = dynamic_cast<Button*>(&v)) {
    std::string text = utf8Of(button->title());
    if (button->buttonType() == ButtonType::Switch || button->buttonType() == ButtonType::Radio)
      text += button->state() == OnState      ? " on"
              : button->state() == MixedState ? " mixed"
                                              : " off";
    if (!button->isEnabled()) text += " (disabled)";
    return done(text);
  }
  if (auto* field = dynamic_cast<TextField*>(&v)) {
    std::string text = utf8Of(field->displayedString());
    if (!field->isEnabled()) text += " (disabled)";
    return done(text);
  }
  if (auto* text = dynamic_cast<TextView*>(&v)) {
    // Paragraphs end in a carriage return in the text; a line of the outcome each.
    std::string shown = utf8Of(text->string());
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != '\r') {
        out += shown[i];
        continue;
      }
      out += '\n';
      // A carriage return and line feed pair counts as one break.
      if (i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
    }
    return done(out);
  }
  if (auto* strip = dynamic_cast<SegmentedControl*>(&v)) {
    std::string text;
    for (std::size_t i = 0; i < strip->segmentCount(); ++i)
      text += (i ? ", " : "") + utf8Of(strip->labelForSegment(i)) +
              (long(i) == strip->selectedSegment() ? "*" : "");
    return done(text);
  }
  return done(viewText(v));
}

}  // namespace

// Compares the text up to the first space, so a line that is just the verb also counts.
bool WindowSteps::isStep(const std::string& line) {
  const std::string verb = line.substr(0, line.find(' '));
  return std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
}

WindowSteps::Outcome WindowSteps::perform(Window& window, const std::string& step,
                                          const std::function<void()>& settleInput) {
  Ref<Window> keep(&window);
  const std::function<void()>* outer = gSettle;
  gSettle = &settleInput;
  // Puts the outer settle function back on every return, so a perform call nested in another step
  // leaves that step's function in place. settleInput must live until perform returns, as only its
  // address is kept.
  struct Restore {
    const std::function<void()>* outer;
    ~Restore() { gSettle = outer; }
  } restore{outer};
  std::string rest = step;
  const std::string verb = nextWord(rest);
  std::string why;
  if (verb == "click" || verb == "check" || verb == "uncheck") {
    Button* button = findAs<Button>(window, wholeName(rest), why, "a button");
    if (!button) return failed(why);
    // check and uncheck do nothing when the button is already in the wanted state; otherwise one
    // click is made. A mixed state counts as not on, so uncheck leaves it.
    if (verb != "click" && (button->state() == OnState) == (verb == "check")) return done();
    return clickButton(window, *button);
  }
  if (verb == "type" || verb == "set") {
    const std::string name = nextWord(rest);
    View* view = findControl(window, name);
    if (!view) return failed("the window shows no control \"" + name + "\"");
    // A text in double quotes keeps its spaces at either end.
    Outcome typed = typeInto(window, *view, wholeName(rest), verb == "type");
    // For a secure field the step is shown with the same eight dots whatever the length, so
    // shownStep holds neither the text nor its size.
    if (auto* field = dynamic_cast<TextField*>(view); field && field->isSecure())
      typed.shownStep = verb + " " + name + " \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
    return typed;
  }
  if (verb == "select" || verb == "double-click" || verb == "menu" || verb == "header") {
    TableView* table = findAs<TableView>(window, nextWord(rest), why, "a table");
    if (!table) return failed(why);
    if (verb == "header") return clickHeader(*table, wholeName(rest));
    std::set<long> rows;
    const std::string which = nextWord(rest);
    if (!parseRows(which, rows)) return failed("rows are counted from 1: " + which);
    if (verb == "select") return selectRows(window, *table, rows);
    // select accepts several rows or none; double-click and menu need exactly one.
    if (rows.size() != 1) return failed("one row");
    if (verb == "double-click") return doubleClickRow(window, *table, *rows.begin());
    return contextMenu(window, *table, *rows.begin(), wholeName(rest));
  }
  if (verb == "drag") {
    TableView* from = findAs<TableView>(window, nextWord(rest), why, "a table");
    if (!from) return failed(why);
    std::set<long> rows;
    if (!parseRows(nextWord(rest), rows) || rows.empty()) return failed("rows to drag");
    if (nextWord(rest) != "to") return failed("drag NAME ROWS to NAME ROW");
    TableView* to = findAs<TableView>(window, nextWord(rest), why, "a table");
    if (!to) return failed(why);
    std::set<long> target;
    if (!parseRows(nextWord(rest), target) || target.size() != 1) return failed("one row");
    // The word above drops before the target row, anything else onto it. With 3 rows, "4 above"
    // drops after the last, since dragRows allows index 3.
    return dragRows(*from, rows, *to, *target.begin(), nextWord(rest) == "above");
  }
  if (verb == "choose") {
    PopUpButton* popup = findAs<PopUpButton>(window, nextWord(rest), why, "a pop-up");
    if (!popup) return failed(why);
    return choose(*popup, wholeName(rest));
  }
  if (verb == "tab") return chooseTab(window, wholeName(rest));
  if (verb == "recent") {
    SearchField* field = findAs<SearchField>(window, "@search", why, "a search field");
    if (!field) return failed(why);
    const long n = std::strtol(rest.c_str(), nullptr, 10);
    Menu* menu = field->searchMenuTemplate();
    // Recent searches count from 1, so 2 means the menu item at index 1; text that strtol cannot
    // read gives 0 and finds nothing.
    MenuItem* item = menu && n >= 1 ? menu->itemAtIndex(n - 1) : nullptr;
    if (!item) return failed("no recent search " + wholeName(rest));
    Ref<MenuItem> hold(item);
    item->performClick();
    return done(utf8Of(item->title()));
  }
  if (verb == "key") {
    std::optional<Event> e = keyEvent(wholeName(rest));
    if (!e) return failed("not a key: " + rest);
    e->windowNumber = window.windowNumber();
    window.sendEvent(*e);
    return done();
  }
  if (verb == "show") {
    View* view = findControl(window, wholeName(rest));
    if (!view) return failed("the window shows no control \"" + wholeName(rest) + "\"");
    return show(*view);
  }
  if (verb == "screenshot") {
    RenderHook* hook = RenderHook::current();
    // Without a display the step still succeeds, with a text that says so.
    if (!hook || !window.isVisible()) return done("no display shows the window");
    return hook->writeWindowImage(window, wholeName(rest)) ? done(wholeName(rest))
                                                           : failed("no screenshot written");
  }
  return failed("not a step: " + step);
}

}  // namespace pf
