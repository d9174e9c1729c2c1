/*
 * Carries out the menu commands that belong to no window: help and web pages, browser extension
 * installs, library recovery, and plain text or letter case in the focused text view. Menu items
 * reach the handlers through the selector table at the end, and validateMenuItem decides which are
 * enabled, using the same lookups the handlers use. Text commands work on the first responder of
 * the main window. Services from elsewhere come as optional callbacks in MiscFunctionsParts and
 * are tested before use. The case commands also pass one keyboard shortcut on from item to item.
 */
#include "app/core/Window/MiscFunctionsController.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "Coreshelf/OZHelpContext.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IProgress.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/ExternalExtensionFile.h"
#include "app/core/Window/HelpTextWindow.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/MiscFunctionsParts.h"
#include "foundation/Common/CStyledString.h"
#include "pf/ApplicationLauncher.h"
#include "pf/Bundle.h"
#include "pf/HelpBook.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/Url.h"
#include "pf/Utf16.h"
#include "pf/Workspace.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

// The maker's pages, and the browser extension's pages in the browsers' stores.
constexpr const char* kQuickReferenceCardURL =
    "https://www.refloom.com/documentation/Refloom-20-Quick-Reference-Card.pdf";
constexpr const char* kGettingStartedGuideURL =
    "https://www.refloom.com/documentation/Refloom-20-Guided-Tour.pdf";
constexpr const char* kSupportURL = "https://support.refloom.com/";
constexpr const char* kStylesFinderURL = "https://www.refloom.com/downloads/styles/";
constexpr const char* kKnowledgeBaseURL = "https://support.refloom.com/knowledge-base/search";
constexpr const char* kUserForumsURL = "https://community.refloom.com/";
constexpr const char* kTrainingURL = "https://www.refloom.com/training/";
constexpr const char* kOnlineLibraryURL = "https://web.refloom.com/";
constexpr const char* kPagrionURL = "https://www.refloom.com/pagrion/";
constexpr const char* kPagrionManualInstallURL = "https://www.refloom.com/pagrion/install/";
// Also names the extension's settings file that the Chrome install command reads, and appears
// again in the store address below, so the two must change together.
constexpr const char* kChromeExtensionID = "pkgcbhaenmdbjlhjfofpehlkcnmcajop";
constexpr const char* kChromeWebStoreURL =
    "https://chromewebstore.google.com/detail/pagrion/pkgcbhaenmdbjlhjfofpehlkcnmcajop";
constexpr const char* kEdgeAddOnsURL =
    "https://microsoftedge.microsoft.com/addons/detail/pagrion/ehkcmnjopgbjbgcdlfjmeboaacplpfkb";
constexpr const char* kFirefoxAddOnsURL = "https://addons.mozilla.org/firefox/addon/pagrion/";
// An update address in this domain is the browser maker's own extension service.
constexpr const char* kBrowserMakerDomain = "google.com";

// The launcher lists the installed copies under these identifiers; validation and installation
// both use them.
constexpr const char* kChromeID = "com.google.Chrome";
constexpr const char* kEdgeID = "com.microsoft.edgemac";
constexpr const char* kFirefoxID = "org.mozilla.firefox";
// The program inside each browser's installation folder.
constexpr const char* kChromeExecutable = "chrome";
constexpr const char* kEdgeExecutable = "msedge";
constexpr const char* kFirefoxExecutable = "firefox";

pf::String Localized(const char* key) {
  return pf::String::literal(Common::LocalString(key));
}

// A page's address as the string table has it (a localization may point elsewhere).
pf::String Address(const char* url) {
  // The address itself is the key into the string table, so changing a constant also changes the
  // key its translations are found under.
  return Localized(url);
}

void OpenWithWorkspace(const char* url) {
  const std::string address = Address(url).displayUtf8();
  // Only a result of Opened ends here; any other result leads to the alert.
  if (pf::Workspace::shared().openURL(address) == pf::Workspace::OpenResult::Opened) return;
  // A page that does not open is said, with its address for another device.
  std::string informative =
      Common::LocalString("No program to show web pages was found to open %@.");
  // The placeholder is filled in by hand, and only its first occurrence. A translation without it
  // is shown as it stands, without the address.
  if (const std::size_t at = informative.find("%@"); at != std::string::npos)
    informative.replace(at, 2, address);
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(Localized("Refloom could not open the page"));
  alert->setInformativeText(pf::String::fromUtf8(informative).value_or(pf::String()));
  (void)alert->runModal();
}

