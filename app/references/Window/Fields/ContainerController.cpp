/*
 * Builds a container row's controls from a template made in code and links them to the row and its
 * column. The template first holds a plain text field; once setContainer has stored the row,
 * installTextView swaps in a rich text view and subscribes the row to its size and focus notices.
 * Button clicks go through the method table to addRow and removeRow, which pass the row on to the
 * column. Column, row and controls are held weakly, while the text view is owned here.
 */
#include "app/references/Window/Fields/ContainerController.h"

#include "app/references/Window/Fields/BetterSizeAdjustingView.h"
#include "app/references/Window/Fields/ContainerView.h"
#include "app/references/Window/Fields/FieldPlayingTV.h"
#include "app/references/Window/Fields/TiledContainerColumn.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"

namespace {
// The text view sits inside the template's field by this much on every side.
constexpr double kTextViewInset = 3.0;

// The template's menus take the keyboard, so that Tab walks the whole row.
class ContainerTemplateMenu : public pf::PopUpButton {
 public:
  using pf::PopUpButton::PopUpButton;
  bool acceptsFirstResponder() const override { return isEnabled(); }
};

// The view whose next key view is target, in the tree under root.
pf::View* ViewLeadingTo(pf::View& root, const pf::View* target) {
  // The visit goes on after a match, so the test on found keeps the first one.
  pf::View* found = nullptr;
  root.visit([&](pf::View& v) {
    if (!found && v.nextKeyView() == target) found = &v;
  });
  return found;
}
}  // namespace

ContainerController::ContainerController() : pf::ViewController(kNibName) {}

void ContainerController::addRow(pf::Object*) {
  // The column is held weakly: once it is gone, a click does nothing.
  if (TiledContainerColumn* column = table()) column->addRowWithView(container());
}

void ContainerController::removeRow(pf::Object*) {
  if (TiledContainerColumn* column = table()) column->deleteRowWithView(container());
}

void ContainerController::setTable(TiledContainerColumn* column) {
  m_table = pf::Weak<TiledContainerColumn>(column);
}

void ContainerController::setContainer(ContainerView* row) {
  // The row has to be stored first, because installTextView registers its observers on container()
  // and would skip them without one.
  m_superView = pf::Weak<ContainerView>(row);
  installTextView();
}

pf::PopUpButton* ContainerController::menu(int which) const {
  switch (which) {
    case 1:
      return m_menu1.get();
    case 2:
      return m_menu2.get();
    case 3:
      return m_menu3.get();
    default:
      return nullptr;
  }
}

pf::View* ContainerController::leftMostView() const {
  return m_menu1.get();
}

pf::View* ContainerController::rightMostView() const {
  return m_removeButton.get();
}

void ContainerController::installTextView() {
  pf::Ref<pf::View> field = m_textField.lock();
  pf::View* root = containerView();
  // After the swap m_textField names the text view itself, so a second call stops here and no
  // observer is registered twice.
  if (!field || !root || field.get() == m_textView.get()) return;
  if (!m_textView) {
    const pf::Rect f = field->frame();
    // With the template's field at (218, 2), 120 by 22, the text view gets (221, 5), 114 by 16.
    m_textView = pf::make<FieldPlayingTV>(
        pf::Rect(f.minX() + kTextViewInset, f.minY() + kTextViewInset,
                 f.width() - 2 * kTextViewInset, f.height() - 2 * kTextViewInset));
  }
  // The text view takes the field's place in the key-view loop.
  m_textView->setNextKeyView(field->nextKeyView());
  // The search relies on the old link still pointing at the field, and covers only the views of
  // this row.
  if (pf::View* before = ViewLeadingTo(*root, field.get()))
    before->setNextKeyView(m_textView.get());
  if (pf::PopUpButton* third = m_menu3.get()) third->setNextKeyView(m_textView.get());
  root->addSubview(m_textView);
  field->removeFromSuperview();
  // From here on textField() and the left and right text field getters return the text view.
  m_textField = pf::Weak<pf::View>(m_textView.get());
  // The row's frame observer below depends on these notices; without them the row would not follow
  // the text's height.
  m_textView->setPostsFrameChangedNotifications(true);
  m_textView->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  m_textView->setEditable(true);
  m_textView->setSelectable(true);
  if (ContainerView* row = container()) {
    auto& center = pf::NotificationCenter::defaultCenter();
    const pf::Value object(pf::Ref<pf::Object>(m_textView.get()));
    pf::Weak<ContainerView> weakRow(row);
    // Each observer listens to this one text view only. The row is captured weakly, so a notice
    // that comes after the row has gone is dropped.
    center.addObserver(row, pf::View::FrameDidChangeNotification, object,
                       [weakRow](const pf::Notification&) {
                         if (auto r = weakRow.lock()) r->subviewResized();
                       });
    center.addObserver(row, FocusBrodcastingTV::kBecameFirstResponder, object,
                       [weakRow](const pf::Notification&) {
                         if (auto r = weakRow.lock()) r->subviewBecameFR();
                       });
    center.addObserver(row, FocusBrodcastingTV::kResignedFirstResponder, object,
                       [weakRow](const pf::Notification&) {
                         if (auto r = weakRow.lock()) r->subviewResignedFR();
                       });
  }
}

