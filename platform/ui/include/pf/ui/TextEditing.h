#pragma once

#include <cstddef>
#include <optional>

#include "pf/String.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Range.h"

namespace pf {

struct Event;
class View;

// What a person does to editable text, shared by text fields and text views: the insertion
// point and the selection moved by keys (arrows, Home, End, with Shift to extend from where
// the selection began), by a click (Shift-click extends, a double click takes the word) and
// by a drag; Backspace and Delete at the insertion point; select all, copy, cut and paste
// through the general pasteboard. Where a click lands is asked of the display's text layout
// (RenderHook::characterIndexAt), else of the view's own deterministic layout.
class TextEditing {
 public:
  virtual ~TextEditing() = default;

 protected:
  // --- what the editor works on
  virtual View& editedView() = 0;
  virtual String editedText() const = 0;
  virtual Range editedSelection() const = 0;
  virtual void selectEdited(Range range) = 0;
  // Replaces the range as typing does and puts the insertion point after the new text;
  // false when the text may not change (not editable, a delegate refuses).
  virtual bool replaceEdited(Range range, const String& text) = 0;
  virtual bool isEditedTextEditable() const = 0;
  // Whether lines follow one another (a text view) or there is one (a field).
  virtual bool isEditedTextMultiline() const = 0;
  // False where the text is a secret: copy and cut then do nothing.
  virtual bool isEditedTextCopyable() const { return true; }
  // The view's own layout, when no display lays the text out.
  virtual std::size_t modelCharacterIndexAt(Point point) const = 0;
  virtual Rect modelInsertionPointRect(std::size_t index) const = 0;

  // A key of editing: true when it was one and is done.
  bool editingKeyDown(const Event& e);
  // The press, drag and double click of the mouse in the view.
  void editingMouseDown(const Event& e);
  void editingMouseDragged(const Event& e);

  void editingSelectAll();
  void editingCopy();
  void editingCut();
  void editingPaste();

  // Where a point of the view (its own coordinates) puts the insertion point, and the
  // insertion point's rectangle at an index, through the display's layout when one is up.
  std::size_t characterIndexAt(Point point);
  Rect insertionPointRect(std::size_t index);

 private:
  // The fixed end of the selection: where it began, unless someone else moved it since.
  std::size_t anchor();
  void selectFromAnchor(std::size_t anchor, std::size_t to);
  void moveOrExtend(std::size_t to, bool extend);
  // The moving end of the selection (the other end from the anchor).
  std::size_t activeEnd();
  std::size_t lineBoundary(std::size_t from, bool end);
  std::size_t lineAboveOrBelow(std::size_t from, bool below);
  Range wordAt(std::size_t index) const;

  std::size_t anchor_ = 0;
  std::optional<Range> selectionSet_;
};

}  // namespace pf
