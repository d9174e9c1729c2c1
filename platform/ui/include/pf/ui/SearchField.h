#pragma once

#include "pf/Ref.h"
#include "pf/ui/Menu.h"
#include "pf/ui/TextField.h"

namespace pf {

// A text field for searches. It sends its action with the whole text when the person
// presses Return, and as soon as it is emptied (by deleting its text, by Escape or by its
// cancel button), so an empty field ends the search. Its menu template lists what may be
// searched: items whose titles name a field and whose represented objects hold its id.
class SearchField : public TextField {
 public:
  // The cancel button's width at the field's right end, shown while there is text.
  static constexpr double kCancelButtonWidth = 18;

  explicit SearchField(Rect frame = {}, const String& text = {});

  Menu* searchMenuTemplate() const { return menuTemplate_.get(); }
  void setSearchMenuTemplate(const Ref<Menu>& menu) { menuTemplate_ = menu; }
  // With false the action also goes out after every change of the text.
  bool sendsWholeSearchString() const { return sendsWhole_; }
  void setSendsWholeSearchString(bool b) { sendsWhole_ = b; }

  // The cancel button (in the field's coordinates); empty while the field is.
  Rect cancelButtonRect() const;
  // What the cancel button does: the text goes and the action is sent.
  void cancelSearch();

  void keyDown(const Event& e) override;
  void mouseDown(const Event& e) override;

 private:
  Ref<Menu> menuTemplate_;
  bool sendsWhole_ = true;
};

}  // namespace pf
