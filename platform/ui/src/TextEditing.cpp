/*
 * Supplies keyboard and mouse editing for a view that exposes its text, selection and permissions
 * through the edited... methods. Keys and clicks become character indexes, from the render hook if
 * it has an answer and from the model otherwise, and end in selectFromAnchor() or replaceEdited().
 * Indexes and lengths count UTF-16 units. The anchor is the fixed end of a selection, and it is
 * remembered together with the selection it belongs to, so a change made elsewhere is noticed.
 */
#include "pf/ui/TextEditing.h"

#include <algorithm>

#include "pf/Event.h"
#include "pf/Utf16.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/View.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

namespace {

enum class EditingKey { None, Backspace, ForwardDelete, Left, Right, Up, Down, Home, End };

// The key by its code, or by the function-key character a key without a code carries.
EditingKey editingKeyOf(const Event& e) {
  switch (e.keyCode) {
    case 51:
      return EditingKey::Backspace;
    case 117:
      return EditingKey::ForwardDelete;
    case 123:
      return EditingKey::Left;
    case 124:
      return EditingKey::Right;
    case 125:
      return EditingKey::Down;
    case 126:
      return EditingKey::Up;
    case 115:
      return EditingKey::Home;
    case 119:
      return EditingKey::End;
    default:
      break;
  }
  // The character decides just when the key code is 0 and there is exactly one character.
  if (e.keyCode != 0 || e.characters.size() != 1) return EditingKey::None;
  switch (e.characters[0]) {
    case 0x7F:
      return EditingKey::Backspace;
    case 0xF728:
      return EditingKey::ForwardDelete;
    case 0xF702:
      return EditingKey::Left;
    case 0xF703:
      return EditingKey::Right;
    case 0xF701:
      return EditingKey::Down;
    case 0xF700:
      return EditingKey::Up;
    case 0xF729:
      return EditingKey::Home;
    case 0xF72B:
      return EditingKey::End;
    default:
      return EditingKey::None;
  }
}

// One character before or after an index, a surrogate pair being one.
std::size_t editingStepBack(const std::u16string& u, std::size_t at) {
  if (at == 0) return 0;
  std::size_t to = std::min(at, u.size()) - 1;
  // Landing between the halves of a pair moves one unit further: from 2, after a pair at 0 and 1,
  // the result is 0.
  if (to > 0 && splitsSurrogatePair(u, to)) --to;
  return to;
}

std::size_t editingStepForward(const std::u16string& u, std::size_t at) {
  if (at >= u.size()) return u.size();
  std::size_t to = at + 1;
  if (to < u.size() && splitsSurrogatePair(u, to)) ++to;
  return to;
}

bool isEditingWordUnit(char16_t c) {
  // Beyond ASCII, units count as part of a word except the no-break space and the range 0x2000 to
  // 0x206F. Surrogate halves count too, so wordAt() does not stop inside a pair.
  if (c >= 0x80) return c != 0xA0 && !(c >= 0x2000 && c <= 0x206F);
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         c == u'_' || c == u'\'';
}

}  // namespace

std::size_t TextEditing::characterIndexAt(Point point) {
  // The hook's index is clamped to the text length, as is the model's, so callers can use the
  // result as a position.
  if (RenderHook* hook = RenderHook::current())
    if (auto at = hook->characterIndexAt(editedView(), point))
      return std::min(*at, editedText().length());
  return std::min(modelCharacterIndexAt(point), editedText().length());
}

Rect TextEditing::insertionPointRect(std::size_t index) {
  if (RenderHook* hook = RenderHook::current())
    if (auto r = hook->insertionPointRect(editedView(), index)) return *r;
  return modelInsertionPointRect(index);
}

std::size_t TextEditing::anchor() {
  const Range now = editedSelection();
  // A selection that differs from the one last recorded makes the stored anchor stale.
  if (!selectionSet_ || *selectionSet_ != now) {
    // Moved by someone else: it is anchored where it starts.
    anchor_ = now.location;
    selectionSet_ = now;
  }
  return anchor_;
}

// The end that moves when a selection is extended, opposite the anchor. For a selection from 3 to
// 7 it is 7 with the anchor at 3, and 3 with the anchor at 7.
std::size_t TextEditing::activeEnd() {
  const Range now = editedSelection();
  return anchor() == now.location ? now.end() : now.location;
}

