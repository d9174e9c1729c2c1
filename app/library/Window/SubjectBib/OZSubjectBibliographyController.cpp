/*
 * Shows the subject bibliography as formatted text in a modal window and writes that text step by
 * step while the window still answers the user. showDialog chooses title and style, then calls
 * regenerate, which alternates between a piece of text and a pass of the modal session.
 * m_generation ties it together: a new generation or a stop raises it, and a loop that finds its
 * own token out of date ends. A style choice travels as a notification that sets the style and
 * regenerates. For a Terms or Layout round the window gives up those notifications and waits for
 * one that leads back to showDialog.
 */
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "app/library/Window/SubjectBib/SubjectBibText.h"

#include <exception>
#include <string_view>

#include "Coreshelf/OZHelpContext.h"
#include "Coreshelf/ReportFailure.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/SubjectBib/IncrementalSubjectBibliography.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/library/Window/Panel/LibraryQuickEditHost.h"
#include "app/library/Window/SubjectBib/AsynchronousRenderer.h"
#include "app/library/Window/SubjectBib/CRichEditOutputFacilitator.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyFactory.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleMgrFactory.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"

namespace {

// Posted by onStyleChanged with the style's name as a UTF-8 string, and answered by
// doSelectedStyleNotification.
constexpr const char* kStyleSelectionChanged = "StyleSelectionChanged";

// Item 0 is the prompt, so an index of 0 or less counts as not listed, and the name is added
// before it is selected. A style missing from the filled list can thus still be shown. An empty
// name leaves the selection alone.
void sbSelectStyle(pf::PopUpButton& popup, const pf::String& name) {
  if (name.empty()) return;
  if (popup.indexOfItemWithTitle(name) <= 0) popup.addItemWithTitle(name);
  popup.selectItemAtIndex(popup.indexOfItemWithTitle(name));
}

}  // namespace

OZSubjectBibliographyController::OZSubjectBibliographyController() = default;

// The observers' callbacks capture this, so both centres have to drop them before the object goes.
OZSubjectBibliographyController::~OZSubjectBibliographyController() {
  unSubscribeToNotifications();
  OZSubjectBibliographyFactory::distributedCenter().removeObserver(this);
}

// Uses the file name with its extension and without its folders: "/data/Thesis.lib" gives "Subject
// Bibliography - Thesis.lib", with the prefix translated.
pf::String OZSubjectBibliographyController::windowTitleFor(const std::string& libraryPath) {
  const std::string name = std::filesystem::path(libraryPath).filename().string();
  return Common::localized("Subject Bibliography - ") + Common::PlatformText(name);
}

// Takes the library of the first gathered record, without looking at the others; with no records,
// the first library the database service lists. A failing call leaves through FailOnError as a
// short, which showDialog catches. A missing path gives an empty string.
std::string OZSubjectBibliographyController::libraryPath() const {
  const SubjectBibController& c = SubjectBibController::GetInstance();
  Ovalith::CBasePtr<HVServices::IDatabase> library;
  if (c.m_recordList && c.m_recordList->GetCount() > 0) {
    Ovalith::CBasePtr<HVServices::IString> key;
    HVServices::FailOnError(c.m_recordList->GetRecordKey(0, key.Out()));
    HVServices::FailOnError(c.m_recordList->GetRecordDatabase(key->c_str(), library.Out()));
  } else {
    HVServices::IDatabaseService* service = GetDatabaseService();
    if (!service) HVServices::FailOnError(HVServices::kErrNotImplemented);
    Ovalith::CBasePtr<HVServices::IDatabaseList> libraries;
    HVServices::FailOnError(service->GetDatabaseList(libraries.Out()));
    HVServices::FailOnError(libraries->GetDatabaseAt(0, library.Out()));
  }
  Ovalith::CBasePtr<HVServices::IString> path;
  HVServices::FailOnError(library->GetPath(path.Out()));
  return path && path->c_str() ? path->c_str() : "";
}

