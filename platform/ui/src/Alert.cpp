/*
 * Turns an alert into a question for the runtime's user agent and the agent's answer back into a
 * number the caller can compare. Buttons are created first, their tags being the possible results;
 * a run then lays the window out, copies texts, tags and keys into a Question, and hands both to
 * ask. That helper shows the window while the agent decides and accepts a result only when one of
 * the question's buttons gives it. The classic panel takes the same route with a window of its own
 * and the fixed results 1, 0 and -1.
 */
#include "pf/ui/Alert.h"

#include <algorithm>

#include "pf/Question.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Image.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

namespace {

constexpr double kWidth = 420;
constexpr double kButtonWidth = 96;
constexpr double kButtonHeight = 32;

// Puts the question of a window of buttons (their tags are the answers) to the agent, and
// answers the chosen tag.
long ask(Panel& window, Question q, long defaultResponse) {
  // The agent may run code that drops the other references, and the window is still needed for
  // orderOut.
  Ref<Panel> keep(&window);
  // Counts the window as modal until ask returns by whichever path.
  Application::ModalQuestion onStack(window);
  window.orderFront();
  Answer a = Runtime::current().userAgent().ask(q);
  window.orderOut();
  auto hasResponse = [&](long r) {
    return std::any_of(q.buttons.begin(), q.buttons.end(),
                       [&](const Question::Button& b) { return b.response == r; });
  };
  // A title takes precedence over the number. One that matches no button goes on to the fault
  // below, without a look at a.response.
  if (!a.clickTitle.empty()) {
    if (auto* b = q.button(a.clickTitle)) return b->response;
  } else if (!a.abort && hasResponse(a.response)) {
    return a.response;
  }
  Runtime::current().reportFault("an alert was answered with " + std::to_string(a.response) +
                                 ", which none of its buttons gives: " + q.describe());
  return defaultResponse;
}

}  // namespace

Alert::Alert() = default;
Alert::~Alert() = default;

void Alert::setIcon(const Ref<Image>& icon) {
  icon_ = icon;
}

Ref<Button> Alert::addButtonWithTitle(const String& title) {
  auto b = make<Button>(Rect(0, 0, kButtonWidth, kButtonHeight), title);
  long n = static_cast<long>(buttons_.size());
  b->setTag(AlertFirstButtonReturn + n);
  // The first button gets Return even when it is titled "Cancel"; a later one gets Escape only for
  // exactly that title. The third button's tag is AlertFirstButtonReturn + 2.
  if (n == 0) {
    b->setKeyEquivalent(u"\r");
  } else if (title == String(u"Cancel")) {
    b->setKeyEquivalent(u"\x1b");
  }
  buttons_.push_back(b);
  return b;
}

void Alert::setAccessoryView(const Ref<View>& view) {
  accessory_ = view;
}

// Made on first use and kept, so its state can be read after the run. Asking for it doesn't show
// it: layout adds it only when showsSuppression_ is set.
Button* Alert::suppressionButton() {
  if (!suppression_) {
    suppression_ = make<Button>(Rect(0, 0, 200, 18), String(u"Do not show this message again"));
    suppression_->setButtonType(ButtonType::Switch);
  }
  return suppression_.get();
}

Panel& Alert::window() {
  if (!window_) window_ = make<Panel>(Rect(0, 0, kWidth, 140), WindowStyleTitled);
  return *window_;
}