void TextEditing::selectFromAnchor(std::size_t from, std::size_t to) {
  // The range is stored in ascending order whichever way it was made: from 7 to 3 gives location 3
  // and length 4, and the anchor becomes its end, 7.
  selectEdited(Range{std::min(from, to), from > to ? from - to : to - from});
  const Range now = editedSelection();
  // Clamping may have moved the ends; the anchor stays the end nearest where it was.
  anchor_ = (from <= to) ? now.location : now.end();
  selectionSet_ = now;
}

void TextEditing::moveOrExtend(std::size_t to, bool extend) {
  // Without extending, both ends are the target, which leaves a caret there.
  selectFromAnchor(extend ? anchor() : to, to);
}

std::size_t TextEditing::lineBoundary(std::size_t from, bool end) {
  const std::size_t length = editedText().length();
  if (!isEditedTextMultiline()) return end ? length : 0;
  const Rect caret = insertionPointRect(from);
  const double y = caret.minY() + caret.height() / 2;
  const double far = 1e7;
  // Finds the boundary by hit testing far to the left or right at the caret's middle height, so
  // wrapped lines work like broken ones.
  std::size_t at = characterIndexAt(Point{end ? far : -far, y});
  // The end of a wrapped line is before the break, not after it on the next line.
  const String text = editedText();
  const std::u16string& u = text.units();
  if (end && at > from && at < length) at -= ui_detail::lineBreakBefore(u, at);
  return at;
}

std::size_t TextEditing::lineAboveOrBelow(std::size_t from, bool below) {
  const std::size_t length = editedText().length();
  if (!isEditedTextMultiline()) return below ? length : 0;
  const Rect caret = insertionPointRect(from);
  // Text views are flipped: the next line is further down, at a larger y.
  const double y = below ? caret.maxY() + caret.height() / 2 : caret.minY() - caret.height() / 2;
  if (y < 0) return 0;
  const std::size_t at = characterIndexAt(Point{caret.minX(), y});
  // Getting the same index back is taken to mean there is no line below, so the caret goes to the
  // end of the text.
  if (below && at == from) return length;
  return at;
}

Range TextEditing::wordAt(std::size_t index) const {
  const String text = editedText();
  const std::u16string& u = text.units();
  if (u.empty()) return Range{};
  std::size_t at = std::min(index, u.size() - 1);
  // An index just after a word belongs to that word: index 3 in "foo bar" is the space, so it
  // steps back and selects "foo". Away from words, a single character is selected.
  if (!isEditingWordUnit(u[at]) && at > 0 && isEditingWordUnit(u[at - 1])) --at;
  if (!isEditingWordUnit(u[at])) return Range{at, editingStepForward(u, at) - at};
  std::size_t start = at, end = at;
  while (start > 0 && isEditingWordUnit(u[start - 1]))
    --start;
  while (end < u.size() && isEditingWordUnit(u[end]))
    ++end;
  return Range{start, end - start};
}