void LaunchURL(const char* url) {
  // An address that cannot be converted to wide text is dropped silently; unlike
  // OpenWithWorkspace, this path shows no alert of its own.
  const auto wide = Address(url).wide();
  if (wide) GCU_LaunchURL(*wide);
}

// The proposed name of a recovered library: the suffix before the last full
// stop, or appended when the name has none.
pf::String ProposedName(const pf::String& name, const pf::String& suffix) {
  // With the suffix " copy", "Books.ozk" becomes "Books copy.ozk" and "Books" becomes "Books
  // copy". Only the last dot counts, so "a.b.ozk" becomes "a.b copy.ozk".
  const std::u16string& units = name.units();
  const std::size_t dot = units.rfind(u'.');
  if (dot == std::u16string::npos) return name + suffix;
  return pf::String(units.substr(0, dot)) + suffix + pf::String(units.substr(dot));
}

// The engine's recovery of a damaged library into a new one; the code it answered.
HVServices::HVResult RecoverLibrary(const std::string& source, const std::wstring& target,
                                    std::int64_t& recovered) {
  // Set first, so that the caller has a defined count even when a service is absent and the engine
  // is not called.
  recovered = 0;
  HVServices::IDatabaseService* service = GetDatabaseService();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  // Reported as an ordinary engine failure, so the caller needs only one error path.
  if (!service || !extension) return HVServices::kErrGeneric;
  Ovalith::CBasePtr<HVServices::IDatabaseService> holdService(service);
  // The engine gets the raw pointer; the holder stays in scope until the recovery has returned.
  Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
  return extension->RecoverRecords(source.c_str(), target.c_str(), progress.get(), &recovered);
}

// The units of a range of UTF-16 text as code points of its wide form.
struct CodePointRange {
  std::size_t start = 0;
  std::size_t length = 0;
};
CodePointRange ToCodePoints(const pf::String& text, pf::Range range) {
  const std::u16string& u = text.units();
  // Counts the positions that do not fall inside a surrogate pair, so a pair counts once. For the
  // units A, high, low, B, the range at 3 with length 1 becomes start 2, length 1. Positions past
  // the end add nothing.
  auto count = [&](std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < u.size(); ++i)
      if (!pf::splitsSurrogatePair(u, i)) ++n;
    return n;
  };
  return {count(0, range.location), count(range.location, range.end())};
}

}  // namespace

pf::TextView* FocusedTextObject() {
  pf::Application* app = pf::Application::sharedIfAny();
  // Each step may come up empty: no application, no main window, or a first responder that is no
  // text view. All of them give null, which callers take as nothing to do.
  pf::Window* main = app ? app->mainWindow() : nullptr;
  return main ? dynamic_cast<pf::TextView*>(main->firstResponder()) : nullptr;
}

MiscFunctionsController::MiscFunctionsController() = default;

MiscFunctionsController::~MiscFunctionsController() = default;

void MiscFunctionsController::doGlobalContextHelp(pf::Object*) {
  // The help context gets the first try; a true answer means there is nothing left to do.
  if (OZHelpContext::shared().onHelpContents()) return;
  // Nothing on the desktop shows web pages: the user hears so and may read it here.
  const std::string book =
      pf::Bundle::mainBundle()->infoValue("CFBundleHelpBookName").stringValue();
  // If the help book has no such page either, the command ends without a message.
  if (const auto page = pf::HelpBook::pageForAnchor(book, {})) HelpTextWindow::offer(*page);
}

void MiscFunctionsController::doGetQuickReferenceCard(pf::Object*) {
  OpenWithWorkspace(kQuickReferenceCardURL);
}

void MiscFunctionsController::doGetGettingStartedGuide(pf::Object*) {
  OpenWithWorkspace(kGettingStartedGuideURL);
}

void MiscFunctionsController::doWebSuppport(pf::Object*) {
  OpenWithWorkspace(kSupportURL);
}

void MiscFunctionsController::doWebStylesFinder(pf::Object*) {
  OpenWithWorkspace(kStylesFinderURL);
}

void MiscFunctionsController::doGoToRefloomOnlineKnowledgeBase(pf::Object*) {
  OpenWithWorkspace(kKnowledgeBaseURL);
}