// Buttons right to left along the bottom, the accessory and the suppression check box
// above them, so a renderer finds everything in the window.
void Alert::layout() {
  Panel& w = window();
  View* content = w.contentView();
  // Walks a copy, since removal changes the content view's own list. Starting from an empty view
  // lets the same alert be run again.
  for (auto& v : std::vector<Ref<View>>(content->subviews()))
    v->removeFromSuperview();
  // The first button lands at 420 - 20 - 96 = 304, the second at 196, the third at 88.
  double x = kWidth - 20 - kButtonWidth;
  for (auto& b : buttons_) {
    b->setFrameOrigin(Point{x, 16});
    content->addSubview(b);
    x -= kButtonWidth + 12;
  }
  // The row above the buttons starts at 16 + 32 + 12 = 60. With the 18-high check box there, the
  // accessory moves up to 86.
  double y = 16 + kButtonHeight + 12;
  if (showsSuppression_) {
    Button* s = suppressionButton();
    s->setFrameOrigin(Point{20, y});
    content->addSubview(Ref<View>(s));
    y += s->frame().height() + 8;
  }
  if (accessory_) {
    accessory_->setFrameOrigin(Point{20, y});
    content->addSubview(accessory_);
  }
}

long Alert::runModal() {
  ui_detail::requireMainThread("Alert::runModal");
  Ref<Alert> keep(this);
  // The added button stays in buttons_, so a second run doesn't add another.
  if (buttons_.empty()) addButtonWithTitle(String(u"OK"));
  layout();
  Question q;
  q.kind = Question::Kind::Alert;
  q.messageText = ui_detail::utf8(message_);
  q.informativeText = ui_detail::utf8(informative_);
  q.style = static_cast<int>(style_);
  q.hasAccessory = static_cast<bool>(accessory_);
  long cancel = AlertFirstButtonReturn;
  // Titles, tags, keys and enabled states are read now, so changes made to a button after it was
  // added count. If several have Escape, the last becomes the cancel response.
  for (auto& b : buttons_) {
    q.buttons.push_back({ui_detail::utf8(b->title()), b->tag(),
                         ui_detail::utf8(String(b->keyEquivalent())), b->isEnabled()});
    if (b->keyEquivalent() == u"\x1b") cancel = b->tag();
  }
  q.defaultResponse = AlertFirstButtonReturn;
  q.cancelResponse = cancel;
  return ask(window(), std::move(q), AlertFirstButtonReturn);
}

long Alert::runClassicPanel(const String& title, const String& message,
                            const std::optional<String>& defaultButton,
                            const std::optional<String>& alternateButton,
                            const std::optional<String>& otherButton) {
  ui_detail::requireMainThread("Alert::runClassicPanel");
  auto panel = make<Panel>(Rect(0, 0, kWidth, 140), WindowStyleTitled);
  panel->setTitle(title);
  Question q;
  q.kind = Question::Kind::Alert;
  q.windowTitle = ui_detail::utf8(title);
  q.messageText = ui_detail::utf8(message);
  double x = kWidth - 20 - kButtonWidth;
  // Captures x by reference: each call places its button left of the one before and enters it in
  // the question too.
  auto add = [&](const String& t, long response, std::u16string key) {
    auto b = make<Button>(Rect(x, 16, kButtonWidth, kButtonHeight), t);
    b->setTag(response);
    b->setKeyEquivalent(key);
    panel->contentView()->addSubview(b);
    x -= kButtonWidth + 12;
    q.buttons.push_back({ui_detail::utf8(t), response, ui_detail::utf8(String(key)), true});
  };
  add(defaultButton.value_or(String(u"OK")), 1, u"\r");
  if (alternateButton)
    add(*alternateButton, 0, *alternateButton == String(u"Cancel") ? u"\x1b" : u"");
  if (otherButton) add(*otherButton, -1, *otherButton == String(u"Cancel") ? u"\x1b" : u"");
  q.defaultResponse = 1;
  q.cancelResponse = 1;
  for (auto& b : q.buttons)
    if (b.keyEquivalent == "\x1b") q.cancelResponse = b.response;
  // Without an Escape button the alternate one cancels: "Yes" and "No" give 0. With "Save", "Don't
  // Save" and "Cancel" the loop has already found -1, and a lone default button leaves 1.
  if (q.cancelResponse == 1 && alternateButton) q.cancelResponse = 0;
  return ask(*panel, std::move(q), 1);
}

}  // namespace pf
