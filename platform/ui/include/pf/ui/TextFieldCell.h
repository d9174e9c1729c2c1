#pragma once

#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"

namespace pf {

class View;

// The cell of a text control: its text, and the view it works in (held weakly).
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

 private:
  String text_;
  Weak<View> controlView_;
};

}  // namespace pf