void MiscFunctionsController::doGoToRefloomUserForums(pf::Object*) {
  // This page and the next three go through LaunchURL, not OpenWithWorkspace.
  LaunchURL(kUserForumsURL);
}

void MiscFunctionsController::doGoToRefloomTraining(pf::Object*) {
  LaunchURL(kTrainingURL);
}

void MiscFunctionsController::doGoToRefloomWeb(pf::Object*) {
  LaunchURL(kOnlineLibraryURL);
}

void MiscFunctionsController::doInstallRefloomClick(pf::Object*) {
  LaunchURL(kPagrionURL);
}

void MiscFunctionsController::doRefloomUpdates(pf::Object*) {
  // The update check is an optional callback; when it is unset the command does nothing.
  if (const auto& check = MiscFunctionsParts::shared().check_for_updates_sync) check();
}

std::optional<std::filesystem::path> MiscFunctionsController::getFirstBrowserAppPath(
    const std::string& bundleIdentifier) {
  auto& launcher = pf::Runtime::current().applicationLauncher();
  // Only folders qualify, because installExtension appends the program name to the result. The
  // error code form keeps an unreadable path from throwing; it just counts as no folder.
  for (const auto& copy : launcher.applicationCopies(bundleIdentifier)) {
    std::error_code ec;
    if (std::filesystem::is_directory(copy, ec)) return copy;
  }
  return std::nullopt;
}

void MiscFunctionsController::installExtension(const std::string& bundleIdentifier,
                                               const char* executable, const pf::String& address) {
  // Looked up again at the click, since the browser may have gone since the menu was validated.
  const auto browser = getFirstBrowserAppPath(bundleIdentifier);
  if (!browser) return;
  // The page is passed to this browser as its launch argument, so it opens there even if another
  // browser is the default. A failed start is only logged.
  if (!pf::Runtime::current().applicationLauncher().launch(*browser / executable,
                                                           address.displayUtf8()))
    pf::Runtime::current().log("could not start " + (*browser / executable).string());
}

void MiscFunctionsController::doInstallPagrionExtensionForChrome(pf::Object*) {
  // An extension that updates from elsewhere than the browser maker's service
  // cannot come from its store: it is installed by hand.
  const auto updateURL =
      ReadExternalUpdateURL(m_chromeExtensions / (std::string(kChromeExtensionID) + ".json"));
  // Without a recorded update address the store page is used, as it is when the address contains
  // the maker's domain. Only a recorded address without it leads to the manual install page.
  const bool byHand = updateURL && updateURL->find(kBrowserMakerDomain) == std::string::npos;
  installExtension(kChromeID, kChromeExecutable,
                   Address(byHand ? kPagrionManualInstallURL : kChromeWebStoreURL));
}

void MiscFunctionsController::doInstallPagrionExtensionForEdge(pf::Object*) {
  // The store page is used unconditionally here; no settings file is consulted as for Chrome.
  installExtension(kEdgeID, kEdgeExecutable, Address(kEdgeAddOnsURL));
}

void MiscFunctionsController::doInstallPagrionExtensionForFirefox(pf::Object*) {
  installExtension(kFirefoxID, kFirefoxExecutable, Address(kFirefoxAddOnsURL));
}

