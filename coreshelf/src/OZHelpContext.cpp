/*
 * Turns F1, the context-help notification or a direct call into one page of the help book. The
 * first init() creates the shared context and then runs setUp(), which registers the books, the
 * notification observer and the key monitor; later calls return the same object. onHelpbutton()
 * works in stages: window, topic, anchor, page. It needs setWindowAccess() to have been called,
 * and answers false until then.
 */
#include "Coreshelf/OZHelpContext.h"

#include "pf/Bundle.h"
#include "pf/EventSource.h"
#include "pf/HelpBook.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Workspace.h"

namespace {

constexpr std::uint16_t kF1KeyCode = 122;

struct SharedHelpContext {
  pf::Ref<OZHelpContext> context;
};

}  // namespace

pf::Ref<OZHelpContext> OZHelpContext::init() {
  auto& rt = pf::Runtime::current();
  // An existing context is returned without setUp(), which would otherwise add a second observer
  // and key monitor.
  if (auto* s = rt.find<SharedHelpContext>()) return s->context;
  auto& slot = rt.obtain<SharedHelpContext>([] {
    auto s = std::make_shared<SharedHelpContext>();
    s->context = pf::make<OZHelpContext>();
    return s;
  });
  slot.context->setUp();
  return slot.context;
}

OZHelpContext& OZHelpContext::shared() {
  return *init();
}

OZHelpContext::OZHelpContext() = default;

void OZHelpContext::setUp() {
  auto& rt = pf::Runtime::current();
  // A bundle whose book cannot be found stays unregistered; the rest still happens.
  (void)pf::HelpBook::registerBooks(pf::Bundle::mainBundle()->bundlePath());
  rt.notificationCenter().addObserver(this,
                                      "onHelpNotification:", ContextHelpModeActivatedNotification);
  // Weak, because the context holds the monitor: a strong reference in its handler would keep the
  // context alive through its own monitor.
  pf::Weak<OZHelpContext> self(this);
  _eventMonitor = rt.eventSource().addLocalMonitor(
      pf::eventMaskOf(pf::EventType::KeyDown),
      [self](const pf::Event& e) -> std::optional<pf::Event> {
        if (e.type == pf::EventType::KeyDown && e.keyCode == kF1KeyCode) {
          if (auto ctx = self.lock()) ctx->onHelpbutton();
          return std::nullopt;  // F1 is ours, window or not
        }
        return e;
      });
}

OZHelpContext::~OZHelpContext() {
  if (auto* rt = pf::Runtime::currentOrNull()) {
    // Empty for a context on which setUp() never ran.
    if (_eventMonitor) rt->eventSource().removeMonitor(_eventMonitor);
    rt->notificationCenter().removeObserver(this);
  }
}

const pf::MethodTable& OZHelpContext::methods() const {
  static const auto t = pf::MethodTable::of<OZHelpContext>(pf::Object::classMethods())
                            .action("onHelpNotification:", &OZHelpContext::onHelpNotification);
  return t;
}

bool OZHelpContext::onHelpContents() {
  auto book = pf::Bundle::mainBundle()->infoValue("CFBundleHelpBookName").stringValue();
  return pf::HelpBook::showContents(book) == pf::Workspace::OpenResult::Opened;
}

bool OZHelpContext::onHelpbutton() {
  if (!windowAccess_) return false;
  pf::Object* window = windowAccess_->keyWindow();
  if (!window) window = windowAccess_->mainWindow();
  if (!window) return false;

  std::optional<std::string> topic = windowAccess_->secretIdentity(*window);
  // Only a missing answer moves on to the controller and then the title. An empty identity counts
  // as an answer, so it ends at the empty check below and opens nothing.
  if (!topic) {
    if (pf::Object* controller = windowAccess_->windowController(*window))
      topic = windowAccess_->secretIdentity(*controller);
  }
  if (!topic) topic = windowAccess_->title(*window);
  if (topic->empty()) return false;

  auto main = pf::Bundle::mainBundle();
  // "TOC" is also the fallback for a topic the table lacks, so unmapped topics open the contents.
  std::string anchor = main->localizedString(*topic, "TOC", "ContextMap");
  std::string book = main->infoValue("CFBundleHelpBookName").stringValue();
  const bool contents = anchor == "TOC";
  const pf::Workspace::OpenResult shown =
      contents ? pf::HelpBook::showContents(book) : pf::HelpBook::openAnchor(anchor, book);
  if (shown != pf::Workspace::OpenResult::Opened)
    windowAccess_->helpNotOpened(book, contents ? std::string() : anchor);
  // True even when no page was shown, since helpNotOpened() has then been called and the caller
  // need not report it again.
  return true;
}

void OZHelpContext::onHelpNotification(pf::Notification*) {
  onHelpbutton();
}
