/*
 * Builds dialog windows in code: it makes controls, gives them an identifier and an action on the
 * dialog's owner, and adds them to a view. Most factory methods follow one path: make the control,
 * set it up, connect it through target, then add it through place, which also decides how it
 * follows a resize. A builder is a small value that can be copied; in and resizing return changed
 * copies that still work on the same window, so one dialog can be filled through several builders.
 */
#include "wordaddin/dialogs/DialogBuilder.h"

#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

// Measures of the button row that foot lays out along the bottom edge.
constexpr double kFootMargin = 20;
constexpr double kFootButtonWidth = 100;
constexpr double kFootButtonGap = 12;
constexpr double kFootY = 14;
constexpr double kFootHeight = 28;

}  // namespace

// Makes a new window. The content size given here is also set as the minimum, so the fixed frames
// the controls are placed at keep the room they were laid out for.
DialogBuilder::DialogBuilder(pf::NibContext& nib, pf::Object& owner, pf::Size content,
                             const pf::String& title)
    : nib_(&nib), owner_(&owner) {
  window_ = nib.make<DialogWindow>(
      pf::Rect(0, 0, content.width, content.height),
      pf::WindowStyleTitled | pf::WindowStyleClosable | pf::WindowStyleResizable);
  window_->setTitle(title);
  window_->setMinSize(content);
  in_ = window_->contentView();
}

// Takes over a window that already exists, with its present content size as the minimum. The size
// is read through window_, because the parameter has been moved from by then.
DialogBuilder::DialogBuilder(pf::NibContext& nib, pf::Object& owner, pf::Ref<DialogWindow> window,
                             const pf::String& title)
    : nib_(&nib), owner_(&owner), window_(std::move(window)) {
  window_->setTitle(title);
  window_->setMinSize(window_->contentView()->frame().size);
  in_ = window_->contentView();
}

// Gives the window's whole content view even on a builder that in has pointed at an inner view.
pf::View& DialogBuilder::content() const {
  return *window_->contentView();
}

// The copy adds its controls to the given view, while this builder keeps its own. Only a pointer
// is kept, so the view must outlive the copy.
DialogBuilder DialogBuilder::in(pf::View& view) const {
  DialogBuilder b = *this;
  b.in_ = &view;
  return b;
}

// Every control the copy places gets this mask instead of its usual one. A separate flag records
// the choice, so a mask of 0, meaning fixed on all sides, counts as a choice too.
DialogBuilder DialogBuilder::resizing(unsigned mask) const {
  DialogBuilder b = *this;
  b.mask_ = mask;
  b.masked_ = true;
  return b;
}

// Each factory passes the mask that suits its control, and a mask set through resizing overrides
// it.
void DialogBuilder::place(pf::View& view, unsigned defaultMask) const {
  view.setAutoresizingMask(masked_ ? mask_ : defaultMask);
  in_->addSubview(pf::Ref<pf::View>(&view));
}

// A null or empty action leaves the control without a target, so a caller can ask for a control
// that sends nothing.
void DialogBuilder::target(pf::Control& control, const char* action) const {
  if (!action || !*action) return;
  control.setTarget(owner_);
  control.setAction(pf::Selector(action));
}

// A label is a text field that can be neither edited nor selected. The flexible margin below it
// keeps its distance from the top edge when the window grows, as for most controls here.
pf::Ref<pf::TextField> DialogBuilder::label(pf::Rect frame, const pf::String& text,
                                            const std::string& identifier) {
  auto l = nib_->make<pf::TextField>(frame, text);
  l->setEditable(false);
  l->setSelectable(false);
  l->setIdentifier(identifier);
  place(*l, pf::View::MinYMargin);
  return l;
}

pf::Ref<pf::TextField> DialogBuilder::field(pf::Rect frame, const std::string& identifier,
                                            const char* action) {
  auto f = nib_->make<pf::TextField>(frame);
  f->setIdentifier(identifier);
  target(*f, action);
  place(*f, pf::View::MinYMargin);
  return f;
}

pf::Ref<pf::TextField> DialogBuilder::secureField(pf::Rect frame, const std::string& identifier) {
  auto f = field(frame, identifier);
  f->setSecure(true);
  return f;
}

// Unlike a plain field, this one also widens with the view it stands in.
pf::Ref<pf::SearchField> DialogBuilder::searchField(pf::Rect frame, const std::string& identifier,
                                                    const char* action) {
  auto f = nib_->make<pf::SearchField>(frame);
  f->setIdentifier(identifier);
  f->setPlaceholderString(NSLoadString("Search"));
  target(*f, action);
  place(*f, pf::View::WidthSizable | pf::View::MinYMargin);
  return f;
}

// The key is set only when one is given, so a null key leaves the button without a shortcut.
pf::Ref<pf::Button> DialogBuilder::button(pf::Rect frame, const pf::String& title,
                                          const char* action, long tag, const char16_t* key,
                                          const std::string& identifier) {
  auto b = nib_->make<pf::Button>(frame, title);
  b->setButtonType(pf::ButtonType::MomentaryPushIn);
  b->setTag(tag);
  if (key) b->setKeyEquivalent(key);
  b->setIdentifier(identifier);
  target(*b, action);
  place(*b, pf::View::MinYMargin);
  return b;
}

