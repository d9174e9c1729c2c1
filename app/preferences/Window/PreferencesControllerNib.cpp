// The preferences window's layout: the panel list, the box of the shown panel, the three
// buttons, and each panel's view with its controls.
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZHyperlinkButton.h"
#include "app/preferences/Window/ChangeCaseDataSource.h"
#include "app/preferences/Window/CheckBoxCell.h"
#include "app/preferences/Window/CompareFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInAuthorFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInTitleFieldsDataSource.h"
#include "app/preferences/Window/OZOneCharFieldFormatter.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/preferences/Window/PrefsPanelLayout.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "app/preferences/Window/RefTypeEditorController.h"
#include "app/preferences/Window/RefloomPreferencesWindow.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Font.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"

namespace {

using L = PrefsPanelLayout;
using Common::localized;

// The widths and heights in this layout are fixed numbers built from these three constants and the
// panel size in PrefsPanelLayout, so a change here moves the list, the box and the buttons
// together.
constexpr double kListWidth = 180;
// The 40 is the room around the panel box: the box starts at kListWidth + 24, which leaves 16
// between its right edge and the window's.
constexpr double kWindowWidth = kListWidth + L::kWidth + 40;
// The 70 is split around the box, which starts at 56: below that figure lie the buttons, from 14
// to 42, and 14 remains beyond the box's far edge.
constexpr double kWindowHeight = L::kHeight + 70;

// A one-column table of words without a header.
template <class Table>
pf::Ref<Table> WordTable(L& layout, pf::Rect frame) {
  // The single column has the identifier "0" and is 8 narrower than the frame, so a table 300 wide
  // gets a column of 292.
  auto table = layout.table<Table>(frame, {{"0", frame.width() - 8}});
  table->setHeaderView(nullptr);
  return table;
}

// The table's selection notice sent to the controller's action.
void OnSelectionChange(pf::NibContext& nib, PreferencesController& owner, pf::TableView& table,
                       const char* action) {
  // The action is captured as a bare pointer, not copied, so it must outlive the observer; the
  // callers pass string literals, which do. The table is captured weakly, so this connection
  // doesn't keep it alive.
  nib.connect([&owner, t = pf::Weak<pf::TableView>(&table), action] {
    // The controller is the observer for every table wired this way. What separates the tables is
    // the object argument, here the table itself, together with the action name held by the block.
    pf::NotificationCenter::defaultCenter().addObserver(
        &owner, pf::TableView::SelectionDidChangeNotification,
        pf::Value(pf::Ref<pf::Object>(t.get())),
        [o = pf::Weak<PreferencesController>(&owner), action](const pf::Notification& n) {
          // The block holds the controller weakly, so a notice that arrives once it is gone does
          // nothing. Otherwise the notice's object, the table, is passed on as the sender, as a
          // control would pass itself.
          if (auto controller = o.lock())
            controller->performAction(pf::Selector(action), n.object());
        });
  });
}

}  // namespace

// Enters the window's builder under kNibName, then lets the reference type editor enter its own in
// the same registry, so one call covers both windows.
void PreferencesController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, &PreferencesController::buildWindow);
  RefTypeEditorController::registerNibs(nibs);
}

