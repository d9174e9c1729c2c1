#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Range.h"
#include "pf/ui/TextEditing.h"
#include "pf/ui/View.h"

namespace pf {

class Font;
class LayoutManager;
class TextView;
class UndoManager;

// What a text view asks its delegate; nullopt leaves the default (allow).
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual std::optional<bool> textView_shouldChangeTextInRange_replacementString(
      TextView& textView, Range range, const String& replacement) {
    return std::nullopt;
  }
  // Told after each change of the text, before the notification goes out.
  virtual void textDidChange(const Notification& n) {}
  // The undo manager of the view's edits; null leaves the window's.
  virtual UndoManager* undoManagerForTextView(TextView& textView) { return nullptr; }
  // Told when a field editor's editing ends, before the notification goes out.
  virtual void textDidEndEditing(const Notification& n) {}
};

// A view of editable attributed text: its text storage, the selected range
// (UTF-16 units, never cutting a surrogate pair, always inside the text) and
// the attributes typing takes. Programmatic changes go through
// shouldChangeTextInRange_replacementString, replaceCharactersInRange_withString
// and didChangeText, as user edits do. A person's keys, clicks and drags edit it at the
// insertion point and move the selection (TextEditing); Return starts a new line.
class TextView : public View, protected TextEditing {
 public:
  // Posted with the text view as object after a change of its text.
  static constexpr const char* TextDidChangeNotification = "NSTextDidChangeNotification";
  // Posted with the text view as object after its selection moved.
  static constexpr const char* DidChangeSelectionNotification =
      "NSTextViewDidChangeSelectionNotification";
  // Posted with the text view as object when a field editor's editing ends; the user info
  // holds the movement under TextField::TextMovementKey.
  static constexpr const char* TextDidEndEditingNotification = "NSTextDidEndEditingNotification";