void MiscFunctionsController::doRecoverLibrary(pf::Object*) {
  // The steps are a confirmation, the damaged library, the name of the new one, the recovery and a
  // closing message. Leaving at any step before the recovery ends the command before the engine is
  // called.
  MiscFunctionsParts& parts = MiscFunctionsParts::shared();
  MiscFunctionsParts::ProgressWindow progress;
  // Without this callback the progress members stay unset, and the recovery runs without a
  // progress window. It is prepared here but begins only just before the engine call.
  if (parts.initIndeterminateWithPrompt_makeThreaded)
    progress = parts.initIndeterminateWithPrompt_makeThreaded(Localized("Recovering Records"));

  {
    auto ask = pf::make<pf::Alert>();
    ask->setAlertStyle(pf::AlertStyle::Informational);
    ask->setMessageText(Localized("IDS_RECOVERMESSAGESTR_1"));
    ask->setInformativeText(Localized("IDS_RECOVERMESSAGESTR_2"));
    ask->addButtonWithTitle(Localized("OK"));
    ask->addButtonWithTitle(Localized("Cancel"));
    // 1000 is the answer for the first button added, so OK must be added before Cancel.
    if (ask->runModal() != 1000) return;
  }

  auto open = pf::make<pf::OpenPanel>();
  open->setTitle(Localized("IDS_RECOVERMESSAGESTR_TITLE"));
  open->setAllowedFileTypes({"ozk", "'OZDB'"});
  if (open->runModal() != 1 || open->URLs().empty()) return;
  const auto sourcePath = open->URLs().front().filePath();
  if (!sourcePath) return;
  const std::filesystem::path source(*sourcePath);
  const auto name = pf::String::fromUtf8(source.filename().string());
  const auto folder = pf::String::fromUtf8(source.parent_path().string());
  // A file or folder name that is not valid UTF-8 cannot be offered in the next panel, so the
  // command stops.
  if (!name || !folder) return;

  // The panel for the new library is required, unlike the progress window: without it there is no
  // target to write to.
  if (!parts.runPickerWithTitle_forDirectory_file) {
    pf::Runtime::current().log("recover library: no new-library panel");
    return;
  }
  // Proposes the damaged library's own folder and a name with the localized suffix, so the
  // suggestion differs from the source as long as that suffix has text.
  const auto target = parts.runPickerWithTitle_forDirectory_file(
      pf::String(), *folder, ProposedName(*name, Localized("IDS_RECOVERMESSAGESTR_3")));
  if (!target) return;
  const auto targetWide = target->wide();
  if (!targetWide) return;

  // Begin and end enclose only the engine call, so none of the early returns above leaves a
  // progress window open.
  if (progress.beginProgressNoCancel) progress.beginProgressNoCancel();
  std::int64_t recovered = 0;
  // The engine takes the source as a narrow path and the target as wide text, hence the separate
  // conversion above.
  const HVServices::HVResult result = RecoverLibrary(*sourcePath, *targetWide, recovered);
  if (progress.endProgress) progress.endProgress();

  auto done = pf::make<pf::Alert>();
  done->addButtonWithTitle(Localized("OK"));
  if (result == 0) {
    done->setAlertStyle(pf::AlertStyle::Informational);
    // The translated text receives the record count first and the target second.
    done->setMessageText(
        pf::String::format(Localized("IDS_RECOVERMESSAGESTR_4"), recovered, *target));
    done->setInformativeText(Localized("IDS_RECOVERMESSAGESTR_5"));
  } else {
    // A failed recovery is no success: say so, with the engine's reason.
    done->setAlertStyle(pf::AlertStyle::Critical);
    done->setMessageText(Localized("IDS_RECOVERMESSAGESTR_FAILED"));
    const auto reason = pf::String::fromWide(HVServices::FailureMessage(result));
    // A reason that cannot be converted leaves the detail empty, while the failure message still
    // shows.
    done->setInformativeText(reason ? *reason : pf::String());
  }
  (void)done->runModal();
}

void MiscFunctionsController::doRemoveFormating(pf::Object*) {
  pf::TextView* text = FocusedTextObject();
  if (!text) return;
  // Holds the view for the rest of the function, since changing its text can run other code that
  // might let go of it.
  pf::Ref<pf::TextView> keep(text);
  pf::AttributedString::Attributes plain;
  plain[pf::FontAttributeName] = pf::Value(generalDisplayFont());
  // Underline and superscript are set to an explicit 0 rather than left out of the set.
  plain[pf::UnderlineStyleAttributeName] = pf::Value(0);
  plain[pf::SuperscriptAttributeName] = pf::Value(0);
  const pf::Range selection = text->selectedRange();
  // With only a caret there is no text to change, so the plain set applies to what is typed next.
  if (selection.length == 0) {
    text->setTypingAttributes(plain);
    return;
  }
  text->textStorage().setAttributes(plain, selection);
  text->didChangeText();
}