// Builds the window in three steps: the frame with its list, box and buttons, then every panel's
// view, then one connection that stores them in the controller. The panel views are not put into
// the box here; the controller gets them in panelArray, by panel number. The result is true in
// every case.
bool PreferencesController::buildWindow(pf::NibContext& nib) {
  auto& owner = nib.owner<PreferencesController>();
  // The style asks for a title bar, a close box and a minimize box but not for resizing, which
  // suits the fixed frames computed below.
  auto window = nib.make<RefloomPreferencesWindow>(
      pf::Rect(0, 0, kWindowWidth, kWindowHeight),
      pf::WindowStyleTitled | pf::WindowStyleClosable | pf::WindowStyleMiniaturizable);
  window->setTitle(localized("Refloom Preferences"));
  pf::View* content = window->contentView();

  // The outline is 4 narrower than the scroll view around it, and its column 4 narrower again:
  // 180, 176 and 172 with the present list width.
  auto outline = nib.make<pf::OutlineView>(pf::Rect(0, 0, kListWidth - 4, kWindowHeight - 24));
  outline->addTableColumn(pf::make<pf::TableColumn>("title", kListWidth - 8));
  outline->setHeaderView(nullptr);
  outline->setIdentifier("prefsOutlineView");
  // Starting at 12 and taking kWindowHeight - 24 leaves the same margin of 12 above and below the
  // list.
  auto listScroll = nib.make<pf::ScrollView>(pf::Rect(10, 12, kListWidth, kWindowHeight - 24));
  listScroll->setDocumentView(outline);
  auto box = nib.make<pf::Box>(pf::Rect(kListWidth + 24, 56, L::kWidth, L::kHeight));
  box->setIdentifier("panelBox");
  // Makes a button in the bottom row with the controller as target and adds it to the content view
  // at once. That is why only the scroll view and the box remain to be added afterwards. The title
  // is the key for the localized text.
  const auto button = [&](double x, double width, const char* title, const char* action) {
    auto b = nib.make<pf::Button>(pf::Rect(x, 14, width, 28), localized(title));
    b->setTarget(&owner);
    b->setAction(pf::Selector(action));
    content->addSubview(b);
    return b;
  };
  // The right-hand buttons are placed back from this edge. Save fills the last 100; Revert Panel
  // starts 230 before the edge and is 120 wide, so it ends 10 short of Save.
  const double right = kWindowWidth - 14;
  auto save = button(right - 100, 100, "Save", "doSavePreferences:");
  // The carriage return is the character of the Return key, so Return acts as a click on Save.
  save->setKeyEquivalent(u"\r");
  auto revert = button(right - 230, 120, "Revert Panel", "doRevertPanel:");
  auto defaults = button(kListWidth + 24, 150, "Refloom Defaults", "doSetDefault:");
  content->addSubviews({listScroll, box});

  // Strong references keep each finished view until the connection below has copied them, since
  // the controller's own members are weak.
  std::array<pf::Ref<pf::View>, kPanelCount> panels;
  for (int panel = 0; panel < kPanelCount; ++panel)
    panels[static_cast<std::size_t>(panel)] = buildPanelView(nib, owner, panel);

  // The controls are captured by value because these locals are gone once the function returns.
  // The controller is captured by reference, which refers to the controller itself and not to a
  // local, so it must still exist when the connection runs.
  nib.connect([&owner, window, outline, box, save, revert, defaults, panels] {
    owner.setWindow(window);
    // The window is passed to setWindow as a strong reference and kept here a second time, weakly,
    // under its own type.
    owner.preferencesWindow = pf::Weak<RefloomPreferencesWindow>(window.get());
    owner.m_prefsOutlineView = pf::Weak<pf::OutlineView>(outline.get());
    owner.m_panelBox = pf::Weak<pf::Box>(box.get());
    owner.m_saveButton = pf::Weak<pf::Button>(save.get());
    owner.m_revertButton = pf::Weak<pf::Button>(revert.get());
    owner.m_defaultsButton = pf::Weak<pf::Button>(defaults.get());
    // The position in panelArray is the panel number, the same one that picks the builder in
    // buildPanelView, so the two orders can't be changed separately.
    for (std::size_t i = 0; i < panels.size(); ++i)
      owner.panelArray[i] = pf::Weak<pf::View>(panels[i].get());
    window->setDelegate(&owner);
    // The controller serves the list in two roles, as the source of its items and as its delegate.
    // Both are set before the reload.
    outline->setOutlineDataSource(&owner);
    outline->setDelegate(&owner);
    // The reload has to follow the data source: before that the outline has nothing to take its
    // items from.
    outline->reloadItems();
    // Nothing has been edited when the window is first wired, so Save and Revert Panel start
    // disabled. The defaults button keeps the state it was made with.
    save->setEnabled(false);
    revert->setEnabled(false);
  });
  return true;
}

// Makes an empty view of the box's size and passes it to the builder for that panel number, which
// fills it and registers its own connection. The number indexes the table directly, so it must lie
// between 0 and kPanelCount - 1.
pf::Ref<pf::View> PreferencesController::buildPanelView(pf::NibContext& nib,
                                                        PreferencesController& owner, int panel) {
  using Builder = void (*)(pf::NibContext&, PreferencesController&, pf::View&);
  // The order of this table defines the panel numbers: 0 is change case, 7 libraries, 15 OpenURL.
  // A new panel needs an entry here as well as a larger kPanelCount; without the entry the last
  // slot would be a null pointer, and the call below would go through it. More entries than
  // kPanelCount do not compile.
  static constexpr Builder kBuilders[kPanelCount] = {
      &buildChangeCasePanel, &buildDisplayFieldsPanel,  &buildDisplayFontsPanel,
      &buildDuplicatesPanel, &buildFindFullTextPanel,   &buildFolderLocsPanel,
      &buildFormattingPanel, &buildLibrariesPanel,      &buildPdfHandlingPanel,
      &buildReadStatusPanel, &buildReferenceTypesPanel, &buildSortingPanel,
      &buildSyncPanel,       &buildTempCitesPanel,      &buildTermListsPanel,
      &buildOpenURLPanel};
  auto view = nib.make<pf::View>(pf::Rect(0, 0, L::kWidth, L::kHeight));
  kBuilders[panel](nib, owner, *view);
  return view;
}

// ---- the panels

