/*
 * Holds the wizard's sequences as constant tables, with the outline that goes with each and the
 * titles of the pages. A sequence is read from top to bottom: a row names the page to show and the
 * controller methods to run on entering and leaving it, and a row with page -1 ends a branch. Rows
 * after such an end are reached by name. The tables are private to this unit and are handed out as
 * spans, so the wizard's code walks them without knowing their lengths beforehand.
 */
#include "installer/src/StateLists.h"

#include <array>
#include <utility>

#include "pf/Bundle.h"

namespace {

// Method names are plain strings, so the compiler does not notice a misspelled one. They have to
// match the controller's methods exactly.
constexpr const char* kLogo = "installAppLogo";

// The updating page has two rows so that the word processor check and the install are separate
// steps on the same page. The second has the name "GotWord", so a skip can go straight to the
// install.
constexpr StateRow kEasy[] = {
    {Page::kSearching, nullptr, kLogo, "startToFind", nullptr, nullptr},
    {Page::kWelcome, nullptr, kLogo, "disableBackOnly", nullptr, nullptr},
    {Page::kReadMe, nullptr, kLogo, nullptr, nullptr, nullptr},
    {Page::kComponents, nullptr, kLogo, nullptr, nullptr, nullptr},
    {Page::kUpdating, nullptr, kLogo, "doCheckForWord", nullptr, nullptr},
    {Page::kUpdating, "GotWord", kLogo, "startToInitialInstall", nullptr, nullptr},
    {Page::kInstallSummary, nullptr, kLogo, "setDone", "doExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// The searching page belongs to no line of this outline.
constexpr NavRow kEasyNav[] = {
    {"Welcome", {Page::kWelcome, -1, -1}},          {"Read Me", {Page::kReadMe, -1, -1}},
    {"Customization", {Page::kComponents, -1, -1}}, {"Updating System", {Page::kUpdating, -1, -1}},
    {"Summary", {Page::kInstallSummary, -1, -1}},
};

// Unlike the initial install above, this has no search, no component page and no word processor
// check; entering the updating page starts the install directly.
constexpr StateRow kAuto[] = {
    {Page::kWelcome, nullptr, kLogo, nullptr, nullptr, nullptr},
    {Page::kReadMe, nullptr, kLogo, nullptr, nullptr, nullptr},
    {Page::kUpdating, nullptr, kLogo, "startToInitialInstall", nullptr, nullptr},
    {Page::kInstallSummary, nullptr, kLogo, "setDone", "doExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};
constexpr NavRow kAutoNav[] = {
    {"Welcome", {Page::kWelcome, -1, -1}},
    {"Read Me", {Page::kReadMe, -1, -1}},
    {"Updating System", {Page::kUpdating, -1, -1}},
    {"Summary", {Page::kInstallSummary, -1, -1}},
};

// The word processor's startup folders (page 25) follow the component outline: the page
// the alternative-folder actions lead to ("altPNWS").
constexpr StateRow kCustom[] = {
    {Page::kSearching, nullptr, kLogo, "startToFind", nullptr, nullptr},
    {Page::kComponents, nullptr, kLogo, "disableBack", nullptr, nullptr},
    {Page::kStartupFolders, "altPNWS", kLogo, "doAltPNWS", nullptr, nullptr},
    {Page::kServicesOptions, nullptr, kLogo, "adjustServSpot", nullptr, nullptr},
    {Page::kUpdating, "Go", kLogo, "startToMakeChange", nullptr, nullptr},
    {Page::kChangeSummary, nullptr, kLogo, "setDone", "doCustExit", nullptr},
    {Page::kRemovalSummary, nullptr, kLogo, "setExit", "doUninstallExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// A line can stand for several pages: "Summary" covers page 8 after a change and page 11 after a
// removal.
constexpr NavRow kCustomNav[] = {
    {"Customization", {Page::kComponents, Page::kStartupFolders, -1}},
    {"Updating System", {Page::kUpdating, -1, -1}},
    {"Summary", {Page::kChangeSummary, Page::kRemovalSummary, -1}},
};

// Searching and updating take two rows each, the first for the page's controls and the second for
// the work. The main branch ends at the first -1 row, so the "Nothing" row after it is not reached
// by stepping forward.
constexpr StateRow kPatch[] = {
    {Page::kPatchWelcome, nullptr, kLogo, nullptr, nullptr, nullptr},
    {Page::kReadMe, nullptr, kLogo, nullptr, nullptr, nullptr},
    {Page::kSearching, nullptr, kLogo, "patchFindUI", nullptr, nullptr},
    {Page::kSearching, nullptr, kLogo, "findTheReflooms", nullptr, nullptr},
    {Page::kPatchPrompt, "Found", kLogo, nullptr, nullptr, nullptr},
    {Page::kUpdating, nullptr, kLogo, "patchProgressUI", nullptr, nullptr},
    {Page::kUpdating, nullptr, kLogo, "doPatchYes", nullptr, nullptr},
    {Page::kPatchDone, "Done", kLogo, "setDone", "doUninstallExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Page::kPatchNothing, "Nothing", kLogo, "setDone", "doUninstallExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// Pages 17 and 18 share the last line, so the outline ends on "Summary" in either branch.
constexpr NavRow kPatchNav[] = {
    {"Welcome", {Page::kPatchWelcome, -1, -1}},
    {"Read Me", {Page::kReadMe, -1, -1}},
    {"Finding Refloom", {Page::kSearching, -1, -1}},
    {"Found Refloom", {Page::kPatchPrompt, -1, -1}},
    {"Updating System", {Page::kUpdating, -1, -1}},
    {"Summary", {Page::kPatchDone, Page::kPatchNothing, -1}},
};

// The component outline of the add-in's sequence says how many word processors it
// installs to (doFoundMSWord).
constexpr StateRow kOZWeb[] = {
    {Page::kSearching, nullptr, kLogo, "startToFind", nullptr, nullptr},
    {Page::kAddinWelcome, "Start", kLogo, "disableBack", "doStartOZWeb", nullptr},
    {Page::kComponents, "Custom", kLogo, "doFoundMSWord", nullptr, nullptr},
    {Page::kUpdating, "Go", kLogo, "startToInitialInstall", nullptr, nullptr},
    {Page::kAddinSummary, nullptr, kLogo, "setDone", "doExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Page::kUpdating, "doOZWUninstall", kLogo, "startToMakeChange", nullptr, nullptr},
    {Page::kAddinSummary, nullptr, kLogo, "setDone", "doCustExit", nullptr},
    {Page::kAddinRemoved, nullptr, kLogo, "setDone", "doUninstallExit", nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// The install and the removal branch both use the updating page, and their closing pages 27 and 28
// share "Summary".
constexpr NavRow kOZWebNav[] = {
    {"Welcome", {Page::kAddinWelcome, -1, -1}},
    {"Customization", {Page::kComponents, -1, -1}},
    {"Updating System", {Page::kUpdating, -1, -1}},
    {"Summary", {Page::kAddinSummary, Page::kAddinRemoved, -1}},
};

// gInstallStateLabels.
constexpr std::pair<std::int32_t, const char*> kLabels[] = {
    {Page::kWelcome, "Welcome to Refloom 20.4"},
    {Page::kReadMe, "Read Me"},
    {Page::kComponents, "Select Components"},
    {Page::kInstallSummary, "Thank you for using Refloom 20.4"},
    {Page::kChangeSummary, "Finish"},
    {9, "Uninstall Refloom 20.4"},
    {Page::kUpdating, "Updating System"},
    {Page::kPatchWelcome, "Welcome to Refloom 20.4 Update"},
    {Page::kPatchDone, "Finish"},
    {23, "Penwise for Microsoft Word"},
    {Page::kStartupFolders, "Refloom Penwise Configuration"},
    {Page::kAddinWelcome, "Welcome to Refloom Penwise"},
    {Page::kAddinRemoved, "Finish"},
};

}  // namespace

// A span copies nothing; the arrays have static storage, so the views stay valid for the whole
// run. The sizes include the end rows and all branches: gEasyList has 8 entries for 7 steps, and
// gPatchList has 11 with its two ends. The header's extern declarations give these const objects
// external linkage.
const StateList gEasyList(kEasy);
const NavList gEasyNavList(kEasyNav);
const StateList gAutoList(kAuto);
const NavList gAutoNavList(kAutoNav);
const StateList gCustomList(kCustom);
const NavList gCustomNavList(kCustomNav);
const StateList gPatchList(kPatch);
const NavList gPatchNavList(kPatchNav);
const StateList gOZWebInstList(kOZWeb);
const NavList gOZWebNavList(kOZWebNav);

// Searches the labels in order and takes the first match. PageTitle(10) finds "Updating System",
// while PageTitle(0), the searching page, has no label and gives an empty string.
std::string PageTitle(std::int32_t page) {
  for (const auto& [p, title] : kLabels)
    if (p == page) {
      // The label itself is the key for the translation, and it is returned unchanged when there
      // is no main bundle. Changing a label here therefore also means changing its key in the
      // translations.
      pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle();
      return main ? main->localizedString(title) : title;
    }
  return {};
}
