#pragma once

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/Geometry.h"

namespace pf {

class GraphicsContext;
class View;

// The cell of a text control: its text, and the view it works in (held weakly). A table
// column's data cell draws each row's value of the column: the table gives it the value
// and whether the row is selected, and records what it draws.
class TextFieldCell : public Object {
 public:
  explicit TextFieldCell(View* controlView = nullptr);
  ~TextFieldCell() override;

  // Makes the cell a cell of plain text.
  virtual void initTextCell(const String& text);

  const String& stringValue() const { return text_; }
  void setStringValue(const String& text) { text_ = text; }
  View* controlView() const { return controlView_.get(); }
  void setControlView(View* view);

  // What a table's data source gave for the cell it draws (a string or an attributed
  // string); setting it sets the string value too.
  const Value& objectValue() const { return value_; }
  void setObjectValue(const Value& value);
  // The row being drawn is selected.
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  // The colour of text that does not set its own; the text colour when none is set.
  Ref<Color> textColor() const;
  void setTextColor(const Ref<Color>& color) { textColor_ = color; }
  // The font of text that does not set its own; the system font when none is set.
  Ref<Font> font() const;
  void setFont(const Ref<Font>& font) { font_ = font; }

  // Where the whole of a text cut at the frame's edge shows under the pointer: the frame
  // widened to the text; the zero rectangle when the text fits (or the cell shows none).
  virtual Rect expansionFrameWithFrame_inView(const Rect& frame, View* view);
  // The background a selected row gets behind the cell; null: the cell draws none (the
  // table draws the selection).
  virtual Ref<Color> highlightColorWithFrame_inView(const Rect& frame, View* view);
  // Records the value, one line from the frame's top left, in the cell's font and colour
  // wherever the value's own attributes do not say otherwise.
  virtual void drawInteriorWithFrame_inView(GraphicsContext& context, const Rect& frame,
                                            View& view);
  // A table's drawing of the rows in sight through this cell starts and ends: a cell may
  // look up once, between the two, what all those rows share.
  virtual void beginDrawingRows(View& view) { (void)view; }
  virtual void endDrawingRows() {}

 protected:
  // The value as the cell draws it: its own attributes, the cell's font and colour under.
  AttributedString attributedValue() const;

 private:
  String text_;
  Weak<View> controlView_;
  Value value_;
  bool highlighted_ = false;
  Ref<Color> textColor_;
  Ref<Font> font_;
};

}  // namespace pf