void PreferencesController::buildChangeCasePanel(pf::NibContext& nib, PreferencesController& owner,
                                                 pf::View& view) {
  // Every builder follows the same course: place the controls through a layout bound to the view,
  // then hand nib.connect a block that stores them in the controller's weak members.
  L layout(nib, owner, view);
  layout.heading("Words whose letter case is kept when a title changes case:");
  // No step down follows the table, so the word field and the buttons stand beside it, not under
  // it. The table takes 340 in height, and the column to its right starts at x 340.
  auto table = WordTable<pf::TableView>(layout, layout.line(L::kMargin, 300, 340));
  auto word = layout.field(layout.line(340, 200));
  // Moves below the word field only; Add and Remove then share one row, from 340 to 435 and from
  // 445 to 540.
  layout.down(34);
  auto add = layout.button(layout.line(340, 95, 28), "Add", "onChangeCaseAddButton:");
  auto remove = layout.button(layout.line(445, 95, 28), "Remove", "onChangeCaseRemoveButton:");
  auto source = nib.make<ChangeCaseDataSource>();
  OnSelectionChange(nib, owner, *table, "onChangeCaseTableViewSelChanged:");
  nib.connect([&owner, table, word, add, remove, source] {
    owner.changeCaseDataSource = pf::Weak<ChangeCaseDataSource>(source.get());
    owner.changeCaseTable = pf::Weak<pf::TableView>(table.get());
    owner.newWordTextField = pf::Weak<pf::TextField>(word.get());
    owner.addCaseButton = pf::Weak<pf::Button>(add.get());
    owner.removeCaseButton = pf::Weak<pf::Button>(remove.get());
    // Table and source are tied in both directions: the source learns which table it serves, and
    // the table learns where its rows come from. Changing one side means changing the other.
    source->setTable(table.get());
    table->setDataSource(source.get());
    word->setDelegate(&owner);
    // At this point no word has been typed and no row chosen, so there is nothing to add or remove
    // yet.
    add->setEnabled(false);
    remove->setEnabled(false);
  });
}

// Lays out ten rows, each with a label, a popup for the field and a text field for the heading.
// The three share a row because the layout steps down only at the end of each pass.
void PreferencesController::buildDisplayFieldsPanel(pf::NibContext& nib,
                                                    PreferencesController& owner, pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("The columns of the reference list, left to right:");
  (void)layout.label(layout.line(100, 220), "Field");
  (void)layout.label(layout.line(330, 200), "Heading");
  layout.down(24);
  // Index i means the same column in both arrays and in the controller's two member arrays, which
  // need at least ten places each.
  std::array<pf::Ref<pf::PopUpButton>, 10> popups;
  std::array<pf::Ref<pf::TextField>, 10> headings;
  for (std::size_t column = 0; column < 10; ++column) {
    // Columns are counted from 0 in the code and from 1 on screen: column 0 gives "Column 1",
    // column 9 "Column 10". The whole text, number included, is the key for the localized label.
    const std::string title = "Column " + std::to_string(column + 1);
    auto label = layout.label(layout.line(L::kMargin, 78), "");
    label->setStringValue(localized(title.c_str()));
    // The popup is made without items. All ten send the same action, so a handler has to tell them
    // apart by the sender.
    popups[column] = layout.popup(layout.line(100, 220), {}, "onDisplayFieldChanged:");
    // The identifier uses the number counted from 1, as the label does: the popup at index 0 is
    // "displayColumn1Popup".
    popups[column]->setIdentifier("displayColumn" + std::to_string(column + 1) + "Popup");
    headings[column] = layout.field(layout.line(330, 200));
    layout.down(30);
  }
  layout.down(4);
  auto authors = layout.check(layout.line(L::kMargin, 500), "Show all authors of a reference");
  // Capturing the arrays by value copies every reference in them, so all twenty controls stay
  // alive as long as this block does.
  nib.connect([&owner, popups, headings, authors] {
    for (std::size_t i = 0; i < 10; ++i) {
      owner.displayColumnPopups[i] = pf::Weak<pf::PopUpButton>(popups[i].get());
      owner.displayColumnHeadings[i] = pf::Weak<pf::TextField>(headings[i].get());
    }
    owner.displayAuthorsCheck = pf::Weak<pf::Button>(authors.get());
  });
}

void PreferencesController::buildDisplayFontsPanel(pf::NibContext& nib,
                                                   PreferencesController& owner, pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("The size of the text in the reference list:");
  // One row of 22 for each of the five titles makes 110. The step below adds 20, so the example
  // starts 130 further down.
  auto sizes = layout.matrix(layout.line(40, 240, 5 * 22),
                             {"Smallest", "Small", "Default", "Large", "Largest"}, "changeFont:");
  layout.down(5 * 22 + 20);
  auto example = layout.field(layout.line(L::kMargin, 500, 60));
  example->setStringValue(localized("Darwin, C. (1859). On the origin of species."));
  // The example is there to be looked at, so typing into it is turned off.
  example->setEditable(false);
  nib.connect([&owner, sizes, example] {
    // The controller gets each radio cell by itself and not the matrix. The row numbers follow the
    // order of the titles above: row 0 is Smallest, row 2 Default, row 4 Largest. Reordering the
    // titles without these lines would swap the sizes.
    owner.libraryDisplaySmallestButton = pf::Weak<pf::Button>(sizes->cellAtRow(0));
    owner.libraryDisplaySmallButton = pf::Weak<pf::Button>(sizes->cellAtRow(1));
    owner.libraryDisplayDefaultButton = pf::Weak<pf::Button>(sizes->cellAtRow(2));
    owner.libraryDisplayLargeButton = pf::Weak<pf::Button>(sizes->cellAtRow(3));
    owner.libraryDisplayLargestButton = pf::Weak<pf::Button>(sizes->cellAtRow(4));
    owner.libraryDisplayFontExampleTextField = pf::Weak<pf::TextField>(example.get());
  });
}