// Returns true when the key was used here; on false the caller may handle it. With Command or
// Control held, the four letters below are the ones taken.
bool TextEditing::editingKeyDown(const Event& e) {
  const bool command = (e.modifierFlags & (CommandKeyMask | ControlKeyMask)) != 0;
  if (command) {
    const std::u16string& c =
        e.charactersIgnoringModifiers.empty() ? e.characters : e.charactersIgnoringModifiers;
    if (c.size() != 1) return false;
    switch (c[0]) {
      case u'a':
        editingSelectAll();
        return true;
      case u'c':
        editingCopy();
        return true;
      case u'x':
        editingCut();
        return true;
      case u'v':
        editingPaste();
        return true;
      default:
        return false;
    }
  }
  const EditingKey key = editingKeyOf(e);
  if (key == EditingKey::None) return false;
  const bool extend = (e.modifierFlags & ShiftKeyMask) != 0;
  const String text = editedText();
  const std::u16string& u = text.units();
  const Range sel = editedSelection();
  switch (key) {
    case EditingKey::Backspace:
    case EditingKey::ForwardDelete: {
      // The key counts as used even though read-only text stays unchanged.
      if (!isEditedTextEditable()) return true;
      Range cut = sel;
      // A selection is deleted whole. With just a caret, the character before or after it goes,
      // and at the edge of the text the range is empty and nothing is replaced.
      if (cut.length == 0) {
        const std::size_t from =
            key == EditingKey::Backspace ? editingStepBack(u, sel.location) : sel.location;
        const std::size_t to =
            key == EditingKey::Backspace ? sel.location : editingStepForward(u, sel.location);
        cut = Range{from, to - from};
      }
      if (cut.length) (void)replaceEdited(cut, String());
      return true;
    }
    case EditingKey::Left:
      // A plain arrow first collapses the selection to its edge on that side without stepping
      // further; 3 to 7 becomes 3 for Left and 7 for Right.
      if (!extend && sel.length) {
        moveOrExtend(sel.location, false);
      } else {
        moveOrExtend(editingStepBack(u, extend ? activeEnd() : sel.location), extend);
      }
      return true;
    case EditingKey::Right:
      if (!extend && sel.length) {
        moveOrExtend(sel.end(), false);
      } else {
        moveOrExtend(editingStepForward(u, extend ? activeEnd() : sel.end()), extend);
      }
      return true;
    case EditingKey::Up:
      moveOrExtend(lineAboveOrBelow(extend ? activeEnd() : sel.location, false), extend);
      return true;
    case EditingKey::Down:
      moveOrExtend(lineAboveOrBelow(extend ? activeEnd() : sel.end(), true), extend);
      return true;
    case EditingKey::Home:
      moveOrExtend(lineBoundary(extend ? activeEnd() : sel.location, false), extend);
      return true;
    case EditingKey::End:
      moveOrExtend(lineBoundary(extend ? activeEnd() : sel.end(), true), extend);
      return true;
    case EditingKey::None:
      break;
  }
  return false;
}

void TextEditing::editingMouseDown(const Event& e) {
  const Point at = editedView().convertPointFrom(Point{e.x, e.y}, nullptr);
  const std::size_t index = characterIndexAt(at);
  if (e.clickCount >= 2) {
    const Range word = wordAt(index);
    // Anchors at the start of the word, so a later Shift click or drag extends from there.
    selectFromAnchor(word.location, word.end());
    return;
  }
  moveOrExtend(index, (e.modifierFlags & ShiftKeyMask) != 0);
}

void TextEditing::editingMouseDragged(const Event& e) {
  const Point at = editedView().convertPointFrom(Point{e.x, e.y}, nullptr);
  // Extends from the anchor set by the press, so dragging back past it flips the selection around.
  moveOrExtend(characterIndexAt(at), true);
}

void TextEditing::editingSelectAll() {
  selectFromAnchor(0, editedText().length());
}

void TextEditing::editingCopy() {
  const Range sel = editedSelection();
  if (sel.length == 0 || !isEditedTextCopyable()) return;
  const String text = editedText();
  const String part(text.units().substr(sel.location, sel.length));
  Ref<Pasteboard> general = Pasteboard::general();
  general->declareTypes({Pasteboard::kStringType}, nullptr);
  (void)general->setString(ui_detail::utf8(part), Pasteboard::kStringType);
}

void TextEditing::editingCut() {
  const Range sel = editedSelection();
  // Cutting needs both permissions: text that may not be copied is not deleted either.
  if (sel.length == 0 || !isEditedTextEditable() || !isEditedTextCopyable()) return;
  editingCopy();
  (void)replaceEdited(sel, String());
}

void TextEditing::editingPaste() {
  if (!isEditedTextEditable()) return;
  std::optional<std::string> s = Pasteboard::general()->stringForType(Pasteboard::kStringType);
  // Without a string on the pasteboard the selection is left in place.
  if (!s) return;
  std::u16string u = ui_detail::fromUtf8(*s).units();
  // Breaks are replaced unit by unit, so a carriage return with a line feed becomes two spaces.
  if (!isEditedTextMultiline()) {
    // One line holds no breaks: they become spaces.
    for (char16_t& c : u)
      if (c == u'\n' || c == u'\r') c = u' ';
  }
  (void)replaceEdited(editedSelection(), String(u));
}

}  // namespace pf