  explicit TextView(Rect frame = {});
  ~TextView() override;

  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return selectable_ || editable_; }

  // The text; edits made directly bypass the delegate and the notice.
  AttributedString& textStorage() { return *storage_; }
  const AttributedString& textStorage() const { return *storage_; }
  String string() const { return storage_->string(); }
  // Replaces the whole text (plain, in the typing attributes); the selection goes to its end.
  void setString(const String& text);

  Range selectedRange() const { return selected_; }
  // Clamped to the text and widened so that no surrogate pair is cut.
  void setSelectedRange(Range range);

  const AttributedString::Attributes& typingAttributes() const { return typing_; }
  void setTypingAttributes(const AttributedString::Attributes& attributes);

  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }

  // A field editor edits one line for a control: Return, Enter, Tab and Shift-Tab end the
  // editing with the matching movement (TextField::TextMovement) instead of being typed.
  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool b) { fieldEditor_ = b; }

  // The delegate is held weakly; it is a pf::Object that implements TextViewDelegate.
  void setDelegate(Object* delegate) { delegate_ = Weak<Object>(delegate); }
  Object* delegate() const { return delegate_.get(); }

  // Whether the text in range may become the replacement: false when the view
  // is not editable or the delegate refuses.
  bool shouldChangeTextInRange_replacementString(Range range, const String& replacement);
  // Replaces the characters; new text takes the attributes of what it replaces.
  void replaceCharactersInRange_withString(Range range, const String& text);
  // Replaces the characters with the text RTF describes (RtfReader.h), in the typing font
  // where the RTF names none.
  void replaceCharactersInRange_withRTF(Range range, std::string_view rtf);
  // Posts TextDidChangeNotification, after fitting the height to the text when the view
  // resizes vertically.
  virtual void didChangeText();

  // What the user types: the selection becomes the text in the typing attributes (when the
  // view and the delegate allow) and the insertion point follows it.
  void insertText(const String& text);
  // Text an input method is composing stands in the text, marked, until it is committed:
  // composing again replaces it (else the selection), typing replaces and commits it, and
  // Return or Enter commits it without being typed.
  bool hasMarkedText() const { return marked_.length > 0; }
  Range markedRange() const { return marked_; }
  void setMarkedText(const String& text);
  void unmarkText() { marked_ = Range{}; }
  // The standard style actions, on the selection or, with nothing selected, on the typing
  // attributes: underline turns the single underline on or off (as the selection's first
  // character has it), superscript raises by one step, subscript lowers by one, unscript
  // puts the text back on the base line.
  void underline(Object* sender);
  void superscript(Object* sender);
  void subscript(Object* sender);
  void unscript(Object* sender);

  // What a person does: keys type, delete and move the selection; a click places the
  // insertion point, a drag or a Shift-click selects.
  void keyDown(const Event& e) override;
  void mouseDown(const Event& e) override;
  void mouseDragged(const Event& e) override;
  // The edit actions, on the selection, through the general pasteboard.
  void selectAll(Object* sender);
  void copy(Object* sender);
  void cut(Object* sender);
  void paste(Object* sender);
  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

  // Undo. With undo allowed, every change that shouldChangeTextInRange_replacementString
  // allows registers its inverse with the undo manager (the delegate's, else the window's).
  // Typing that touches what was typed just before joins one step, "Typing", until
  // breakUndoCoalescing; any other change is a step of its own, named by the StUndoStep it
  // is made in. Undoing or redoing replaces the text through the same gate and posts the
  // change notice, as an edit does.
  bool allowsUndo() const { return allowsUndo_; }
  void setAllowsUndo(bool allows);
  UndoManager* undoManager() const;
  void breakUndoCoalescing();
  // Whether the next typing may join the current typing step.
  bool isCoalescingUndo() const;
  static constexpr const char16_t* kTypingActionName = u"Typing";

  // The changes made while it lives count as typing, or as one named step of their own.
  class StUndoStep {
   public:
    StUndoStep(TextView& view, bool typing, String actionName = String());
    ~StUndoStep();
    StUndoStep(const StUndoStep&) = delete;
    StUndoStep& operator=(const StUndoStep&) = delete;

   private:
    TextView& view_;
    bool typing_;
    String name_;
  };

  // Sizing to the text: the lines laid out in the width (breaking at spaces within the
  // width less twice the line-fragment padding), each as high as the font's line.
  bool isHorizontallyResizable() const { return horizontallyResizable_; }
  void setHorizontallyResizable(bool b) { horizontallyResizable_ = b; }
  bool isVerticallyResizable() const { return verticallyResizable_; }
  void setVerticallyResizable(bool b) { verticallyResizable_ = b; }
  static constexpr double lineFragmentPadding() { return 5; }
  // This view's padding at each end of a line (lineFragmentPadding unless set).
  double containerLineFragmentPadding() const { return linePadding_; }
  void setContainerLineFragmentPadding(double padding) { linePadding_ = padding; }
  // Space around the text container, horizontally and vertically.
  Size textContainerInset() const { return inset_; }
  void setTextContainerInset(Size inset) { inset_ = inset; }
  Point textContainerOrigin() const { return Point{inset_.width, inset_.height}; }
  // The height the text needs at the current width.
  double usedHeight() const;
  // The units of each line of the view's own layout, in order. The layout is kept between
  // changes: a change of the text lays out again only the lines it touches, from the line
  // before the change until the lines meet the old layout again.
  std::vector<Range> layoutLineRanges() const;
  // The same lines laid out afresh from the whole text, for comparison.
  std::vector<Range> fullLayoutLineRanges() const;
  // Takes the used height when resizing vertically (the width stays).
  void sizeToFit() override;

  // What makes the glyphs the view shows and answers where they are: a plain layout
  // manager until another replaces it.
  LayoutManager& layoutManager() const;
  void replaceLayoutManager(Ref<LayoutManager> manager);
  // The view's own layout in the text container's coordinates: the rectangle of the
  // character at index (a surrogate pair as one) and of the line fragment holding it.
  Rect modelGlyphRect(std::size_t index) const;
  Rect modelLineFragmentRect(std::size_t index) const;

 protected:
  // After an undo or redo replaced text: the change notice, as after an edit.
  virtual void didChangeTextForUndo() { didChangeText(); }

 private:
  struct TypingUndo;
  // A line of the view's own layout: its units, the last line of a paragraph holding the
  // paragraph's break.
  struct ModelLine {
    Range units;
  };
  // What a kept layout was made for: the text's version, the font and the room of a line.
  struct LayoutCache {
    bool valid = false;
    std::uint64_t textVersion = 0;
    std::string fontFamily;
    double fontSize = 0;
    unsigned fontTraits = 0;
    double room = 0;
    std::vector<ModelLine> lines;
  };
  Range clamped(Range range) const;
  Ref<Font> layoutFont() const;
  double layoutRoom() const;
  std::vector<ModelLine> layOutAll(const Font* font, double room) const;
  // Brings the kept layout up to the text through the recorded changes; false when a
  // change is missing from the record and the whole text must be laid out again.
  bool updateLayout(const Font* font, double room) const;
  const std::vector<ModelLine>& modelLines() const;

  View& editedView() override { return *this; }
  String editedText() const override { return string(); }
  Range editedSelection() const override { return selected_; }
  void selectEdited(Range range) override;
  bool replaceEdited(Range range, const String& text) override;
  bool isEditedTextEditable() const override { return editable_; }
  bool isEditedTextMultiline() const override { return true; }
  std::size_t modelCharacterIndexAt(Point point) const override;
  Rect modelInsertionPointRect(std::size_t index) const override;

  // Tells the delegate and posts TextDidEndEditingNotification with the movement.
  void endFieldEditing(int movement);
  void registerUndoForChange(Range range, const String& replacement);
  void replaceForUndo(Range range, const AttributedString& text);

  Ref<AttributedString> storage_;
  Range selected_;
  Range marked_;
  AttributedString::Attributes typing_;
  bool editable_ = true;
  bool selectable_ = true;
  bool fieldEditor_ = false;
  bool horizontallyResizable_ = false;
  bool verticallyResizable_ = false;
  double linePadding_ = lineFragmentPadding();
  Size inset_;
  Weak<Object> delegate_;
  bool allowsUndo_ = false;
  bool undoTyping_ = false;
  String undoActionName_;
  std::shared_ptr<TypingUndo> typingUndo_;
  std::uint64_t typingUndoId_ = 0;
  mutable LayoutCache layout_;
  mutable Ref<LayoutManager> layoutManager_;
};

}  // namespace pf