void PreferencesController::buildDuplicatesPanel(pf::NibContext& nib, PreferencesController& owner,
                                                 pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("Compare these fields to find duplicate references:");
  auto table =
      layout.table<PrefsTableView>(layout.line(L::kMargin, 320, 300), {{"0", 30}, {"1", 278}});
  table->setHeaderView(nullptr);
  // The first column draws its values as check boxes, so its cell must be set on the column at
  // position 0, the one 30 wide.
  table->tableColumns()[0]->setDataCell(pf::make<CheckBoxCell>());
  layout.down(314);
  // Two rows of 22 make the 44. No action is given, so a change of this choice calls no method
  // named here; the controller keeps the matrix itself.
  auto match = layout.matrix(
      layout.line(L::kMargin, 500, 44),
      {"Match the fields' text exactly", "Ignore spacing and punctuation when comparing"});
  auto source = nib.make<CompareFieldsDataSource>();
  nib.connect([&owner, table, match, source] {
    owner.duplicatesDataSource = pf::Weak<CompareFieldsDataSource>(source.get());
    owner.dup_fieldsAndChecksTable = pf::Weak<PrefsTableView>(table.get());
    owner.dup_MatchSpace = pf::Weak<RadioMatrix>(match.get());
    // The source is given the table before the table is given the source, so it already knows its
    // table when rows are first asked for.
    source->setCompareFieldsTable(table.get());
    table->setDataSource(source.get());
    // This table reports through its own target and action, not through the selection notice the
    // word tables use.
    table->setTarget(&owner);
    table->setAction(pf::Selector("dupsTableViewAction:"));
  });
}

void PreferencesController::buildFindFullTextPanel(pf::NibContext& nib,
                                                   PreferencesController& owner, pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("Look for the full text of references through:");
  // Each call places a check box and steps down a line, so the order of the calls below is the
  // order on screen.
  const auto service = [&](const char* title) {
    auto b = layout.check(layout.line(40, 480), title);
    layout.down(L::kLine);
    return b;
  };
  auto orvik = service("Orvik Links");
  auto doi = service("DOI (Digital Object Identifier)");
  auto pubmed = service("PubMed LinkOut");
  auto openurl = service("OpenURL");
  layout.down(8);
  (void)layout.label(layout.line(L::kMargin, 140), "OpenURL resolver:");
  auto resolver = layout.field(layout.line(160, 380));
  // The identifier equals the name of the controller's member for this field; the field for the
  // authentication address below has none.
  resolver->setIdentifier("openURLPathTextField");
  layout.down(34);
  (void)layout.label(layout.line(L::kMargin, 140), "Authenticate with:");
  auto authenticate = layout.field(layout.line(160, 380));
  layout.down(44);
  auto afterImport =
      layout.check(layout.line(L::kMargin, 520), "Find full text automatically after an import");
  nib.connect([&owner, orvik, doi, pubmed, openurl, resolver, authenticate, afterImport] {
    owner.useOrvikLinksServiceCheck = pf::Weak<pf::Button>(orvik.get());
    owner.useDOIServiceCheck = pf::Weak<pf::Button>(doi.get());
    owner.usePubMedServiceCheck = pf::Weak<pf::Button>(pubmed.get());
    owner.useOpenURLServiceCheck = pf::Weak<pf::Button>(openurl.get());
    owner.openURLPathTextField = pf::Weak<pf::TextField>(resolver.get());
    owner.authenticateURLTextField = pf::Weak<pf::TextField>(authenticate.get());
    owner.findFullTextAfterImportCheck = pf::Weak<pf::Button>(afterImport.get());
  });
}

void PreferencesController::buildFolderLocsPanel(pf::NibContext& nib, PreferencesController& owner,
                                                 pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("The folders of your own content files:");
  // Makes one folder's group: a label, then 24 lower the path with its button beside it. A group
  // takes 24 + 44 = 68, so the three start at 0, 68 and 136 below the heading. The result pairs
  // the path field with its button.
  const auto row = [&](const char* title) {
    (void)layout.label(layout.line(L::kMargin, 300), title);
    layout.down(24);
    auto path = layout.field(layout.line(L::kMargin, 410));
    // All three buttons send the same action. The controller keeps each of them, so the sender can
    // be compared with those members to find the folder meant.
    auto choose = layout.chooser(layout.line(440, 100, 26), "Select...", "getFolderPath:");
    layout.down(44);
    return std::make_pair(path, choose);
  };
  const auto stylesRow = row("Output styles:");
  const auto filtersRow = row("Import filters:");
  const auto connectionsRow = row("Connection files:");
  // The pairs are unpacked into named references so that the block below can capture each control
  // by value.
  const pf::Ref<pf::TextField> styles = stylesRow.first, filters = filtersRow.first,
                               connections = connectionsRow.first;
  const pf::Ref<pf::Button> stylesButton = stylesRow.second, filtersButton = filtersRow.second,
                            connectionsButton = connectionsRow.second;
  nib.connect(
      [&owner, styles, stylesButton, filters, filtersButton, connections, connectionsButton] {
        owner.styleFolderTextField = pf::Weak<pf::TextField>(styles.get());
        owner.styleFolderButton = pf::Weak<pf::Button>(stylesButton.get());
        owner.filterFolderTextField = pf::Weak<pf::TextField>(filters.get());
        owner.filterFolderButton = pf::Weak<pf::Button>(filtersButton.get());
        owner.connectionsFolderTextField = pf::Weak<pf::TextField>(connections.get());
        owner.connectionFolderButton = pf::Weak<pf::Button>(connectionsButton.get());
      });
}