void ContainerController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<ContainerController>();
    // Menus and buttons stay 1 point down, the field 2 points down, as the row is resized.
    auto root = nib.make<BetterSizeAdjustingView>(pf::Rect(0, 0, 400, 26));
    // Three menus, 70 wide and 2 apart, end at 214. The field runs from 218 to 338 and the buttons
    // from 342 to 396, inside a width of 400.
    auto menuAt = [&](double x) {
      auto m = nib.make<ContainerTemplateMenu>(pf::Rect(x, 1, 70, 24));
      m->setTag(2);
      m->setTarget(&owner);
      m->setAction(pf::Selector("menuHit:"));
      root->addSubview(m);
      return m;
    };
    auto m1 = menuAt(0), m2 = menuAt(72), m3 = menuAt(144);
    auto field = nib.make<pf::TextField>(pf::Rect(218, 2, 120, 22));
    field->setTag(3);
    field->setEditable(true);
    // The field takes up the extra width and the buttons keep their distance from the right edge:
    // at a width of 500 the field is 220 wide and the buttons start at 442 and 470.
    field->setAutoresizingMask(pf::View::WidthSizable);
    root->addSubview(field);
    auto buttonAt = [&](double x, const char16_t* title, const char* action) {
      auto b = nib.make<pf::Button>(pf::Rect(x, 1, 26, 24), pf::String(title));
      b->setTag(2);
      b->setAutoresizingMask(pf::View::MinXMargin);
      b->setTarget(&owner);
      b->setAction(pf::Selector(action));
      root->addSubview(b);
      return b;
    };
    auto add = buttonAt(342, u"+", "addRow:");
    auto remove = buttonAt(370, u"\u2212", "removeRow:");
    // The chain runs from the first menu to the remove button, the views that leftMostView and
    // rightMostView return. The remove button gets no next view here.
    m1->setNextKeyView(m2.get());
    m2->setNextKeyView(m3.get());
    m3->setNextKeyView(field.get());
    field->setNextKeyView(add.get());
    add->setNextKeyView(remove.get());
    // The outlets are weak, so it is the controller's hold on the root through setView that keeps
    // the controls alive.
    nib.connect([&owner, root, m1, m2, m3, field, add, remove] {
      owner.m_containerView = pf::Weak<pf::View>(root.get());
      owner.m_menu1 = pf::Weak<pf::PopUpButton>(static_cast<pf::PopUpButton*>(m1.get()));
      owner.m_menu2 = pf::Weak<pf::PopUpButton>(static_cast<pf::PopUpButton*>(m2.get()));
      owner.m_menu3 = pf::Weak<pf::PopUpButton>(static_cast<pf::PopUpButton*>(m3.get()));
      owner.m_textField = pf::Weak<pf::View>(field.get());
      owner.m_addButton = pf::Weak<pf::Button>(add.get());
      owner.m_removeButton = pf::Weak<pf::Button>(remove.get());
      owner.setView(root);
    });
    return true;
  });
}

const pf::MethodTable& ContainerController::methods() const {
  // The names must match the selectors given to the menus and buttons in registerNibs, or their
  // clicks find no method.
  static const auto t = pf::MethodTable::of<ContainerController>(pf::Object::classMethods())
                            .action("addRow:", &ContainerController::addRow)
                            .action("removeRow:", &ContainerController::removeRow)
                            .action("menuHit:", &ContainerController::menuHit);
  return t;
}
