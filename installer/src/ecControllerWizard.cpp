// The wizard: its sequences, the transitions between their rows, the controls' actions and
// the rows' entry and leave actions, and the window's modal run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "Coreshelf/OZHelpContext.h"
#include "installer/src/ecController.h"
#include "pf/Bundle.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/Image.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

namespace fs = std::filesystem;

namespace {

// The text is its own key in the main bundle's translations, and without a main bundle it is used
// as it stands. Text that cannot be converted gives an empty string.
pf::String wizardText(const std::string& utf8) {
  pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle();
  const std::string localized = main ? main->localizedString(utf8) : utf8;
  return pf::String::fromUtf8(localized).value_or(pf::String());
}

std::string wizardUtf8(const pf::String& s) {
  return s.utf8().value_or("");
}

// A button of the window by its title: shown and enabled.
pf::Button* wizardButtonTitled(pf::View* root, const std::string& title) {
  // The first match in the visit's order wins, because the visit goes on but found is no longer
  // replaced. Hidden and disabled buttons are skipped, so a scripted step presses just what a user
  // could press.
  pf::Button* found = nullptr;
  if (!root) return nullptr;
  root->visit([&](pf::View& v) {
    auto* b = dynamic_cast<pf::Button*>(&v);
    if (!found && b && wizardUtf8(b->title()) == title && b->isEnabled() &&
        !b->isHiddenOrHasHiddenAncestor())
      found = b;
  });
  return found;
}

}  // namespace

// Without a main bundle the folders stay empty.
ecController::Folders ecController::programFolders() {
  Folders folders;
  if (pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle()) {
    folders.appResourceDir = main->resourcePath();
    folders.execPath = main->executablePath();
    folders.custResourceDir = main->resourcePath() / "Customizer.bundle" / "Resources";
  }
  return folders;
}

// The rules are read from m_custResourceDir, so that member has to stay declared before m_rules:
// members are initialized in the order of their declaration, whatever this list says.
ecController::ecController(PlatformOps& ops, Folders folders)
    : pf::WindowController(std::string("Customizer")),
      m_ops(ops),
      m_custResourceDir(std::move(folders.custResourceDir)),
      m_appResourceDir(std::move(folders.appResourceDir)),
      m_execPath(std::move(folders.execPath)),
      m_logFile(ops.userStateFolder() / "refloom" / "Refloom 20 Stub Install.log"),
      m_custPrefs(ops.userConfigFolder() / "refloom" /
                  "com.PellhamDunmere.RefloomCustomizer.plist"),
      m_rules(std::make_unique<ecRules>(ecRules::fileIn(m_custResourceDir))) {}

// The observer is removed so that no notification reaches a destroyed controller. The
// administrator rights are dropped here too, for a run that ended without one of the exit actions.
ecController::~ecController() {
  if (m_tableObserver)
    pf::NotificationCenter::defaultCenter().removeObserver(m_tableObserver.get());
  dethenticate();
}

// The tree is built at first use and then kept, so check marks survive changes of page. The
// outline view and the searches work with plain pointers into it, which hold as long as m_root is
// not replaced.
ecItem& ecController::rootItem() {
  if (!m_root) m_root = ecItem::rootItem(*m_rules);
  return *m_root;
}

// Gives -1 when there is no tab view.
long ecController::shownPage() const {
  return ecTabView ? ecTabView->indexOfSelectedTabViewItem() : -1;
}

// --- opening

void ecController::windowDidLoad() {
  pf::WindowController::windowDidLoad();
}

// The guard lets the set-up happen once; a second call would clear the texts and put the wizard
// back to its first row.
void ecController::awakeFromNib() {
  if (m_awake) return;
  m_awake = true;
  if (outlineText) outlineText->setString(pf::String());
  if (titleText) titleText->setStringValue(pf::String());
  for (pf::Button* b : {acChange.get(), acMinusBtn.get(), acResetBtn.get()})
    if (b) b->setEnabled(false);
  readBreadcrumbs();
  if (pf::Window* w = window()) {
    w->center();
    w->makeKeyAndOrderFront(nullptr);
  }
  startState(0);
}