void PreferencesController::buildFormattingPanel(pf::NibContext& nib, PreferencesController& owner,
                                                 pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("When citations are formatted in the word processor:");
  // Places a check box and steps down by a line and 4 more, so the options appear in the order
  // they are made.
  const auto option = [&](const char* title) {
    auto b = layout.check(layout.line(40, 500), title);
    layout.down(L::kLine + 4);
    return b;
  };
  auto suggest = option("Suggest formatting the citations of a document");
  auto omit = option("Leave out the author or year a temporary citation leaves empty");
  auto merge = option("Merge citations of the same reference");
  nib.connect([&owner, suggest, omit, merge] {
    owner.suggestButton = pf::Weak<pf::Button>(suggest.get());
    owner.omitButton = pf::Weak<pf::Button>(omit.get());
    owner.mergeButton = pf::Weak<pf::Button>(merge.get());
  });
}

void PreferencesController::buildLibrariesPanel(pf::NibContext& nib, PreferencesController& owner,
                                                pf::View& view) {
  L layout(nib, owner, view);
  (void)layout.label(layout.line(L::kMargin, 200), "When Refloom starts:");
  // The four choices carry no tags here; only their position, 0 to 3, sets them apart, so a
  // reordering changes what a position means.
  auto action =
      layout.popup(layout.line(220, 320),
                   {"Open the most recently used library", "Open the libraries listed below",
                    "Ask for a library to open", "Show the library setup window"},
                   "onChangeLibraryAction:");
  layout.down(36);
  // The column takes 508 of the 520, the same 12 left over as in the duplicates table.
  auto table = layout.table<PrefsTableView>(layout.line(L::kMargin, 520, 200), {{"0", 508}});
  table->setHeaderView(nullptr);
  layout.down(210);
  auto add =
      layout.chooser(layout.line(L::kMargin, 170, 28), "Add Open Libraries", "addOpenlibraries:");
  auto remove =
      layout.chooser(layout.line(200, 150, 28), "Remove Library", "deleteSelectedLibrary:");
  layout.down(44);
  (void)layout.label(layout.line(L::kMargin, 200), "Desktop search of libraries:");
  // Unlike the popup for the start action, this one names no action.
  auto spotlight = layout.popup(layout.line(220, 200), {"Automatic", "Never", "Ask"});
  layout.down(36);
  auto showName =
      layout.check(layout.line(L::kMargin, 520), "Show the library's name in reference windows");
  // The helper takes a plain table view, so it serves this derived table class as well as the word
  // tables.
  OnSelectionChange(nib, owner, *table, "onLibrariesToOpenTableSelChanged:");
  nib.connect([&owner, action, table, add, remove, spotlight, showName] {
    owner.librariesToOpenAction = pf::Weak<pf::PopUpButton>(action.get());
    owner.librariesToOpenTable = pf::Weak<PrefsTableView>(table.get());
    owner.addOpenLibraries = pf::Weak<pf::Button>(add.get());
    owner.deleteSelectedLibraryButton = pf::Weak<pf::Button>(remove.get());
    owner.spotlightSupportChoice = pf::Weak<pf::PopUpButton>(spotlight.get());
    owner.showLibNameInRefWindowCheck = pf::Weak<pf::Button>(showName.get());
  });
}

void PreferencesController::buildPdfHandlingPanel(pf::NibContext& nib, PreferencesController& owner,
                                                  pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("Name PDF files attached to references:");
  auto options = layout.matrix(layout.line(40, 480, 6 * 22),
                               {"Keep the file's own name", "Author + Year + Title",
                                "Author + Year", "Author + Title", "Year + Author", "Custom..."},
                               "onBnClickedPdfAutoRenameOption:");
  // Each row's tag comes from kRenameOptionTags at the same position, so that table and the titles
  // above must keep one order: row 5, "Custom...", gets the sixth tag. Both need six entries for
  // this loop.
  for (long option = 0; option < 6; ++option)
    options->cellAtRow(option)->setTag(kRenameOptionTags[option]);
  layout.down(6 * 22 + 4);
  auto custom = layout.field(layout.line(60, 460, 40));
  // The custom pattern can't be typed into at first; whether it may be edited depends on the
  // choice made above it, and this state belongs to the initial one.
  custom->setEditable(false);
  // Steps over the pattern field, 40 high, and leaves 20 before the next group.
  layout.down(60);
  auto enable = layout.check(
      layout.line(L::kMargin, 520),
      "Import PDF files added to this folder automatically:", "onBnClickedPdfAutoImportEnable:");
  layout.down(30);
  auto path = layout.field(layout.line(40, 390));
  // The folder is not typed: the field shows a path, and the button beside it is the control for
  // choosing one. The field ends at 430, 10 before the button.
  path->setEditable(false);
  auto choose = layout.chooser(layout.line(440, 100, 26), "Select...",
                               "onBnClickedPdfAutoImportSelectFolder:");
  nib.connect([&owner, options, custom, enable, path, choose] {
    owner.pdfAutoRenameOptionsSuperview = pf::Weak<RadioMatrix>(options.get());
    owner.pdfAutoRenameCustomSpec = pf::Weak<pf::TextField>(custom.get());
    owner.pdfAutoImportEnable = pf::Weak<pf::Button>(enable.get());
    owner.pdfAutoImportPath = pf::Weak<pf::TextField>(path.get());
    owner.pdfAutoImportSelectFolderButton = pf::Weak<pf::Button>(choose.get());
  });
}