void MiscFunctionsController::OnChangeCase(Ovalith::TextCases mode) {
  pf::TextView* text = FocusedTextObject();
  if (!text) return;
  pf::Ref<pf::TextView> keep(text);
  const pf::Range selection = text->selectedRange();
  if (selection.length == 0) return;

  // The whole text changes, so that the rules see what precedes the selection.
  const pf::AttributedString unchanged = text->textStorage();
  CStyledString changed = styledStringFromAttributedString(&unchanged, nullptr);
  // With "new" selected in "Done. new", for example, the rules can see the full stop before it.
  Ovalith::SetCase(changed, mode);
  // Styled strings count code points, the text view UTF-16 units.
  const CodePointRange part = ToCodePoints(unchanged.string(), selection);
  // Guards the cut below in case the case change made the text shorter than the selection's start.
  if (part.start > changed.text.size()) return;
  // The positions were measured in the unchanged text, so this relies on SetCase keeping the
  // number of code points up to the end of the selection.
  const CStyledString changedPart =
      changed.Mid(static_cast<int>(part.start), static_cast<int>(part.length));
  const auto changedText = pf::String::fromWide(changedPart.text);
  if (!changedText) return;
  const pf::String selected = unchanged.string().substring(selection.location, selection.length);
  // Leaves before the view is asked, so a command without effect does not count as an edit.
  if (*changedText == selected) return;

  // Each character keeps its fonts and styles: the unchanged text's attributes
  // go back over the copy at the same positions.
  pf::AttributedString copy = unchanged;
  // The new text may have another UTF-16 length than the selection, which is why the attribute
  // runs below are fitted to the copy.
  copy.replaceCharacters(selection, *changedText);
  unchanged.enumerateAttributes(
      pf::Range{0, unchanged.length()},
      [&](const pf::AttributedString::Attributes& attributes, pf::Range range, bool&) {
        // Runs are cut to the copy's length: with 8 units in the copy, a run at 6 of length 4
        // shrinks to length 2, and a run starting at 8 is skipped.
        if (range.location >= copy.length()) return;
        range.length = std::min(range.length, copy.length() - range.location);
        copy.setAttributes(attributes, range);
      });
  // Uses the new length: a selection at 5 of length 3 whose changed text has 4 units gives 5 and
  // 4. It serves both to cut out the replacement and to select it afterwards.
  const pf::Range replaced{selection.location, changedText->length()};
  const pf::AttributedString replacement = copy.substring(replaced);

  // The view may refuse the edit; then the text stays as it was and the old selection is set
  // again.
  if (text->shouldChangeTextInRange_replacementString(selection, *changedText)) {
    text->textStorage().replaceCharacters(selection, replacement);
    text->setSelectedRange(replaced);
  } else {
    text->setSelectedRange(selection);
  }
  text->didChangeText();
}

void MiscFunctionsController::doCycleCase_nextCase(pf::MenuItem* item, const pf::String& nextCase) {
  if (!item) return;
  pf::Ref<pf::MenuItem> keep(item);
  // The current item gives up the key first, so that the two items do not share it.
  item->setKeyEquivalent(u"");
  pf::Menu* menu = item->menu();
  // The next item is sought by title in the sender's own menu; a sender outside a menu ends here.
  pf::MenuItem* next = menu ? menu->itemWithTitle(nextCase) : nullptr;
  if (!next) return;
  next->setKeyEquivalent(u"c");
  // Set together with the key, because an item that had no shortcut before need not have these
  // modifiers.
  next->setKeyEquivalentModifierMask(pf::ControlKeyMask | pf::CommandKeyMask);
}

void MiscFunctionsController::changeCase(pf::Object* sender, Ovalith::TextCases mode,
                                         const char* nextAction) {
  // The shortcut moves on even when the text did not change, for example because nothing was
  // selected.
  OnChangeCase(mode);
  const Controller::ControllerCommand* next = Controller::FindCommand(nextAction);
  // commandTitle also gave the menu items their titles, so the search works in any language. A
  // sender that is no menu item becomes null, and the shortcut stays where it is.
  doCycleCase_nextCase(dynamic_cast<pf::MenuItem*>(sender),
                       next ? Refloom::CoreWindow::commandTitle(*next) : pf::String());
}

void MiscFunctionsController::doSentenceCase(pf::Object* sender) {
  // The five case commands form a ring: sentence, lower, upper, every word, toggle and back to
  // sentence. Pressing the same shortcut repeatedly therefore steps through them, and a new case
  // command must be linked in on both sides.
  changeCase(sender, Ovalith::kCaseSentence, "doLowerCase:");
}

void MiscFunctionsController::doLowerCase(pf::Object* sender) {
  changeCase(sender, Ovalith::kCaseLower, "doUpperCase:");
}

void MiscFunctionsController::doUpperCase(pf::Object* sender) {
  changeCase(sender, Ovalith::kCaseUpper, "doEveryWordCase:");
}

