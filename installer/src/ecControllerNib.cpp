// The wizard's window, "Customizer": the logo and the outline of the sequence's steps at
// the left, the page's title, the pages (one tab view, a tab for each page the sequences
// name) and the row of buttons.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "installer/src/ecController.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace fs = std::filesystem;

namespace {

// Text that is not valid UTF-8 becomes an empty string, so a bad text shows as a blank control
// rather than stopping the window from being built.
pf::String nibText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

// The texts of the pages that only say something.
struct PageText {
  // Used unchecked as an index into the pages built in registerNibs, so it must lie between 0 and
  // Page::kCount - 1.
  std::int32_t page;
  const char* text;
};
constexpr PageText kPageTexts[] = {
    {Page::kSearching, "Looking at what is installed on this computer..."},
    {Page::kWelcome,
     "This installer puts the parts of Refloom that work with other programs in place: the "
     "Penwise add-in in your word processor's startup folder, the output styles, filters and "
     "connection files you choose, and the browser's entry for the Pagrion extension.\n\n"
     "Click Next to go on."},
    {Page::kInstallSummary,
     "Refloom and its components are installed. Start your word processor to cite with the "
     "Penwise add-in."},
    {Page::kChangeSummary, "Your changes have been made."},
    {Page::kRemovalSummary, "The Refloom components have been removed from this computer."},
    {Page::kWordRunning,
     "Your word processor is running. Please quit it, then click Retry to go on."},
    {Page::kPatchWelcome,
     "This update finds the copies of Refloom on this computer that it fits, and updates each "
     "copy you choose."},
    {Page::kPatchDone, "The copies of Refloom you chose have been updated."},
    {Page::kPatchNothing, "No copy of Refloom that this update fits was found on this computer."},
    {Page::kAddinWelcome, "Install or remove the Penwise add-in of your word processor."},
    {Page::kAddinSummary, "Refloom Penwise is installed."},
    {Page::kAddinRemoved, "Refloom Penwise has been removed from this computer."},
};
// The pages whose text says how an install ended (a stopped install says why there).
constexpr std::int32_t kSummaryPages[] = {Page::kInstallSummary, Page::kChangeSummary,
                                          Page::kRemovalSummary, Page::kAddinSummary,
                                          Page::kAddinRemoved};

// Makes a text view that can be neither edited nor selected. The caller must still add it to a
// page or a scroll view.
pf::Ref<pf::TextView> nibParagraph(pf::NibContext& nib, const pf::Rect& frame,
                                   const std::string& text) {
  auto view = nib.make<pf::TextView>(frame);
  view->setEditable(false);
  view->setSelectable(false);
  view->setString(nibText(text));
  return view;
}

pf::Ref<pf::TextField> nibLabel(pf::NibContext& nib, const pf::Rect& frame,
                                const std::string& text) {
  auto label = nib.make<pf::TextField>(frame, nibText(text));
  label->setEditable(false);
  return label;
}

// The action is passed as text with its closing colon, as in "next:", and is sent to the target,
// which is the controller for the buttons built here.
pf::Ref<pf::Button> nibButton(pf::NibContext& nib, pf::Object& target, const pf::Rect& frame,
                              const std::string& title, const char* action) {
  auto button = nib.make<pf::Button>(frame, nibText(title));
  button->setTarget(&target);
  button->setAction(pf::Selector(action));
  return button;
}

// With a null action the box gets neither target nor action: it just keeps its own state, to be
// read later through its outlet. The Services and desktop-search boxes work this way.
pf::Ref<pf::Button> nibBox(pf::NibContext& nib, pf::Object& target, const pf::Rect& frame,
                           const std::string& title, pf::ButtonType type, const char* action) {
  auto box = nib.make<pf::Button>(frame, nibText(title));
  box->setButtonType(type);
  if (action) {
    box->setTarget(&target);
    box->setAction(pf::Selector(action));
  }
  return box;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives the short version line
// instead, while an empty file gives an empty page.
std::string nibReadMe(const fs::path& folder) {
  std::ifstream in(folder / "Read Me.txt", std::ios::binary);
  if (!in) return "Refloom 20.4";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

void ecController::registerNibs(pf::NibRegistry& nibs) {
  // The builder captures nothing and takes the controller from the nib context. It first makes all
  // the views, then hands them to the controller's outlets in the connect step at the end.
  nibs.add("Customizer", [](pf::NibContext& nib) {
    auto& owner = nib.owner<ecController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 640, 460),
                                       pf::WindowStyleTitled | pf::WindowStyleClosable);
    window->setTitle(nibText("Refloom 20 Installer"));
    pf::View* content = window->contentView();

    // The logo is a button without a border, disabled so that it does not react to clicks. No
    // picture is set here; the controller reaches it through ecImage.
    auto logo = nib.make<pf::Button>(pf::Rect(36, 330, 100, 100));
    logo->setBordered(false);
    logo->setEnabled(false);
    auto outline = nib.make<pf::TextView>(pf::Rect(16, 70, 156, 250));
    outline->setEditable(false);
    outline->setSelectable(false);
    auto title = nibLabel(nib, pf::Rect(184, 414, 440, 26), "");
    auto tabs = nib.make<pf::TabView>(pf::Rect(184, 60, 440, 346));
    // The same size as the tab view, but starting at 0, 0, because the frames of a page's controls
    // are relative to the page and not to the window.
    const pf::Rect pageRect(0, 0, 440, 346);

    // The pages, one a tab, by index.
    std::vector<pf::Ref<pf::View>> pages;
    // Page number, tab position, tab identifier and index in the vector are all the same number i.
    // Each page gets a tab even if nothing is put on it below, so adding or skipping a tab here
    // would shift the pages after it.
    for (std::int32_t i = 0; i < Page::kCount; ++i) {
      auto page = nib.make<pf::View>(pageRect);
      auto item = nib.make<pf::TabViewItem>(std::to_string(i), page);
      tabs->addTabViewItem(item);
      pages.push_back(page);
    }
    // Remembers each paragraph by page number, so that the connect step can pick out those of the
    // summary pages.
    std::map<std::int32_t, pf::Ref<pf::TextView>> texts;
    for (const PageText& t : kPageTexts) {
      // Starts at y 150 to leave room for controls on the same page: the spinner at 120 to 140 on
      // kSearching, and the Install choice at 120 to 142 on kAddinWelcome.
      auto paragraph = nibParagraph(nib, pf::Rect(10, 150, 420, 186), t.text);
      pages[static_cast<std::size_t>(t.page)]->addSubview(paragraph);
      texts[t.page] = paragraph;
    }

    auto spinner = nib.make<pf::ProgressIndicator>(pf::Rect(10, 120, 420, 20));
    spinner->setIndeterminate(true);
    pages[Page::kSearching]->addSubview(spinner);

    auto readMeScroll = nib.make<pf::ScrollView>(pf::Rect(0, 0, 440, 346));
    // The file is read while the window is being built, so m_custResourceDir must be set before
    // that. The text is 424 wide in a 440 wide scroll view, which leaves 16 for a scroller.
    readMeScroll->setDocumentView(
        nibParagraph(nib, pf::Rect(0, 0, 424, 346), nibReadMe(owner.m_custResourceDir)));
    pages[Page::kReadMe]->addSubview(readMeScroll);

    // The component outline.
    auto componentsScroll = nib.make<pf::ScrollView>(pf::Rect(0, 92, 440, 254));
    auto components = nib.make<pf::OutlineView>(pf::Rect(0, 0, 424, 254));
    // The first value of each pair identifies the column and the second is its width. The widths
    // add up to the outline's own: 170 + 64 + 190 = 424.
    const std::pair<const char*, double> columns[] = {
        {"component", 170}, {"installed", 64}, {"info", 190}};
    // Matched to the columns by position. A new column needs an entry in both arrays and a higher
    // loop limit.
    const char* headers[] = {"Component", "Install", "Description"};
    for (std::size_t i = 0; i < 3; ++i) {
      auto column = nib.make<pf::TableColumn>(columns[i].first, columns[i].second);
      column->setTitle(nibText(headers[i]));
      components->addTableColumn(column);
    }
    components->setHeaderView(nib.make<pf::TableHeaderView>(pf::Rect(0, 0, 424, 20)));
    componentsScroll->setDocumentView(components);
    auto wordCount = nibParagraph(nib, pf::Rect(0, 40, 440, 48), "");
    // Starts empty and hidden, so code that fills it through numOfMSWordsText has to show it as
    // well.
    wordCount->setHidden(true);
    auto choose =
        nibButton(nib, owner, pf::Rect(0, 4, 210, 28), "Locate Word Processor...", "doChoose:");
    auto custom =
        nibButton(nib, owner, pf::Rect(220, 4, 170, 28), "Startup Folders...", "doGoCustom:");
    pages[Page::kComponents]->addSubviews({componentsScroll, wordCount, choose, custom});

    // This label becomes processingText, where logInstall_mode writes the component being worked
    // on.
    auto processing = nibLabel(nib, pf::Rect(0, 200, 440, 22), "");
    auto bar = nib.make<pf::ProgressIndicator>(pf::Rect(0, 170, 440, 20));
    bar->setIndeterminate(true);
    pages[Page::kUpdating]->addSubviews({processing, bar});

    // The Services and desktop-search options.
    auto services = nibLabel(nib, pf::Rect(0, 300, 440, 22), "Install the Services:");
    // These are switches and not radio buttons, so "For me" and "For every user" can both be on,
    // or both off.
    auto serviceUser =
        nibBox(nib, owner, pf::Rect(20, 272, 400, 22), "For me", pf::ButtonType::Switch, nullptr);
    auto serviceSystem = nibBox(nib, owner, pf::Rect(20, 246, 400, 22),
                                "For every user of this computer", pf::ButtonType::Switch, nullptr);
    auto search = nibLabel(nib, pf::Rect(0, 190, 440, 22), "Install the desktop search:");
    auto searchUser =
        nibBox(nib, owner, pf::Rect(20, 162, 400, 22), "For me", pf::ButtonType::Switch, nullptr);
    auto searchSystem = nibBox(nib, owner, pf::Rect(20, 136, 400, 22),
                               "For every user of this computer", pf::ButtonType::Switch, nullptr);
    // The choices for the current user start switched on; those for every user are not switched on
    // here.
    serviceUser->setState(pf::OnState);
    searchUser->setState(pf::OnState);
    pages[Page::kServicesOptions]->addSubviews(
        {services, serviceUser, serviceSystem, search, searchUser, searchSystem});

    // Left empty here and filled through the patchFound outlet, which text() can also read back.
    auto found = nibParagraph(nib, pf::Rect(10, 100, 420, 236), "");
    pages[Page::kPatchPrompt]->addSubview(found);

    // The word processors' startup folders.
    auto foldersScroll = nib.make<pf::ScrollView>(pf::Rect(0, 44, 440, 302));
    auto folders = nib.make<pf::TableView>(pf::Rect(0, 0, 424, 302));
    // Built like the component columns: identifier and width, with 60 + 170 + 194 = 424 filling
    // the table, and the titles below matched by position.
    const std::pair<const char*, double> folderColumns[] = {
        {"wordversion", 60}, {"wordPath", 170}, {"startupPath", 194}};
    const char* folderHeaders[] = {"Version", "Word Processor", "Startup Folder"};
    for (std::size_t i = 0; i < 3; ++i) {
      auto column = nib.make<pf::TableColumn>(folderColumns[i].first, folderColumns[i].second);
      column->setTitle(nibText(folderHeaders[i]));
      folders->addTableColumn(column);
    }
    folders->setHeaderView(nib.make<pf::TableHeaderView>(pf::Rect(0, 0, 424, 20)));
    foldersScroll->setDocumentView(folders);
    auto plus = nibButton(nib, owner, pf::Rect(0, 4, 40, 28), "+", "doACplus:");
    // The title is the minus sign U+2212, not a hyphen. nibText expects UTF-8, so the literal has
    // to be compiled as UTF-8 to show.
    auto minus = nibButton(nib, owner, pf::Rect(44, 4, 40, 28), "\u2212", "doACminus:");
    auto change = nibButton(nib, owner, pf::Rect(88, 4, 110, 28), "Change...", "doACchange:");
    auto reset = nibButton(nib, owner, pf::Rect(202, 4, 90, 28), "Reset", "doACReset:");
    pages[Page::kStartupFolders]->addSubviews({foldersScroll, plus, minus, change, reset});

    // Both radio buttons send the same action, and chooseOZWRow tells them apart by the sender.
    auto install = nibBox(nib, owner, pf::Rect(20, 120, 400, 22), "Install Refloom Penwise",
                          pf::ButtonType::Radio, "chooseOZWRow:");
    auto uninstall = nibBox(nib, owner, pf::Rect(20, 94, 400, 22), "Uninstall Refloom Penwise",
                            pf::ButtonType::Radio, "chooseOZWRow:");
    // One choice has to be on from the start, since chooseOZWRow does not run until the user
    // clicks.
    install->setState(pf::OnState);
    pages[Page::kAddinWelcome]->addSubviews({install, uninstall});

    auto help = nibButton(nib, owner, pf::Rect(16, 16, 80, 28), "Help", "cusHelp:");
    auto removeAll =
        nibButton(nib, owner, pf::Rect(104, 16, 110, 28), "Uninstall...", "doUninstall:");
    auto cancel = nibButton(nib, owner, pf::Rect(324, 16, 96, 28), "Cancel", "cancel:");
    // The Escape character, so that the Escape key works as Cancel. Next takes the Return key in
    // the same way below.
    cancel->setKeyEquivalent(u"\x1b");
    auto back = nibButton(nib, owner, pf::Rect(428, 16, 96, 28), "Back", "back:");
    auto next = nibButton(nib, owner, pf::Rect(532, 16, 96, 28), "Next", "next:");
    next->setKeyEquivalent(u"\r");
    content->addSubviews({logo, outline, title, tabs, help, removeAll, cancel, back, next});

    // The views are captured as counted references and so stay alive until this runs. The
    // controller is captured by plain reference and must still exist then. A new control that the
    // controller needs has to be added both to this list and to the assignments.
    nib.connect([&owner, window, logo, outline, title, tabs, spinner, components, wordCount, choose,
                 custom, processing, bar, services, serviceUser, serviceSystem, search, searchUser,
                 searchSystem, found, folders, plus, minus, change, reset, install, uninstall, help,
                 removeAll, cancel, back, next, texts] {
      owner.setWindow(window);
      window->setDelegate(&owner);
      owner.ecImage = logo;
      owner.outlineText = outline;
      owner.titleText = title;
      owner.ecTabView = tabs;
      owner.custProgress = spinner;
      owner.ecOutlineView = components;
      // The controller supplies the outline's rows and is its delegate as well, so both roles are
      // set as soon as the outlet is known.
      components->setOutlineDataSource(&owner);
      components->setDelegate(&owner);
      owner.numOfMSWordsText = wordCount;
      owner.chooseBtn = choose;
      owner.customBtn = custom;
      owner.processingText = processing;
      owner.progress = bar;
      owner.servText = services;
      // In servBtns and spotBtns, index 0 is the choice for the current user and index 1 the one
      // for every user. Swapping them would swap what the boxes mean to code that reads them.
      owner.servBtns[0] = serviceUser;
      owner.servBtns[1] = serviceSystem;
      owner.spotText = search;
      owner.spotBtns[0] = searchUser;
      owner.spotBtns[1] = searchSystem;
      owner.patchFound = found;
      owner.acTbl = folders;
      owner.acPlus = plus;
      owner.acMinusBtn = minus;
      owner.acChange = change;
      owner.acResetBtn = reset;
      // Index 0 is Install and index 1 is Uninstall, the order behind the names "matOZWInstall0"
      // and "matOZWInstall1" in button().
      owner.matOZWInstall[0] = install;
      owner.matOZWInstall[1] = uninstall;
      owner.helpBtn = help;
      owner.uninstallBtn = removeAll;
      owner.cancelBtn = cancel;
      owner.backBtn = back;
      owner.nextBtn = next;
      // The other paragraphs get no outlet, because their text stays as written. The lookup uses
      // find, so a summary page without an entry in kPageTexts is skipped rather than stored as a
      // null view.
      for (std::int32_t page : kSummaryPages)
        if (auto it = texts.find(page); it != texts.end()) owner.m_pageTexts[page] = it->second;
    });
    return true;
  });
}

// The sender is compared by address. A null sender, or one that is neither of the two buttons,
// switches both off.
void ecController::chooseOZWRow(pf::Object* sender) {
  // The two choices are one matrix: choosing one clears the other.
  for (const auto& choice : matOZWInstall)
    if (choice) choice->setState(choice.get() == sender ? pf::OnState : pf::OffState);
}

// Finds a button by the name of its outlet, with the index appended for arrays, as in "servBtns1".
// The result is null for an unknown name and also for an outlet not yet connected. The pointer is
// borrowed: the outlet keeps the reference.
pf::Button* ecController::button(const std::string& outlet) const {
  const std::pair<const char*, pf::Button*> buttons[] = {{"backBtn", backBtn.get()},
                                                         {"nextBtn", nextBtn.get()},
                                                         {"cancelBtn", cancelBtn.get()},
                                                         {"helpBtn", helpBtn.get()},
                                                         {"uninstallBtn", uninstallBtn.get()},
                                                         {"acPlus", acPlus.get()},
                                                         {"acMinusBtn", acMinusBtn.get()},
                                                         {"acChange", acChange.get()},
                                                         {"acResetBtn", acResetBtn.get()},
                                                         {"matOZWInstall0", matOZWInstall[0].get()},
                                                         {"matOZWInstall1", matOZWInstall[1].get()},
                                                         {"servBtns0", servBtns[0].get()},
                                                         {"servBtns1", servBtns[1].get()},
                                                         {"spotBtns0", spotBtns[0].get()},
                                                         {"spotBtns1", spotBtns[1].get()},
                                                         {"chooseBtn", chooseBtn.get()},
                                                         {"customBtn", customBtn.get()}};
  // The comparison is between a std::string and a C string, so it goes by content and the case of
  // letters matters.
  for (const auto& [name, b] : buttons)
    if (outlet == name) return b;
  return nullptr;
}

// Returns the text an outlet shows now. An unknown name, an unconnected outlet and a control that
// is really empty all give an empty string, so a caller cannot tell them apart.
std::string ecController::text(const std::string& outlet) const {
  auto utf8 = [](const pf::String& s) { return s.utf8().value_or(""); };
  if (outlet == "titleText" && titleText) return utf8(titleText->stringValue());
  if (outlet == "processingText" && processingText) return utf8(processingText->stringValue());
  if (outlet == "outlineText" && outlineText) return utf8(outlineText->string());
  if (outlet == "patchFound" && patchFound) return utf8(patchFound->string());
  if (outlet == "numOfMSWordsText" && numOfMSWordsText) return utf8(numOfMSWordsText->string());
  if (outlet.rfind("page", 0) == 0) {
    // The digits after the four letters of "page" are the page number: "page12" looks up page 12.
    // atoi gives 0 when no digits follow, so "page" alone asks for page 0.
    const std::int32_t page = std::atoi(outlet.c_str() + 4);
    // find does not add an entry for a page without one, as operator[] would. registerNibs stores
    // the summary pages here, so a page such as kWelcome falls through to the empty result unless
    // something else adds it.
    if (auto it = m_pageTexts.find(page); it != m_pageTexts.end() && it->second)
      return utf8(it->second->string());
  }
  return {};
}