void PreferencesController::buildReadStatusPanel(pf::NibContext& nib, PreferencesController& owner,
                                                 pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("A reference counts as read:");
  // The three check boxes of this panel name no action, so the controller works with them only
  // through the members stored below.
  auto panes =
      layout.check(layout.line(40, 500), "When it is shown in the panes of the library window");
  layout.down(L::kLine + 4);
  auto rating = layout.check(layout.line(40, 500), "When its rating is changed");
  layout.down(L::kLine + 20);
  auto bold = layout.check(layout.line(L::kMargin, 520), "Show unread references in bold");
  nib.connect([&owner, panes, rating, bold] {
    owner.readIfOpenInLibWindowPanes = pf::Weak<pf::Button>(panes.get());
    owner.readIfRatingIsChanged = pf::Weak<pf::Button>(rating.get());
    owner.boldIfUnreadCheck = pf::Weak<pf::Button>(bold.get());
  });
}

void PreferencesController::buildReferenceTypesPanel(pf::NibContext& nib,
                                                     PreferencesController& owner, pf::View& view) {
  L layout(nib, owner, view);
  (void)layout.label(layout.line(L::kMargin, 200), "Default reference type:");
  // The list is made empty, since its reference types are not known to the layout.
  auto types = layout.popup(layout.line(220, 320), {}, "onPopupButton:");
  layout.down(50);
  (void)layout.label(layout.line(L::kMargin, 520),
                     "Rename reference types and the fields each of them uses:");
  // The references returned for this button and the two below are dropped because the controller
  // keeps no member for them; their actions are all that ties them to it.
  layout.down(30);
  (void)layout.chooser(layout.line(L::kMargin, 200, 28), "Modify Reference Types...",
                       "showRefEditor:");
  layout.down(50);
  (void)layout.chooser(layout.line(L::kMargin, 120, 28), "Import...", "onBnClickedImport:");
  (void)layout.chooser(layout.line(150, 120, 28), "Export...", "onBnClickedExport:");
  nib.connect([&owner, types] { owner.refTypesPopUp = pf::Weak<pf::PopUpButton>(types.get()); });
}

void PreferencesController::buildSortingPanel(pf::NibContext& nib, PreferencesController& owner,
                                              pf::View& view) {
  L layout(nib, owner, view);
  (void)layout.label(layout.line(L::kMargin, 250), "Ignore at the start of authors:");
  (void)layout.label(layout.line(290, 250), "Ignore at the start of titles:");
  layout.down(24);
  // Authors stand on the left and titles on the right, from x 290. Both tables are placed before
  // the step down, so they start at the same height; the 240 then clears their 230 and leaves 10.
  auto authors = WordTable<pf::TableView>(layout, layout.line(L::kMargin, 250, 230));
  auto titles = WordTable<pf::TableView>(layout, layout.line(290, 250, 230));
  layout.down(240);
  auto authorWord = layout.field(layout.line(L::kMargin, 250));
  auto titleWord = layout.field(layout.line(290, 250));
  // The two word fields get neighbouring tags, so they can be told apart although both report to
  // the same delegate.
  authorWord->setTag(kUntrackedTag);
  titleWord->setTag(kUntrackedTag + 1);
  layout.down(32);
  auto addAuthor =
      layout.button(layout.line(L::kMargin, 120, 28), "Add", "onAuthorStopWordAddButton:");
  auto removeAuthor =
      layout.button(layout.line(150, 120, 28), "Remove", "onAuthorStopWordRemoveButton:");
  auto addTitle = layout.button(layout.line(290, 120, 28), "Add", "onTitleStopWordAddButton:");
  auto removeTitle =
      layout.button(layout.line(420, 120, 28), "Remove", "onTitleStopWordRemoveButton:");
  // Each list has a source class of its own, so the author and title words stay separate from here
  // on.
  auto authorSource = nib.make<IgnoreInAuthorFieldsDataSource>();
  auto titleSource = nib.make<IgnoreInTitleFieldsDataSource>();
  // Each table sends its own action, so a handler knows which list changed without looking at the
  // sender.
  OnSelectionChange(nib, owner, *authors, "onAuthorTableViewSelChanged:");
  OnSelectionChange(nib, owner, *titles, "onTitleTableViewSelChanged:");
  nib.connect([&owner, authors, titles, authorWord, titleWord, addAuthor, removeAuthor, addTitle,
               removeTitle, authorSource, titleSource] {
    owner.authorTable = pf::Weak<pf::TableView>(authors.get());
    owner.titleTable = pf::Weak<pf::TableView>(titles.get());
    owner.authorTextField = pf::Weak<pf::TextField>(authorWord.get());
    owner.titleTextField = pf::Weak<pf::TextField>(titleWord.get());
    owner.addAuthorButton = pf::Weak<pf::Button>(addAuthor.get());
    owner.removeAuthorButton = pf::Weak<pf::Button>(removeAuthor.get());
    owner.addTitleButton = pf::Weak<pf::Button>(addTitle.get());
    owner.removeTitleButton = pf::Weak<pf::Button>(removeTitle.get());
    owner.authorDataSource = pf::Weak<IgnoreInAuthorFieldsDataSource>(authorSource.get());
    owner.titleDataSource = pf::Weak<IgnoreInTitleFieldsDataSource>(titleSource.get());
    // The pairs must not be crossed: the author source goes with the author table and the title
    // source with the title table, here and in the two lines after.
    authorSource->setTable(authors.get());
    titleSource->setTable(titles.get());
    authors->setDataSource(authorSource.get());
    titles->setDataSource(titleSource.get());
    authorWord->setDelegate(&owner);
    titleWord->setDelegate(&owner);
    // The four buttons start disabled, as in the change case panel, with no word typed and no row
    // chosen. The plain pointers are good for the loop because the block holds the references
    // behind them.
    for (pf::Button* b : {addAuthor.get(), removeAuthor.get(), addTitle.get(), removeTitle.get()})
      b->setEnabled(false);
  });
}