void OZSubjectBibliographyController::showDialog(pf::Object*) {
  // The nib is loaded once and its window used again on later calls. A load that reports success
  // but sets no window counts as a failure too.
  if (!isWindowLoaded() && (!pf::NibRegistry::shared().load(kNibName, *this) || !window())) {
    pf::Runtime::current().log("Load of Subject Bibliography Window NIB failed");
    return;
  }
  // Holds the object until the call returns, since the modal loop below can run onCloseButton,
  // which tells the factory that the window is closed.
  pf::Ref<OZSubjectBibliographyController> keep(this);
  pf::Window& w = *window();
  try {
    w.setTitle(windowTitleFor(libraryPath()));
  } catch (short) {
    // FailOnError has reported it: the window is not shown.
    return;
  }
  SubjectBibController& c = SubjectBibController::GetInstance();
  if (pf::PopUpButton* popup = stylePopup.get()) LibraryQuickEditHost::fillStylePopup(*popup, 1);
  std::wstring style = Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
  if (style.empty()) style = kFallbackStyle;
  // An edited layout stays with the style it was edited in.
  if (!c.m_layoutModified) c.SetOutputStyle(style, false);
  // Selects the style the bibliography really uses, not the local one: with an edited layout the
  // two can differ.
  if (pf::PopUpButton* popup = stylePopup.get())
    sbSelectStyle(*popup, SubjectBibText(c.GetOutputStyle()));
  subscribeToNotifications();
  // The notification that awayTo waits for has done its work once the window is shown again.
  OZSubjectBibliographyFactory::distributedCenter().removeObserver(this);
  // Shown again from its own Terms or Layout round: the run that shows it goes on.
  if (m_runs > 0) {
    regenerate();
    return;
  }
  // Counts the showDialog calls that are running the window. A call made from inside one finds 1
  // here, rewrites the text and returns, so no second modal run is stacked on the first.
  ++m_runs;
  w.makeKeyAndOrderFront(nullptr);
  // Returns when the text is finished or the generation has ended. If the user closed the window
  // meanwhile, it is no longer visible and the modal run below is skipped.
  regenerate();
  // Idle, the window waits for the user: no pass runs while nothing happens.
  if (w.isVisible()) (void)pf::Application::shared().runModalForWindow(w);
  --m_runs;
}

// Does not wait for anything: a loop started with token 4 sees 5 at its next check and leaves by
// itself.
void OZSubjectBibliographyController::StopRTFGeneration() {
  ++m_generation;
}

void OZSubjectBibliographyController::regenerate() {
  pf::Window* w = window();
  if (!w) return;
  // Raises the counter before the token is read, so an older loop is out of date and this one is
  // current.
  StopRTFGeneration();
  const std::uint64_t token = m_generation;
  pf::Ref<OZSubjectBibliographyController> keep(this);
  // A count and not a flag, because generations nest: a style chosen during a pass calls
  // regenerate from inside runModalSession, and the outer loop resumes after the inner one
  // returns.
  ++m_generating;
  {
    IncrementalSubjectBibliography steps;
    // A term of many references is written in pieces, a piece between two passes.
    AsynchronousRenderer& renderer = AsynchronousRenderer::getInstance();
    // The renderer is shared by all generations, so each one points it at the text view before
    // writing.
    renderer.setup(m_textView.get());
    CRichEditOutputFacilitator out(m_textView.get(), &renderer);
    pf::Application& app = pf::Application::shared();
    const pf::ModalSession session = app.beginModalSessionForWindow(*w);
    for (;;) {
      // Order matters: queued pieces go first, then those already handed over, and the next term
      // is asked for when neither is left. Otherwise a new term could land in the middle of a long
      // one.
      if (renderer.hasQueued()) {
        renderer.process(nullptr);
      } else if (renderer.isBusy()) {
        // The pieces in hand reach the view in the next pass, before the next term.
        renderer.getFacilitator()->inserter()->waitHandedOver();
      } else {
        // Stays false if DoNext throws, so a failure ends the loop just as the end of the text
        // does, and the modal session is still ended below.
        bool more = false;
        try {
          more = steps.DoNext(&out);
        } catch (short) {
          // Reported by FailOnError; the text ends where the failure came.
        } catch (const std::exception& e) {
          reportFailure(HVServices::kErrGeneric, std::string_view(e.what()));
        }
        if (!more) break;
      }
      if (token != m_generation) break;
      // A pass between steps: the window answers, and may start another generation.
      const long response = app.runModalSession(session);
      // Checked again because the pass may have handled a click that closed the window or chose
      // another style.
      if (token != m_generation) break;
      // A response other than "continue" is not enough to stop; the window must also be hidden.
      // While it is visible the text is written to its end.
      if (response != pf::ModalResponseContinue && !w->isVisible()) break;
    }
    // Closed or replaced: what is still queued is not written.
    if (token == m_generation && !w->isVisible()) renderer.stop();
    app.endModalSession(session);
  }
  --m_generating;
}