pf::Ref<pf::Button> DialogBuilder::checkBox(pf::Rect frame, const pf::String& title,
                                            const char* action, const std::string& identifier) {
  auto b = nib_->make<pf::Button>(frame, title);
  b->setButtonType(pf::ButtonType::Switch);
  b->setIdentifier(identifier);
  target(*b, action);
  place(*b, pf::View::MinYMargin);
  return b;
}

pf::Ref<pf::Button> DialogBuilder::radio(pf::Rect frame, const pf::String& title,
                                         const char* action, const std::string& identifier,
                                         long tag) {
  auto b = nib_->make<pf::Button>(frame, title);
  b->setButtonType(pf::ButtonType::Radio);
  b->setIdentifier(identifier);
  b->setTag(tag);
  target(*b, action);
  place(*b, pf::View::MinYMargin);
  return b;
}

pf::Ref<pf::PopUpButton> DialogBuilder::popup(pf::Rect frame, const std::string& identifier,
                                              const char* action) {
  auto p = nib_->make<pf::PopUpButton>(frame);
  p->setIdentifier(identifier);
  target(*p, action);
  place(*p, pf::View::MinYMargin);
  return p;
}

pf::Ref<ComboBox> DialogBuilder::comboBox(pf::Rect frame, const std::string& identifier,
                                          const char* action) {
  auto c = nib_->make<ComboBox>(frame);
  // The combo box takes its identifier through its own call for its parts, where the other
  // controls use setIdentifier.
  c->setIdentifierForParts(identifier);
  target(*c, action);
  place(*c, pf::View::MinYMargin);
  return c;
}

// The caller makes the table, and this method sets its columns, in the order given, and wraps it
// in a scroll view. The frame is the scroll view's, and it is the scroll view that is placed and
// stretched.
void DialogBuilder::placeTable(pf::TableView& table, pf::Rect frame, const std::string& identifier,
                               const std::vector<Column>& columns, bool header) {
  table.setIdentifier(identifier);
  for (const Column& c : columns) {
    auto column = pf::make<pf::TableColumn>(c.identifier, c.width);
    column->setTitle(c.title);
    table.addTableColumn(column);
  }
  if (header) table.setHeaderView(pf::make<pf::TableHeaderView>(pf::Rect(0, 0, frame.width(), 22)));
  auto scroll = nib_->make<pf::ScrollView>(frame);
  scroll->setDocumentView(pf::Ref<pf::View>(&table));
  place(*scroll, pf::View::WidthSizable | pf::View::HeightSizable);
}

// Returns the text view, although what stands in the dialog is the scroll view around it. To move
// or hide the whole, a caller has to reach that scroll view.
pf::Ref<pf::TextView> DialogBuilder::textView(pf::Rect frame, const std::string& identifier,
                                              bool editable) {
  // The origin is 0, 0 because the text view lies inside the scroll view; the frame's own origin
  // goes to the scroll view below.
  auto t = nib_->make<pf::TextView>(pf::Rect(0, 0, frame.width(), frame.height()));
  t->setIdentifier(identifier);
  t->setEditable(editable);
  t->setSelectable(true);
  // Only the width follows the scroll view, so the height is not tied to the visible area.
  t->setAutoresizingMask(pf::View::WidthSizable);
  auto scroll = nib_->make<pf::ScrollView>(frame);
  scroll->setDocumentView(t);
  place(*scroll, pf::View::WidthSizable | pf::View::HeightSizable);
  return t;
}

// An empty view that grows both ways; pass it to in to fill it with controls.
pf::Ref<pf::View> DialogBuilder::box(pf::Rect frame, const std::string& identifier) {
  auto v = nib_->make<pf::View>(frame);
  v->setIdentifier(identifier);
  place(*v, pf::View::WidthSizable | pf::View::HeightSizable);
  return v;
}

// Lays the buttons from right to left, so the first in the list stands rightmost. The result keeps
// the list's order, with the Help button, if asked for, at the end. Nothing checks that the row
// fits the width.
std::vector<pf::Ref<pf::Button>> DialogBuilder::foot(const std::vector<FootButton>& buttons,
                                                     bool help) {
  std::vector<pf::Ref<pf::Button>> made;
  const double width = in_->frame().width();
  // Flexible left and top margins hold the row to the bottom right corner. This replaces the mask
  // that button would otherwise use, which holds to the top.
  DialogBuilder row = resizing(pf::View::MinXMargin | pf::View::MaxYMargin);
  double right = width - kFootMargin;
  for (const FootButton& b : buttons) {
    // In a view 500 wide, the first button starts at 500 - 20 - 100 = 380 and the next at 380 -
    // 112 = 268.
    const pf::Rect frame(right - kFootButtonWidth, kFootY, kFootButtonWidth, kFootHeight);
    made.push_back(row.button(frame, b.title, b.action, b.tag, b.key, b.identifier));
    right -= kFootButtonWidth + kFootButtonGap;
  }
  // Help stands alone at the left edge, so its right margin is the flexible one.
  if (help)
    made.push_back(resizing(pf::View::MaxXMargin | pf::View::MaxYMargin)
                       .button(pf::Rect(kFootMargin, kFootY, 70, kFootHeight), NSLoadString("Help"),
                               "OnHelp:", 0, nullptr, "help"));
  return made;
}

}  // namespace CocoaDialogs