void MiscFunctionsController::doEveryWordCase(pf::Object* sender) {
  changeCase(sender, Ovalith::kCaseEveryWord, "doToggleCase:");
}

void MiscFunctionsController::doToggleCase(pf::Object* sender) {
  // Closes the ring by naming the first command again.
  changeCase(sender, Ovalith::kCaseToggle, "doSentenceCase:");
}

bool MiscFunctionsController::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  if (action == "doRefloomUpdates:") {
    const auto& running = MiscFunctionsParts::shared().is_check_for_updates_running;
    // Disabled only while a check is running; an unset callback counts as not running, so the item
    // stays enabled.
    return !(running && running());
  }
  // Looks for the installed browser at each validation, with the same lookup the install command
  // uses, so the item follows browsers being added or removed.
  if (action == "doInstallPagrionExtensionForChrome:")
    return getFirstBrowserAppPath(kChromeID).has_value();
  if (action == "doInstallPagrionExtensionForEdge:")
    return getFirstBrowserAppPath(kEdgeID).has_value();
  if (action == "doInstallPagrionExtensionForFirefox:")
    return getFirstBrowserAppPath(kFirefoxID).has_value();
  // A caret is enough here, since the command can then set the typing attributes.
  if (action == "doRemoveFormating:") return FocusedTextObject() != nullptr;
  if (action == "doSentenceCase:" || action == "doLowerCase:" || action == "doUpperCase:" ||
      action == "doEveryWordCase:" || action == "doToggleCase:") {
    pf::TextView* text = FocusedTextObject();
    // The case commands need selected text, because OnChangeCase returns without it.
    return text && text->selectedRange().length > 0;
  }
  // Every other action stays enabled, whatever has the focus.
  return true;
}

const pf::MethodTable& MiscFunctionsController::methods() const {
  // Handlers are found by the exact selector text, so a spelling such as doRemoveFormating must
  // stay the same here and in validateMenuItem. The next-command names in the case handlers must
  // likewise match the command table, or the shortcut finds no next item. The table is built once
  // and shared.
  static const auto table =
      pf::MethodTable::of<MiscFunctionsController>(pf::Object::classMethods())
          .action("doGlobalContextHelp:", &MiscFunctionsController::doGlobalContextHelp)
          .action("doGetQuickReferenceCard:", &MiscFunctionsController::doGetQuickReferenceCard)
          .action("doGetGettingStartedGuide:", &MiscFunctionsController::doGetGettingStartedGuide)
          .action("doWebSuppport:", &MiscFunctionsController::doWebSuppport)
          .action("doWebStylesFinder:", &MiscFunctionsController::doWebStylesFinder)
          .action("doGoToRefloomOnlineKnowledgeBase:",
                  &MiscFunctionsController::doGoToRefloomOnlineKnowledgeBase)
          .action("doGoToRefloomUserForums:", &MiscFunctionsController::doGoToRefloomUserForums)
          .action("doGoToRefloomTraining:", &MiscFunctionsController::doGoToRefloomTraining)
          .action("doGoToRefloomWeb:", &MiscFunctionsController::doGoToRefloomWeb)
          .action("doInstallRefloomClick:", &MiscFunctionsController::doInstallRefloomClick)
          .action("doRefloomUpdates:", &MiscFunctionsController::doRefloomUpdates)
          .action("doInstallPagrionExtensionForChrome:",
                  &MiscFunctionsController::doInstallPagrionExtensionForChrome)
          .action("doInstallPagrionExtensionForEdge:",
                  &MiscFunctionsController::doInstallPagrionExtensionForEdge)
          .action("doInstallPagrionExtensionForFirefox:",
                  &MiscFunctionsController::doInstallPagrionExtensionForFirefox)
          .action("doRecoverLibrary:", &MiscFunctionsController::doRecoverLibrary)
          .action("doRemoveFormating:", &MiscFunctionsController::doRemoveFormating)
          .action("doSentenceCase:", &MiscFunctionsController::doSentenceCase)
          .action("doLowerCase:", &MiscFunctionsController::doLowerCase)
          .action("doUpperCase:", &MiscFunctionsController::doUpperCase)
          .action("doEveryWordCase:", &MiscFunctionsController::doEveryWordCase)
          .action("doToggleCase:", &MiscFunctionsController::doToggleCase)
          .method("validateMenuItem:", &MiscFunctionsController::validateMenuItem);
  return table;
}