void PreferencesController::buildSyncPanel(pf::NibContext& nib, PreferencesController& owner,
                                           pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("Your online account, with which a library is kept in step:");
  // Makes a label with a field beside it, steps down 34 and returns the field; the label is not
  // kept.
  const auto row = [&](const char* title) {
    (void)layout.label(layout.line(L::kMargin, 130), title);
    auto f = layout.field(layout.line(160, 380));
    layout.down(34);
    return f;
  };
  auto email = row("E-mail address:");
  auto password = row("Password:");
  // The account's password is never shown as text.
  password->setSecure(true);
  auto library = row("Library kept:");
  // The library is shown here but not typed.
  library->setEditable(false);
  layout.down(6);
  auto automatic =
      layout.check(layout.line(L::kMargin, 520), "Sync automatically", "useSyncTimeFieldChanged:");
  layout.down(44);
  auto enable =
      layout.chooser(layout.line(L::kMargin, 200, 28), "Enable Sync...", "onRegisterOnline:");
  // This button is built directly and not through the layout, so its target, action, tag and place
  // in the view are set by hand below. Without the last of these it would never appear.
  auto learnMore =
      nib.make<OZHyperlinkButton>(localized("Learn more about sync"),
                                  pf::Font::systemFontOfSize(13), layout.line(240, 200, 28));
  learnMore->setTarget(&owner);
  learnMore->setAction(pf::Selector("onLearnMore:"));
  learnMore->setTag(kSelfMarkingTag);
  view.addSubview(learnMore);
  nib.connect([&owner, email, password, library, automatic, enable, learnMore] {
    owner.fieldOZWebEmailAdress = pf::Weak<pf::TextField>(email.get());
    owner.fieldOZWebPassword = pf::Weak<pf::TextField>(password.get());
    owner.fieldSyncLibrary = pf::Weak<pf::TextField>(library.get());
    owner.buttonSyncAutomatically = pf::Weak<pf::Button>(automatic.get());
    owner.buttonRegisterOnline = pf::Weak<pf::Button>(enable.get());
    // Kept as a plain button: the link button's own type is not needed after this point.
    owner.buttonLearnMore = pf::Weak<pf::Button>(learnMore.get());
  });
}

