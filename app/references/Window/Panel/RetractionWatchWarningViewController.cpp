/*
 * Builds the warning band: a button that switches on and off, and a body with the message text
 * that is folded away until the button is on. loadView makes the views and stores weak pointers to
 * them; viewDidLoad needs those pointers to take the text view out of its scroll view and to hide
 * the body. The button reaches its handler by name, through the method table.
 */
#include "app/references/Window/Panel/RetractionWatchWarningViewController.h"

#include "pf/MethodTable.h"
#include "pf/ui/ScrollView.h"

namespace {

// Puts the text view where its scroll view was, so that it sizes with its text instead
// of scrolling.
void detachTextViewFromScrollView(pf::TextView& text) {
  auto* scroll = text.enclosing<pf::ScrollView>();
  pf::View* holder = scroll ? scroll->superview() : nullptr;
  if (!holder) return;
  // Holds the text view while it has no parent, between leaving the scroll view and joining the
  // holder.
  pf::Ref<pf::TextView> keep(&text);
  // The frame is in the holder's coordinates, so the text view can take it over as it is: (8, 4,
  // 384, 48) in the body.
  const pf::Rect frame = scroll->frame();
  const unsigned mask = scroll->autoresizingMask();
  scroll->setDocumentView(nullptr);
  scroll->removeFromSuperview();
  text.setFrame(frame);
  text.setAutoresizingMask(mask);
  holder->addSubview(keep);
}

}  // namespace

void RetractionWatchWarningViewController::loadView() {
  // The height of 84 holds the body's 56, a gap of 4, the button's 20 and a margin of 4.
  auto root = pf::make<pf::View>(pf::Rect(0, 0, 400, 84));
  root->setIdentifier("RetractionWarning");
  auto disclosure = pf::make<pf::Button>(pf::Rect(8, 60, 384, 20), u"Retracted");
  disclosure->setIdentifier("RetractionDisclosure");
  disclosure->setButtonType(pf::ButtonType::PushOnPushOff);
  disclosure->setBordered(false);
  disclosure->setTarget(this);
  disclosure->setAction("toggleRetractionReasons:");
  disclosure->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  auto body = pf::make<pf::View>(pf::Rect(0, 0, 400, 56));
  body->setIdentifier("RetractionReasons");
  body->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(8, 4, 384, 48));
  scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  auto message = pf::make<pf::TextView>(pf::Rect(0, 0, 384, 48));
  message->setIdentifier("RetractionMessage");
  message->setEditable(false);
  scroll->setDocumentView(message);
  body->addSubview(scroll);
  root->addSubviews({disclosure, body});
  setView(root);
  retractionMessage_ = pf::Weak<pf::TextView>(message.get());
  body_ = pf::Weak<pf::View>(body.get());
  disclosure_ = pf::Weak<pf::Button>(disclosure.get());
}

void RetractionWatchWarningViewController::viewDidLoad() {
  if (pf::TextView* message = retractionMessage()) {
    detachTextViewFromScrollView(*message);
    message->setContainerLineFragmentPadding(0);
  }
  if (pf::View* b = body()) b->setHidden(true);
}

// Leaves the button's own state as it is.
void RetractionWatchWarningViewController::setCollapsed(bool collapsed) {
  if (pf::View* b = body()) b->setHidden(collapsed);
}

// Without a body there is nothing unfolded, so the answer is true.
bool RetractionWatchWarningViewController::isCollapsed() const {
  pf::View* b = body();
  return !b || b->isHidden();
}

// A sender that is not a button folds the reasons.
void RetractionWatchWarningViewController::toggleRetractionReasons(pf::Object* sender) {
  auto* button = dynamic_cast<pf::Button*>(sender);
  setCollapsed(!button || button->state() == pf::OffState);
}

// The name registered here must match the action set on the button in loadView.
const pf::MethodTable& RetractionWatchWarningViewController::classMethods() {
  static const auto t =
      pf::MethodTable::of<RetractionWatchWarningViewController>(pf::ViewController::classMethods())
          .action("toggleRetractionReasons:",
                  &RetractionWatchWarningViewController::toggleRetractionReasons);
  return t;
}

const pf::MethodTable& RetractionWatchWarningViewController::methods() const {
  return classMethods();
}