// A file that cannot be opened is no error: there are simply no saved data. Content that is not a
// dictionary is logged and ignored, while a good one is merged key by key, replacing values of the
// same key.
void ecController::readBreadcrumbs() {
  std::ifstream in(m_custPrefs, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  const std::optional<pf::Value> saved = pf::PlistCodec::decode(text, &why);
  if (!saved || !saved->isDictionary()) {
    logMessage("The saved customizer data cannot be read: " +
               (why.empty() ? "not a dictionary" : why));
    return;
  }
  for (const auto& [key, value] : saved->dictionaryValue())
    m_customizerCrumbs[key] = value;
}

std::int32_t ecController::showCustomizerFromMenu(std::int32_t mode) {
  // Set before the window is loaded, because startState, which awakeFromNib calls, picks its list
  // by the mode.
  m_mode = mode;
  if (!isWindowLoaded()) {
    if (!pf::NibRegistry::shared().load("Customizer", *this)) {
      std::fputs("Load of Customizer NIB failed\n", stderr);
      return kResultNoWindow;
    }
  }
  if (ecOutlineView) {
    ecOutlineView->setOutlineDataSource(this);
    ecOutlineView->setDelegate(this);
    ecOutlineView->reloadItems();
  }
  // These three modes replace the sequence begun in awakeFromNib. Other modes go on with that one.
  if (mode == kModeCustomize)
    startCustomState();
  else if (mode == kModeAddinOnly)
    startOZWebInstallState();
  else if (mode == kModePatch)
    startPatchState();
  runWizardLoop();
  if (pf::Window* w = window()) w->orderOut(nullptr);
  return mResultCode;
}

// Alternates between a turn of the modal session and waiting for one input, until the window is
// hidden or the session is stopped. A window that is already closed, as when a sequence ends while
// it starts, is not run.
void ecController::runWizardLoop() {
  pf::Window* w = window();
  if (!w || !w->isVisible()) return;
  pf::Application& app = pf::Application::shared();
  pf::RunLoop& loop = pf::Runtime::current().mainRunLoop();
  const pf::ModalSession session = app.beginModalSessionForWindow(*w);
  for (;;) {
    const long answer = app.runModalSession(session);
    if (!w->isVisible() || answer != pf::ModalResponseContinue) break;
    // One input: the user's, on a display. When nothing can ever arrive (no display), the
    // next step of the script stands for it.
    if (loop.runOnce(pf::RunLoop::ModalPanel, pf::RunLoop::Forever, true) ==
        pf::RunResult::Finished) {
      // The wait itself may have handled something that closed the window, and then no further
      // step is taken.
      if (!w->isVisible()) break;
      if (!performHeadlessStep()) {
        logMessage("Refloom 20 Installer: nothing more to do on the page \"" +
                   wizardUtf8(titleText ? titleText->stringValue() : pf::String()) + "\"");
        // Without this the loop would go round for ever, since no input can come and no step is
        // left.
        cancel(nullptr);
        break;
      }
    }
  }
  // Each way out of the loop leads here, so the session that was begun is also ended.
  app.endModalSession(session);
}

// Does one step in the user's place: the next one from m_steps or, without one, a press of Next.
// False means that nothing could be done, and runWizardLoop then cancels the wizard.
bool ecController::performHeadlessStep() {
  const std::int32_t stateBefore = m_state;
  const long pageBefore = shownPage();
  std::optional<std::string> step = m_steps ? m_steps() : std::nullopt;
  pf::View* content = window() ? window()->contentView() : nullptr;
  if (!step) {
    // The page's default: Next (also as "Done", "Exit", "Yes" or "Retry").
    if (!nextBtn || !nextBtn->isEnabled() || nextBtn->isHiddenOrHasHiddenAncestor()) return false;
    // Counts presses that changed neither row nor page. Three such presses are made; the fourth
    // attempt gives up instead of pressing for ever.
    if (++m_idleSteps > 3) return false;
    logMessage("Refloom 20 Installer: pressed " + wizardUtf8(nextBtn->title()));
    nextBtn->performClick(nullptr);
    if (m_state != stateBefore || shownPage() != pageBefore) m_idleSteps = 0;
    return true;
  }
  m_idleSteps = 0;
  logMessage("Refloom 20 Installer: step " + *step);
  for (const char* verb : {"check ", "uncheck "}) {
    // The word must stand at the very start, so "uncheck Fonts" is not taken for "check " although
    // it contains it. The rest of the step, "Fonts", is the component's name.
    if (step->rfind(verb, 0) != 0) continue;
    const std::string name = step->substr(std::string(verb).size());
    // Goes depth first and returns the first component of that name, even if another one bears it
    // too.
    std::function<ecItem*(ecItem&)> find = [&](ecItem& node) -> ecItem* {
      for (const auto& child : node.children()) {
        if (child->getItemName() == name) return child.get();
        if (ecItem* deeper = find(*child)) return deeper;
      }
      return nullptr;
    };
    ecItem* item = find(rootItem());
    if (!item || !ecOutlineView) {
      logMessage("Refloom 20 Installer: no component \"" + name + "\"");
      return false;
    }
    // Goes the same way as a click, so parts follow their component, and a component that is not
    // available stays unchanged although the step counts as done.
    outlineView_setObjectValue_forTableColumn_byItem(
        *ecOutlineView, pf::Value(std::string(verb) == "check " ? 1 : 0), nullptr, item);
    return true;
  }
  // The number after the four characters of "row " is the row's index, counted from 0: "row 2"
  // selects the third row.
  if (step->rfind("row ", 0) == 0 && acTbl) {
    acTbl->selectRowIndexes_byExtendingSelection({std::atol(step->c_str() + 4)}, false);
    updateAltPNWSControls();
    return true;
  }
  // Other steps are taken as a button's title, compared exactly as shown on the page.
  if (pf::Button* b = wizardButtonTitled(content, *step)) {
    b->performClick(nullptr);
    return true;
  }
  logMessage("Refloom 20 Installer: no button \"" + *step + "\" on this page");
  return false;
}

// --- sequences

void ecController::startState(std::int32_t sequence) {
  // A sequence that ended before leaves this set, and nextState would then return at once.
  gDoneState = false;
  if (helpBtn) helpBtn->setHidden(false);
  switch (sequence) {
    case 1:
      gSecretIdentity = "Customizer_Customizer";
      gListPtr = &gCustomList;
      gNavListPtr = &gCustomNavList;
      break;
    case 3:
      gSecretIdentity = "Customizer_Patcher";
      gListPtr = &gPatchList;
      gNavListPtr = &gPatchNavList;
      break;
    case 4:
      gSecretIdentity = "Customizer_OZWeb_Install";
      gListPtr = &gOZWebInstList;
      gNavListPtr = &gOZWebNavList;
      break;
    default:
      gSecretIdentity.clear();
      if (helpBtn) helpBtn->setHidden(true);
      gListPtr = m_mode == kModeAutomatic ? &gAutoList : &gEasyList;
      gNavListPtr = m_mode == kModeAutomatic ? &gAutoNavList : &gEasyNavList;
      break;
  }
  // Stands before the first row, so nextState runs no leave actions and enters row 0.
  m_state = -1;
  nextState();
}

void ecController::startCustomState() {
  logBanner("Custom Install from menu");
  startState(1);
}

void ecController::startPatchState() {
  logBanner("Patcher Started");
  startState(3);
}

void ecController::startOZWebInstallState() {
  logBanner("Install Refloom Penwise");
  startState(4);
}

// Sets the buttons to their ordinary look, which also clears titles such as "Yes" and "No".
// Callers run it before enterRow, so that an entry action can still change the buttons for its
// row.
void ecController::setButtonsForRow() {
  if (backBtn) {
    backBtn->setEnabled(m_state != 0);
    backBtn->setTitle(wizardText("Back"));
  }
  if (nextBtn) {
    nextBtn->setEnabled(true);
    nextBtn->setTitle(wizardText("Next"));
  }
}

// A row with a negative page leaves the page shown so far in place.
void ecController::selectPageOfRow() {
  if (!gListPtr || m_state < 0 || m_state >= static_cast<std::int32_t>(gListPtr->size())) return;
  const std::int32_t page = (*gListPtr)[static_cast<std::size_t>(m_state)].page;
  if (page >= 0 && ecTabView) {
    ecTabView->selectTabViewItemAtIndex(static_cast<std::size_t>(page));
    ecTabView->setNeedsDisplay(true);
  }
}

// Runs the row's one or two entry actions. Such an action may itself move the wizard on, so
// m_state can differ when this returns. A row without a page runs none.
void ecController::enterRow() {
  if (!gListPtr || m_state < 0 || m_state >= static_cast<std::int32_t>(gListPtr->size())) return;
  // Stays bound to the row being entered, so enter2 is still this row's action when enter1 has
  // moved m_state.
  const StateRow& row = (*gListPtr)[static_cast<std::size_t>(m_state)];
  if (row.page < 0) return;
  if (row.enter1) {
    const std::string first(row.enter1);
    (void)runSelector(&first);
  }
  if (row.enter2) {
    const std::string second(row.enter2);
    (void)runSelector(&second);
  }
}

// The ordinary way forward: the current row's leave actions first, then the next row with its
// texts, buttons, page and entry actions. At the end of the list it stays on the last row.
void ecController::nextState() {
  if (gDoneState || !gListPtr) return;
  if (m_state >= 0) {
    const StateRow& row = (*gListPtr)[static_cast<std::size_t>(m_state)];
    const std::int32_t before = m_state;
    for (const char* leave : {row.leave1, row.leave2}) {
      if (!leave) continue;
      const std::string name(leave);
      // A leave action holds the wizard on its row by returning an object. doOZWUninstall does so
      // when the user answers "No".
      if (runSelector(&name)) return;
    }
    // A leave action may have moved the wizard with skipToState, which does not touch these two
    // texts.
    updateOutlineText();
    updateTitleText();
    // A leave action that moved to another row has entered it already.
    if (m_state != before) return;
  }
  if (m_state + 1 >= static_cast<std::int32_t>(gListPtr->size())) return;
  // The entry actions run last because they may move the wizard again; set after them, the texts
  // and buttons here would overwrite those of the later row.
  ++m_state;
  updateOutlineText();
  updateTitleText();
  setButtonsForRow();
  selectPageOfRow();
  enterRow();
}

// Goes back with the row's leave actions, whose results cannot hold it. The end is tested after
// them, since a leave action may be the one that ends the wizard.
void ecController::prevState() {
  if (gListPtr && m_state >= 0) {
    const StateRow& row = (*gListPtr)[static_cast<std::size_t>(m_state)];
    for (const char* leave : {row.leave1, row.leave2})
      if (leave) {
        const std::string name(leave);
        (void)runSelector(&name);
      }
  }
  if (gDoneState) return;
  skipToPrevState();
}

// Moves one row on without running the leave actions and without asking whether the wizard is
// done. Rows' actions use it to move on from inside a row.
void ecController::skipToNextState() {
  if (!gListPtr || m_state + 1 >= static_cast<std::int32_t>(gListPtr->size())) return;
  ++m_state;
  updateOutlineText();
  updateTitleText();
  setButtonsForRow();
  selectPageOfRow();
  enterRow();
}

// Goes back without leave actions, and on the first row does nothing.
void ecController::skipToPrevState() {
  if (!gListPtr || m_state <= 0) return;
  const std::int32_t old = m_state;
  // From row 3 with an updating row 2 the wizard lands on row 1. One such row is passed over, not
  // several in a run.
  --m_state;
  // An updating row is not gone back to: its work has been done.
  if (old != 1 && m_state > 0 &&
      (*gListPtr)[static_cast<std::size_t>(m_state)].page == Page::kUpdating)
    --m_state;
  updateOutlineText();
  updateTitleText();
  setButtonsForRow();
  selectPageOfRow();
  enterRow();
}

// Jumps to the first row of that name and enters it, without the leave actions of the row it comes
// from. The title and the outline text are not updated here; nextState does that after its leave
// actions.
void ecController::skipToState(const std::string& name) {
  if (!gListPtr) return;
  for (std::size_t i = 0; i < gListPtr->size(); ++i) {
    const char* rowName = (*gListPtr)[i].name;
    if (!rowName || name != rowName) continue;
    m_state = static_cast<std::int32_t>(i);
    setButtonsForRow();
    selectPageOfRow();
    enterRow();
    return;
  }
  // A name the list lacks leaves the wizard where it is.
  logMessage("Refloom 20 Installer: no step \"" + name + "\" in this sequence");
}

// Moves by n rows, back when n is negative. A target outside the list beeps and moves nothing: in
// a list of 5 rows, 1 more from row 4 would be 5, which is refused.
void ecController::skipToRelativeState(std::int32_t n) {
  if (!gListPtr || m_state + n >= static_cast<std::int32_t>(gListPtr->size()) || m_state + n < 0) {
    pf::Application::shared().beep();
    return;
  }
  m_state += n;
  setButtonsForRow();
  selectPageOfRow();
  enterRow();
}

// nextState in the form that rows' actions need. The texts are updated once more because an entry
// action may have jumped with skipToState. The null result does not hold a row back.
pf::Ref<pf::Object> ecController::doNextState() {
  nextState();
  updateOutlineText();
  updateTitleText();
  return nullptr;
}

// The row tables name their actions as text, and this turns a name into a call through methods().
// A new row action therefore needs an entry there as well.
pf::Ref<pf::Object> ecController::runSelector(const std::string* name) {
  if (!name) return nullptr;
  return pf::invoke<pf::Ref<pf::Object>>(*this, pf::Selector(*name));
}

void ecController::updateTitleText() {
  if (!titleText || !gListPtr) return;
  std::int32_t page = -1;
  if (m_state >= 0 && m_state < static_cast<std::int32_t>(gListPtr->size()))
    page = (*gListPtr)[static_cast<std::size_t>(m_state)].page;
  titleText->setStringValue(pf::String::fromUtf8(PageTitle(page)).value_or(pf::String()));
}

// Builds the list of steps beside the pages anew: steps up to the current one get a coloured
// bullet, the current one is bold, and later ones are grey. Several pages may belong to one step.
void ecController::updateOutlineText() {
  if (!outlineText || !gNavListPtr || !gListPtr) return;
  std::int32_t page = -1;
  if (m_state >= 0 && m_state < static_cast<std::int32_t>(gListPtr->size()))
    page = (*gListPtr)[static_cast<std::size_t>(m_state)].page;
  // Stays at the first step on row 0 and also when no step lists the page.
  std::size_t current = 0;
  if (m_state > 0)
    for (std::size_t i = 0; i < gNavListPtr->size(); ++i) {
      const NavRow& nav = (*gNavListPtr)[i];
      // The test of page keeps a row without a page from matching a step whose unused entry holds
      // -1.
      if (page >= 0 && (nav.pages[0] == page || nav.pages[1] == page || nav.pages[2] == page)) {
        current = i;
        break;
      }
    }
  const bool dark = pf::Application::shared().effectiveAppearance() == pf::Appearance::Dark;
  const double size = pf::Font::systemFontSize();
  pf::AttributedString text;
  for (std::size_t i = 0; i < gNavListPtr->size(); ++i) {
    const pf::String line =
        pf::String(u"\u2022  ") + wizardText((*gNavListPtr)[i].label) + pf::String(u"\n");
    pf::AttributedString::Attributes attributes;
    attributes[pf::FontAttributeName] = pf::Value(pf::Ref<pf::Object>(
        i == current ? pf::Font::boldSystemFontOfSize(size) : pf::Font::systemFontOfSize(size)));
    if (i > current)
      attributes[pf::ForegroundColorAttributeName] =
          pf::Value(pf::Ref<pf::Object>(pf::Color::rgb(0.2, 0.2, 0.2, 0.8)));
    else if (dark)
      attributes[pf::ForegroundColorAttributeName] =
          pf::Value(pf::Ref<pf::Object>(pf::Color::white(0.8)));
    // Taken before the line is added, so it marks where this line's bullet stands in the whole
    // text.
    const std::size_t start = text.length();
    text.append(pf::AttributedString(line, attributes));
    if (i <= current) {
      pf::AttributedString::Attributes bullet;
      bullet[pf::ForegroundColorAttributeName] =
          pf::Value(pf::Ref<pf::Object>(pf::Color::rgb(0, 0.5, 0.71, 1.0)));
      bullet[pf::FontAttributeName] =
          pf::Value(pf::Ref<pf::Object>(pf::Font::boldSystemFontOfSize(size)));
      // Covers one character, the bullet, and replaces the font and colour given to the line just
      // for it.
      text.addAttributes(bullet, pf::Range{start, 1});
    }
  }
  outlineText->textStorage().setAttributedString(text);
  outlineText->setNeedsDisplay(true);
}

// --- controls

void ecController::next(pf::Object*) {
  wordQuitHandler();
  if (shownPage() == Page::kWordRunning) return;
  nextState();
}

// Goes back without the leave actions, which prevState would run.
void ecController::back(pf::Object*) {
  skipToPrevState();
}

// Also called when a scripted run has nothing left to do. Closing the window is what ends
// runWizardLoop.
void ecController::cancel(pf::Object*) {
  logMessage("Refloom 20 Installer: User Cancelled");
  m_cancelled = true;
  dethenticate();
  close();
}

void ecController::doUninstall(pf::Object*) {
  const std::int32_t answer = askUserTitle_msg_defBtn_altBtn_othBtn(
      "Refloom 20 Installer",
      "Uninstall will remove all external Refloom components from your computer.  Are you sure "
      "you want to do this?",
      std::string("No"), std::string("Yes"), std::nullopt);
  // 0 is the answer of the second button, "Yes". "No" is the default button, so confirming without
  // reading removes nothing.
  if (answer != 0) return;
  // Set before the jump, because the entry actions of "Go" run inside skipToState and must find it
  // set.
  m_bUninstall = true;
  if (uninstallBtn) uninstallBtn->setEnabled(false);
  skipToState("Go");
}

void ecController::doChoose(pf::Object*) {
  (void)askUserForWord();
}

void ecController::doGoCustom(pf::Object*) {
  skipToState("altPNWS");
}

void ecController::cusHelp(pf::Object*) {
  // The help of the sequence's topic (secretIdentity), as F1 opens it.
  (void)OZHelpContext::shared().onHelpbutton();
}

// --- rows' actions

pf::Ref<pf::Object> ecController::installAppLogo() {
  installPicture("/Customizer.png");
  return nullptr;
}

void ecController::installPicture(const std::string& name) {
  if (!ecImage) return;
  // The name is joined as text and so brings its own slash. With the path operator a name that
  // begins with a slash would replace the folder.
  const fs::path file = fs::path(m_custResourceDir.string() + name);
  pf::Ref<pf::Image> image = pf::Image::byReferencingFile(file.string());
  // A picture that is absent or damaged leaves the image as it was.
  if (!image || !image->isValid()) return;
  ecImage->setImage(image);
  ecImage->setNeedsDisplay(true);
}

// The work that follows runs in the same call and keeps the main loop waiting, so the indicator is
// told to animate on a thread of its own. Without an indicator nothing happens.
void ecController::showBusy(pf::ProgressIndicator* indicator) {
  if (!indicator) return;
  indicator->setUsesThreadedAnimation(true);
  indicator->startAnimation(nullptr);
  if (pf::Window* w = window())
    if (w->contentView()) w->contentView()->setNeedsDisplay(true);
}

// Looks for what is installed and then moves on by itself. Back and Next are off during the
// search, and the row entered by doNextState switches them on again.
pf::Ref<pf::Object> ecController::startToFind() {
  m_bPNWS_path_added = false;
  if (backBtn) backBtn->setEnabled(false);
  if (nextBtn) nextBtn->setEnabled(false);
  showBusy(custProgress.get());
  constructWordAndStartupPaths();
  installCheck();
  if (custProgress) custProgress->stopAnimation(nullptr);
  return doNextState();
}

// Cancel is off too, so the window cannot be closed with it in the middle of the installation. It
// comes back here, while Back and Next are left to the installation and the row that follows. The
// installation's result is not used.
pf::Ref<pf::Object> ecController::startToInitialInstall() {
  for (pf::Button* b : {backBtn.get(), nextBtn.get(), cancelBtn.get()})
    if (b) b->setEnabled(false);
  showBusy(progress.get());
  (void)initialInstall();
  if (progress) progress->stopAnimation(nullptr);
  if (cancelBtn) cancelBtn->setEnabled(true);
  return nullptr;
}

// Works as startToInitialInstall does, with makeChange as the work.
pf::Ref<pf::Object> ecController::startToMakeChange() {
  for (pf::Button* b : {backBtn.get(), nextBtn.get(), cancelBtn.get()})
    if (b) b->setEnabled(false);
  showBusy(progress.get());
  (void)makeChange();
  if (progress) progress->stopAnimation(nullptr);
  if (cancelBtn) cancelBtn->setEnabled(true);
  return nullptr;
}

// Decides which row comes next: "GotWord" when Word was found, otherwise the following row.
pf::Ref<pf::Object> ecController::doCheckForWord() {
  logInstall_mode("Searching for Microsoft Word", kModeCheck);
  showBusy(progress.get());
  if (checkWordExists()) {
    logMessage("Check For Word: exists in /Applications");
    skipToState("GotWord");
  } else {
    logMessage("Check For Word: does not exist in /Applications");
    skipToNextState();
  }
  return nullptr;
}

// Removal is looked at first. With neither choice set the result is null, and a caller such as
// nextState simply goes on to the next row.
pf::Ref<pf::Object> ecController::doStartOZWeb() {
  if (matOZWInstall[1] && matOZWInstall[1]->state() == pf::OnState) return doOZWUninstall();
  if (matOZWInstall[0] && matOZWInstall[0]->state() == pf::OnState) skipToState("Custom");
  return nullptr;
}

pf::Ref<pf::Object> ecController::doOZWUninstall() {
  const std::int32_t answer = askUserTitle_msg_defBtn_altBtn_othBtn(
      "Refloom 20 Installer",
      "Uninstall will remove Refloom Penwise from your computer.  Are you sure you want to do "
      "this?",
      std::string("No"), std::string("Yes"), std::nullopt);
  // An object and not null: to nextState this means that the row is not to be left. Any object
  // would do, so the controller returns itself.
  if (answer != 0) return pf::Ref<pf::Object>(this);
  m_bUninstall = true;
  if (uninstallBtn) uninstallBtn->setEnabled(false);
  skipToState("doOZWUninstall");
  return nullptr;
}

// The only one of the three exit actions that sets the result to installed. gDoneState makes later
// calls of nextState return at once, and closing the window ends the modal run.
pf::Ref<pf::Object> ecController::doExit() {
  gDoneState = true;
  logMessage("Refloom 20 Installer: Exited Normally");
  dethenticate();
  mResultCode = kResultInstalled;
  close();
  return nullptr;
}

// Ends the wizard like doExit but leaves mResultCode at its present value.
pf::Ref<pf::Object> ecController::doCustExit() {
  gDoneState = true;
  dethenticate();
  close();
  return nullptr;
}

pf::Ref<pf::Object> ecController::doUninstallExit() {
  gDoneState = true;
  dethenticate();
  close();
  // The program ends once the window's run has ended.
  m_terminated = true;
  return nullptr;
}

// Connects names with methods for the buttons' selectors and the row tables. Names with a colon
// are actions that receive their sender; those without take no argument and are registered for
// runSelector, which uses what they return.
const pf::MethodTable& ecController::methods() const {
  using C = ecController;
  // Built once, at the first call, on top of the window controller's own table, and shared by
  // later calls.
  static const auto table = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                                .action("next:", &C::next)
                                .action("back:", &C::back)
                                .action("cancel:", &C::cancel)
                                .action("doUninstall:", &C::doUninstall)
                                .action("doChoose:", &C::doChoose)
                                .action("doGoCustom:", &C::doGoCustom)
                                .action("cusHelp:", &C::cusHelp)
                                .action("doPatchNo:", &C::doPatchNo)
                                .action("doACplus:", &C::doACplus)
                                .action("doACminus:", &C::doACminus)
                                .action("doACchange:", &C::doACchange)
                                .action("doACReset:", &C::doACReset)
                                .action("skipToAltPNWS:", &C::skipToAltPNWS)
                                .action("componentChecked:", &C::componentChecked)
                                .action("chooseOZWRow:", &C::chooseOZWRow)
                                .method("secretIdentity", &C::secretIdentity)
                                .method("installAppLogo", &C::installAppLogo)
                                .method("startToFind", &C::startToFind)
                                .method("startToInitialInstall", &C::startToInitialInstall)
                                .method("startToMakeChange", &C::startToMakeChange)
                                .method("doCheckForWord", &C::doCheckForWord)
                                .method("doStartOZWeb", &C::doStartOZWeb)
                                .method("doOZWUninstall", &C::doOZWUninstall)
                                .method("doExit", &C::doExit)
                                .method("doCustExit", &C::doCustExit)
                                .method("doUninstallExit", &C::doUninstallExit)
                                .method("disableBack", &C::disableBack)
                                .method("disableBackOnly", &C::disableBackOnly)
                                .method("setDone", &C::setDone)
                                .method("setExit", &C::setExit)
                                .method("setCont", &C::setCont)
                                .method("setNext", &C::setNext)
                                .method("enableButtons", &C::enableButtons)
                                .method("disableButtons", &C::disableButtons)
                                .method("adjustServSpot", &C::adjustServSpot)
                                .method("patchFindUI", &C::patchFindUI)
                                .method("findTheReflooms", &C::findTheReflooms)
                                .method("patchProgressUI", &C::patchProgressUI)
                                .method("doPatchYes", &C::doPatchYes)
                                .method("doFoundMSWord", &C::doFoundMSWord)
                                .method("doAltPNWS", &C::doAltPNWS)
                                .method("doNextState", &C::doNextState);
  return table;
}