// Ignores both an empty selection and item 0, the prompt. The style is not set here: posting the
// name lets every observer of it react, this window among them while it is subscribed.
void OZSubjectBibliographyController::onStyleChanged(pf::Object*) {
  pf::PopUpButton* popup = stylePopup.get();
  if (!popup || popup->indexOfSelectedItem() <= 0) return;
  pf::NotificationCenter::defaultCenter().post(
      kStyleSelectionChanged, pf::Value(popup->titleOfSelectedItem().displayUtf8()));
}

// Without a string the popup is merely set to the style manager's current item and the text stays.
// With one, the style is set before regenerate, so that the new text is written in it.
void OZSubjectBibliographyController::doSelectedStyleNotification(const pf::Notification& n) {
  pf::PopUpButton* popup = stylePopup.get();
  if (!n.object().isString()) {
    if (popup) (void)popup->selectItemWithTitle(StyleMgrFactory::shared().currentItem());
    return;
  }
  const pf::String name = pf::String::fromUtf8(n.object().stringValue()).value_or(pf::String());
  if (popup) sbSelectStyle(*popup, name);
  SubjectBibController::GetInstance().SetOutputStyle(Common::WideText(name), false);
  regenerate();
}

// Adds at the end of what is already shown. The storage is changed directly, so the view has to be
// told of it with didChangeText.
void OZSubjectBibliographyController::streamTextNotification(const pf::Notification& n) {
  auto text = n.object().objectAs<pf::AttributedString>();
  if (!text || !m_textView) return;
  m_textView->textStorage().append(*text);
  m_textView->didChangeText();
}

void OZSubjectBibliographyController::subscribeToNotifications() {
  // showDialog and awayTo both subscribe. Without this guard a second set of observers would
  // append each piece of text twice.
  if (m_subscribed) return;
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(this, kStyleSelectionChanged, pf::Value(),
                     [this](const pf::Notification& n) { doSelectedStyleNotification(n); });
  center.addObserver(this, kStreamAttributedText, pf::Value(),
                     [this](const pf::Notification& n) { streamTextNotification(n); });
  m_subscribed = true;
}

// Drops both observers in one call. The flag is cleared with them, or the next subscribe would do
// nothing.
void OZSubjectBibliographyController::unSubscribeToNotifications() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  m_subscribed = false;
}

// Opens Terms or Layout by way of the factory function passed in. Unsubscribing first keeps a
// style chosen over there from rewriting the text here. If the other dialog posts
// kLayoutTermsClicked, layoutTermsClicked calls showDialog, which finds m_runs above 0 and
// regenerates within the run already going. Nothing happens while an output is being written.
void OZSubjectBibliographyController::awayTo(void (OZSubjectBibliographyFactory::*show)()) {
  if (m_writing) return;
  pf::Ref<OZSubjectBibliographyController> keep(this);
  unSubscribeToNotifications();
  OZSubjectBibliographyFactory::distributedCenter().addObserver(
      this, OZSubjectBibliographyFactory::kLayoutTermsClicked, pf::Value(),
      [this](const pf::Notification&) { layoutTermsClicked(); });
  (OZSubjectBibliographyFactory::shared().*show)();
  // Cancelled: the window listens again to the styles chosen in it.
  if (pf::Window* w = window(); w && w->isVisible()) {
    OZSubjectBibliographyFactory::distributedCenter().removeObserver(this);
    subscribeToNotifications();
  }
}

void OZSubjectBibliographyController::onTermsButton(pf::Object*) {
  awayTo(&OZSubjectBibliographyFactory::showTerms);
}

void OZSubjectBibliographyController::onLayoutButton(pf::Object*) {
  awayTo(&OZSubjectBibliographyFactory::showSetup);
}

void OZSubjectBibliographyController::layoutTermsClicked() {
  showDialog(nullptr);
}

void OZSubjectBibliographyController::onCloseButton(pf::Object*) {
  if (m_writing) return;
  pf::Ref<OZSubjectBibliographyController> keep(this);
  // The generation is stopped before the window is hidden, so a loop below this call ends at its
  // next check. stopModal comes last and ends the run that showDialog is waiting in.
  StopRTFGeneration();
  if (pf::Window* w = window()) w->orderOut(nullptr);
  unSubscribeToNotifications();
  OZSubjectBibliographyFactory::distributedCenter().removeObserver(this);
  OZSubjectBibliographyFactory::shared().closed();
  pf::Application::shared().stopModal();
}

