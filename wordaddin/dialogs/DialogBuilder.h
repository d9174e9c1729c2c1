#pragma once

#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/NibRegistry.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class Button;
class Control;
class PopUpButton;
class ScrollView;
class SearchField;
class StackView;
class TableView;
class TextField;
class TextView;
class View;
}  // namespace pf

namespace CocoaDialogs {

class ComboBox;

// Builds the window of an add-in dialog in its nib: each control made by the nib, placed in
// a view (the window's content unless told), named by an identifier (what a script's steps
// name it by) and sending its action to the nib's owner. Frames are in the view's
// coordinates, y up.
class DialogBuilder {
 public:
  DialogBuilder(pf::NibContext& nib, pf::Object& owner, pf::Size content, const pf::String& title);
  // Into a window of the dialog's own class, made by the nib.
  DialogBuilder(pf::NibContext& nib, pf::Object& owner, pf::Ref<DialogWindow> window,
                const pf::String& title);

  DialogWindow& window() const { return *window_; }
  pf::Ref<DialogWindow> windowRef() const { return window_; }
  pf::View& content() const;
  // The same builder placing into another view.
  DialogBuilder in(pf::View& view) const;
  // Controls made from here on take this autoresizing mask.
  DialogBuilder resizing(unsigned mask) const;

  pf::Ref<pf::TextField> label(pf::Rect frame, const pf::String& text,
                               const std::string& identifier = {});
  pf::Ref<pf::TextField> field(pf::Rect frame, const std::string& identifier,
                               const char* action = nullptr);
  pf::Ref<pf::TextField> secureField(pf::Rect frame, const std::string& identifier);
  pf::Ref<pf::SearchField> searchField(pf::Rect frame, const std::string& identifier,
                                       const char* action);
  // A push button; tag 1001 and 1002 for OK and Cancel; key u"\r" (default) or u"\x1b".
  pf::Ref<pf::Button> button(pf::Rect frame, const pf::String& title, const char* action,
                             long tag = 0, const char16_t* key = nullptr,
                             const std::string& identifier = {});
  pf::Ref<pf::Button> checkBox(pf::Rect frame, const pf::String& title, const char* action,
                               const std::string& identifier);
  pf::Ref<pf::Button> radio(pf::Rect frame, const pf::String& title, const char* action,
                            const std::string& identifier, long tag);
  pf::Ref<pf::PopUpButton> popup(pf::Rect frame, const std::string& identifier,
                                 const char* action = nullptr);
  pf::Ref<ComboBox> comboBox(pf::Rect frame, const std::string& identifier,
                             const char* action = nullptr);

  struct Column {
    std::string identifier;
    pf::String title;
    double width;
  };
  // A table in a scroll view with its header (none when headerless); T a table class.
  template <class T>
  pf::Ref<T> table(pf::Rect frame, const std::string& identifier,
                   const std::vector<Column>& columns, bool header = true) {
    auto t = nib_->make<T>(pf::Rect(0, 0, frame.width(), frame.height()));
    placeTable(*t, frame, identifier, columns, header);
    return t;
  }
  pf::Ref<pf::TextView> textView(pf::Rect frame, const std::string& identifier, bool editable);
  pf::Ref<pf::View> box(pf::Rect frame, const std::string& identifier = {});

  // The usual foot of a dialog: Help at the left when helpAction is given, then the buttons
  // from the right edge leftwards (the first given is right-most).
  struct FootButton {
    pf::String title;
    const char* action;
    long tag;
    const char16_t* key;
    std::string identifier;
  };
  std::vector<pf::Ref<pf::Button>> foot(const std::vector<FootButton>& buttons, bool help);

  pf::NibContext& nib() const { return *nib_; }

 private:
  void place(pf::View& view, unsigned defaultMask = 0) const;
  void target(pf::Control& control, const char* action) const;
  void placeTable(pf::TableView& table, pf::Rect frame, const std::string& identifier,
                  const std::vector<Column>& columns, bool header);

  pf::NibContext* nib_;
  pf::Object* owner_;
  pf::Ref<DialogWindow> window_;
  pf::View* in_;
  unsigned mask_ = 0;
  bool masked_ = false;
};

}  // namespace CocoaDialogs