void PreferencesController::buildTempCitesPanel(pf::NibContext& nib, PreferencesController& owner,
                                                pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("Citations typed into a document between delimiters:");
  // Places a label 150 wide at x and its field 5 beyond it, so with x 280 the field starts at 435.
  // It doesn't step down, which lets two symbols share a row; the caller moves on. A one-character
  // field is 40 wide, any other 90.
  const auto symbol = [&](double x, const char* title, bool oneCharacter) {
    (void)layout.label(layout.line(x, 150), title);
    auto f = layout.field(layout.line(x + 155, oneCharacter ? 40 : 90));
    // Each one-character field gets a formatter of its own. The notes indicator is made without
    // one, so this limit doesn't apply to it.
    if (oneCharacter) f->setFormatter(pf::make<OZOneCharFieldFormatter>());
    return f;
  };
  auto open = symbol(L::kMargin, "Opening delimiter:", true);
  auto close = symbol(280, "Closing delimiter:", true);
  layout.down(34);
  auto recNum = symbol(L::kMargin, "Record number marker:", true);
  auto prefix = symbol(280, "Prefix marker:", true);
  layout.down(34);
  auto notes = symbol(L::kMargin, "Notes indicator:", false);
  layout.down(40);
  // The check box and the popup beside it form one setting and send the same action, so one method
  // answers a change of either.
  auto useField =
      layout.check(layout.line(L::kMargin, 260), "Identify references by", "useFieldChanged:");
  auto field = layout.popup(layout.line(280, 200), {"Label", "Accession Number", "Call Number"},
                            "useFieldChanged:");
  layout.down(44);
  (void)layout.label(layout.line(L::kMargin, 200), "Examples:");
  layout.down(26);
  // Makes a read-only line and steps down. The text is not set here; the lines start without an
  // example.
  const auto example = [&] {
    auto f = layout.field(layout.line(40, 500));
    f->setEditable(false);
    layout.down(30);
    return f;
  };
  auto typical = example();
  auto withPrefix = example();
  auto note = example();
  nib.connect(
      [&owner, open, close, recNum, prefix, notes, useField, field, typical, withPrefix, note] {
        owner.leftDelimiterTextField = pf::Weak<pf::TextField>(open.get());
        owner.rightDelimiterTextField = pf::Weak<pf::TextField>(close.get());
        owner.recNumMarkerTextField = pf::Weak<pf::TextField>(recNum.get());
        owner.prefixMarkerTextField = pf::Weak<pf::TextField>(prefix.get());
        owner.notesIndicatorTextField = pf::Weak<pf::TextField>(notes.get());
        owner.useFieldButton = pf::Weak<pf::Button>(useField.get());
        owner.fieldPopup = pf::Weak<pf::PopUpButton>(field.get());
        owner.notesTypicalCite = pf::Weak<pf::TextField>(typical.get());
        owner.notesPrefixCite = pf::Weak<pf::TextField>(withPrefix.get());
        owner.notesNoteCite = pf::Weak<pf::TextField>(note.get());
        // Only the five fields that can be edited get the controller as delegate. The three
        // example lines are left out, as nothing is typed into them.
        for (pf::TextField* f : {open.get(), close.get(), recNum.get(), prefix.get(), notes.get()})
          f->setDelegate(&owner);
      });
}

void PreferencesController::buildTermListsPanel(pf::NibContext& nib, PreferencesController& owner,
                                                pf::View& view) {
  L layout(nib, owner, view);
  layout.heading("Term lists:");
  // Each option is a check box without an action, placed one below the other in the order of the
  // calls.
  const auto option = [&](const char* title) {
    auto b = layout.check(layout.line(40, 500), title);
    layout.down(L::kLine + 4);
    return b;
  };
  auto suggest = option("Suggest terms as you type");
  auto importing = option("Add the terms of imported references to the term lists");
  auto entry = option("Add the terms you type into references to the term lists");
  nib.connect([&owner, suggest, importing, entry] {
    // This is suggestCheckbox, for terms while typing; suggestButton belongs to the formatting
    // panel and concerns citations. The local name is the same in both builders, so the members
    // are easily mixed up.
    owner.suggestCheckbox = pf::Weak<pf::Button>(suggest.get());
    owner.updateWhenImportingCheckbox = pf::Weak<pf::Button>(importing.get());
    owner.updateDuringDataEntryCheckbox = pf::Weak<pf::Button>(entry.get());
  });
}

void PreferencesController::buildOpenURLPanel(pf::NibContext& nib, PreferencesController& owner,
                                              pf::View& view) {
  L layout(nib, owner, view);
  (void)layout.label(layout.line(L::kMargin, 520), "Orvik Base URL:");
  layout.down(24);
  auto base = layout.field(layout.line(L::kMargin, 520));
  layout.down(40);
  (void)layout.label(layout.line(L::kMargin, 520), "OpenURL Arguments:");
  layout.down(24);
  // The arguments get a field 60 high, more than a single line; the step of 76 clears it and
  // leaves 16.
  auto arguments = layout.field(layout.line(L::kMargin, 520, 60));
  layout.down(76);
  auto useLog =
      layout.check(layout.line(L::kMargin, 520),
                   "Keep a log of online searches in this file:", "onLogfileCheckBoxHit:");
  layout.down(30);
  // Unlike the path for the automatic PDF import, this one is left editable, so a log file can be
  // typed as well as chosen. The widths match that row: the field ends at 430 and the button
  // starts at 440.
  auto logPath = layout.field(layout.line(40, 390));
  auto chooseLog = layout.chooser(layout.line(440, 100, 26), "Choose...", "onLogfileChooseButton:");
  layout.down(50);
  // This option concerns attached files and not OpenURL, yet it is built and stored with this
  // panel.
  auto pdf = layout.check(layout.line(L::kMargin, 520),
                          "Copy attached PDF files into the library and link them relatively");
  nib.connect([&owner, base, arguments, useLog, logPath, chooseLog, pdf] {
    owner.baseURLTextField = pf::Weak<pf::TextField>(base.get());
    // These are the arguments of the link; the resolver's address is a different member,
    // openURLPathTextField, set by the full text panel.
    owner.openURLArguments = pf::Weak<pf::TextField>(arguments.get());
    owner.useLogfileCheck = pf::Weak<pf::Button>(useLog.get());
    owner.logfilePathTextField = pf::Weak<pf::TextField>(logPath.get());
    owner.selectLogfileButton = pf::Weak<pf::Button>(chooseLog.get());
    owner.pdfCheck = pf::Weak<pf::Button>(pdf.get());
  });
}