std::optional<bool> OZSubjectBibliographyController::windowShouldClose(pf::Window&) {
  // While an output is written the window stays; afterwards the close box closes it.
  onCloseButton(nullptr);
  // The window has been hidden by onCloseButton or is to stay, so it must not close itself as
  // well. Hidden, it remains loaded for the next showDialog.
  return false;
}

void OZSubjectBibliographyController::onHelpButton(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

void OZSubjectBibliographyController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZSubjectBibliographyController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 720, 560));
    window->setTitle(localized("Subject Bibliography"));
    pf::View* content = window->contentView();
    auto styleLabel =
        nib.make<pf::TextField>(pf::Rect(20, 524, 100, 20), localized("Output style:"));
    styleLabel->setEditable(false);
    styleLabel->setSelectable(false);
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(120, 520, 300, 26));
    // Has to stay item 0: sbSelectStyle and onStyleChanged both treat that index as "no style".
    popup->addItemWithTitle(localized("Select Another Style..."));
    popup->setTarget(&owner);
    popup->setAction(pf::Selector("onStyleChanged:"));
    auto text = nib.make<pf::TextView>(pf::Rect(0, 0, 676, 456));
    // The text is written by the generator alone, but can be selected.
    text->setEditable(false);
    text->setSelectable(true);
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 56, 680, 456));
    scroll->setDocumentView(text);
    content->addSubviews({styleLabel, popup, scroll});
    // Calls without a width take the row's 90: Terms... runs from 110 to 200 and Layout... starts
    // at 210. Shorter buttons such as Help pass their own.
    const DialogButtons row = DialogButtons(nib, owner, content).inRow(14, 28, 90);
    (void)row(20, 70, localized("Help"), "onHelpButton:");
    auto terms = row(110, localized("Terms..."), "onTermsButton:");
    auto layout = row(210, localized("Layout..."), "onLayoutButton:");
    auto save = row(330, localized("Save..."), "onSaveButton:");
    auto print = row(430, localized("Print..."), "onPrintButton:");
    auto preview = row(530, 80, localized("Preview"), "onPrintPreviewButton:");
    auto close = row(620, 80, localized("Close"), "onCloseButton:", u"\x1b");

    // The Save As panel's accessory: the kind of file.
    auto saveAs = pf::make<OZSBSaveAsController>();
    auto accessory = pf::make<pf::View>(pf::Rect(0, 0, 300, 40));
    auto kindLabel = pf::make<pf::TextField>(pf::Rect(10, 10, 80, 20), localized("Format:"));
    kindLabel->setEditable(false);
    kindLabel->setSelectable(false);
    auto kinds = pf::make<pf::PopUpButton>(pf::Rect(90, 6, 200, 26));
    kinds->addItemsWithTitles(
        {localized("Rich Text (RTF)"), localized("Text (UTF-8)"), localized("Web Page (HTML)")});
    kinds->setTarget(saveAs.get());
    kinds->setAction(pf::Selector("onFileTypeChanged:"));
    accessory->addSubviews({kindLabel, kinds});
    saveAs->fileTypes = kinds;
    saveAs->m_view = accessory;

    nib.connect([&owner, window, popup, text, terms, layout, save, print, preview, close, saveAs] {
      owner.setWindow(window);
      // As delegate the controller is asked through windowShouldClose when the close box is
      // clicked.
      window->setDelegate(&owner);
      owner.stylePopup = popup;
      owner.m_textView = text;
      owner.textView = text.get();
      owner.termsButton = terms;
      owner.layoutButton = layout;
      owner.saveButton = save;
      owner.printButton = print;
      owner.previewButton = preview;
      owner.closeButton = close;
      owner.saveAsController = saveAs;
    });
    return true;
  });
}

const pf::MethodTable& OZSubjectBibliographyController::classMethods() {
  using C = OZSubjectBibliographyController;
  // Built once, on top of the window controller's own table. The names must match the selectors
  // set in registerNibs letter for letter, colon included, or a button finds no method.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onStyleChanged:", &C::onStyleChanged)
                            .action("onTermsButton:", &C::onTermsButton)
                            .action("onLayoutButton:", &C::onLayoutButton)
                            .action("onCloseButton:", &C::onCloseButton)
                            .action("onHelpButton:", &C::onHelpButton)
                            .action("onSaveButton:", &C::onSaveButton)
                            .action("onPrintButton:", &C::onPrintButton)
                            .action("onPrintPreviewButton:", &C::onPrintPreviewButton)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZSubjectBibliographyController::methods() const {
  return classMethods();
}
