// The style editor window: its page outline, page switches that store and load, the edited
// mark, the help topics, and the Output Styles menu that opens editors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/MoVisibleLayoutManager.h"
#include "app/styles/Window/MoVisibleTextFieldCell.h"
#include "app/styles/Window/OZStyleEditorController.h"
#include "app/styles/Window/RefTemplateTable.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "app/styles/Window/StyleEditorPages.h"
#include "app/styles/Window/StyleMenus.h"
#include "app/styles/Window/StylesUIServices.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Font.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/LayoutManager.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace fs = std::filesystem;
using Ovalith::BibStyleRec;
using Ovalith::StylePaths::ToWide;

namespace {

class StyleEditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    (void)Refloom::ApplicationUserDefaults();
    fs::create_directories(user());
    Ovalith::StylePaths::SetBuiltInFolder(ToWide(home.path() / "app" / "Styles"));
    Common::Preferences::strStylesFolder = ToWide(user());
  }
  fs::path user() const { return home.path() / "Documents" / "Refloom" / "Styles"; }

  pf::Ref<StyleEditorDocument> Opened(const std::string& name, const BibStyleRec& style = {}) {
    const fs::path file = user() / (name + ".ozs");
    EXPECT_TRUE(Ovalith::StyleFile::SaveStyle(file, style));
    auto doc = StyleEditorDocument::initWithContentsOfFile_ofType(
        pf::String::fromUtf8(file.string()).value(), StyleEditorDocument::kFileType);
    doc->makeWindowControllers();
    return doc;
  }
  static OZStyleEditorController& ControllerOf(StyleEditorDocument& doc) {
    return dynamic_cast<OZStyleEditorController&>(*doc.windowControllers().front());
  }
  static BibStyleRec Read(const pf::String& path) {
    BibStyleRec style;
    EXPECT_TRUE(
        Ovalith::StyleFile::ReadStyle(path.utf8().value(), style, Ovalith::StyleFile::Codes::kAny));
    return style;
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
};

void CollectSlots(const std::vector<pf::Ref<StyleTreeItem>>& items, std::multiset<long>& slots,
                  std::vector<std::string>& rows) {
  for (const auto& item : items) {
    rows.push_back(item->string().displayUtf8() + "/" + std::to_string(item->slot));
    if (item->children.empty())
      slots.insert(item->slot);
    else
      CollectSlots(item->children, slots, rows);
  }
}

// The shipped tree resource and the built-in one are the same outline, and it shows every
// page slot exactly once, its first row a page.
TEST_F(StyleEditorWindowTest, ThePageTreeShowsEverySlotOnce) {
  std::ifstream in(fs::path(REFLOOM_SOURCE_DIR) / "resources/English.lproj/StyleEditorTree");
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<pf::Value> shipped = pf::PlistCodec::decode(text.str());
  ASSERT_TRUE(shipped && shipped->find("Style Editor"));
  std::multiset<long> slots;
  std::vector<std::string> rows, builtInRows;
  const auto tree = OZStyleEditorController::parseTree(*shipped->find("Style Editor"));
  CollectSlots(tree, slots, rows);
  std::multiset<long> unused;
  CollectSlots(OZStyleEditorController::parseTree(
                   *OZStyleEditorController::defaultStyleProps().find("Style Editor")),
               unused, builtInRows);
  EXPECT_EQ(rows, builtInRows);
  ASSERT_EQ(slots.size(), std::size_t(OZStyleEditorController::kSlotCount));
  for (long slot = 0; slot < OZStyleEditorController::kSlotCount; ++slot)
    EXPECT_EQ(slots.count(slot), 1u) << slot;
  ASSERT_FALSE(tree.empty());
  EXPECT_TRUE(tree.front()->children.empty());
  // A row without a slot is a group label; a group's element 0 names it.
  const auto parsed = OZStyleEditorController::parseTree(pf::Value(pf::Value::Array{
      pf::Value("Page/3"), pf::Value(pf::Value::Array{pf::Value("Group"), pf::Value("Inner/7")})}));
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]->slot, 3);
  EXPECT_EQ(parsed[1]->slot, -1);
  ASSERT_EQ(parsed[1]->children.size(), 1u);
  EXPECT_EQ(parsed[1]->children[0]->slot, 7);
}

// A page switch stores the page left, loading never marks the window edited but a click
// does, a group row keeps the page, and a save or revert reaches the page on screen.
TEST_F(StyleEditorWindowTest, PagesStoreWhenLeftAndLoadWithoutMarkingTheWindow) {
  auto doc = Opened("Switching");
  OZStyleEditorController& window = ControllerOf(*doc);
  EXPECT_EQ(window.currentSlot(), 0);
  EXPECT_TRUE(window.window()->isVisible());
  ASSERT_TRUE(window.selectSlot(3));
  EXPECT_FALSE(doc->isDocumentEdited());

  auto* numbers = dynamic_cast<StylePageNumbersPage*>(window.currentPanel());
  ASSERT_TRUE(numbers);
  numbers->m_nFormat->cellAtRow(4)->performClick();
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_TRUE(window.window()->isDocumentEdited());
  EXPECT_EQ(doc->style()->pageNumberFormat, 0);  // not stored until the page is left
  ASSERT_TRUE(window.selectSlot(4));
  EXPECT_EQ(doc->style()->pageNumberFormat, 3);

  // A group row cannot be chosen: the page on screen stays.
  pf::OutlineView& outline = *window.styleEditOutlineView();
  for (long row = 0; row < outline.numberOfRows(); ++row) {
    auto* item = dynamic_cast<StyleTreeItem*>(outline.itemAtRow(row));
    if (item && !item->children.empty()) {
      EXPECT_FALSE(window.outlineView_shouldSelectItem(outline, item));
      outline.selectRowIndexes_byExtendingSelection({row}, false);
      window.outlineViewSelectionDidChange(&outline);
      break;
    }
  }
  EXPECT_EQ(window.currentSlot(), 4);

  // An edit on the page on screen reaches the file with the save.
  auto* journal = dynamic_cast<StyleJournalPage*>(window.currentPanel());
  ASSERT_TRUE(journal);
  journal->m_bStripPeriods->performClick();
  doc->saveDocument();
  EXPECT_FALSE(doc->isDocumentEdited());
  const BibStyleRec saved = Read(doc->fileName());
  EXPECT_TRUE(saved.journalNames.stripPeriods);
  EXPECT_EQ(saved.pageNumberFormat, 3);

  // A revert shows the file again and leaves the window unedited.
  journal->m_bStripPeriods->performClick();
  EXPECT_TRUE(doc->isDocumentEdited());
  doc->revertDocumentToSaved();
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_TRUE(StyleEditorPage::IsOn(*journal->m_bStripPeriods));
}

// A text field of the window is edited through the window's field editor, whose layout
// manager marks the spaces typed.
TEST_F(StyleEditorWindowTest, TextFieldsShowTheirSpacesThroughTheFieldEditorWhileEdited) {
  auto doc = Opened("Marks");
  OZStyleEditorController& controller = ControllerOf(*doc);
  ASSERT_TRUE(controller.selectSlot(8));
  auto* page = dynamic_cast<StyleAuthorListPage*>(controller.currentPanel());
  ASSERT_TRUE(page);
  pf::Window& window = *controller.window();
  pf::TextView* editor = window.fieldEditor_forObject(true, page->m_strBetweenTwo1.get());
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isFieldEditor());
  auto* marks = dynamic_cast<MoVisibleLayoutManager*>(&editor->layoutManager());
  ASSERT_TRUE(marks);

  page->m_strBetweenTwo1->setStringValue(u"");
  ASSERT_TRUE(window.makeFirstResponder(page->m_strBetweenTwo1.get()));
  EXPECT_EQ(page->m_strBetweenTwo1->currentEditor(), editor);
  page->m_strBetweenTwo1->userReplaceCharacters(pf::Range{0, 0}, pf::String(u" & "));
  EXPECT_EQ(editor->string().displayUtf8(), " & ");
  const auto shown = marks->invisibleMarksForGlyphRange(pf::Range{0, 3});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].source, MoVisibleLayoutManager::spaceRect);
  EXPECT_EQ(shown[1].source, MoVisibleLayoutManager::spaceRect);
  EXPECT_LT(shown[0].rect.minX(), shown[1].rect.minX());

  // Leaving the field leaves the editor empty; the field keeps its text.
  ASSERT_TRUE(window.makeFirstResponder(nullptr));
  EXPECT_EQ(page->m_strBetweenTwo1->currentEditor(), nullptr);
  EXPECT_TRUE(editor->string().empty());
  EXPECT_EQ(page->m_strBetweenTwo1->stringValue(), pf::String(u" & "));
}

TEST_F(StyleEditorWindowTest, TheHelpTopicFollowsThePageShown) {
  auto doc = Opened("Help");
  OZStyleEditorController& window = ControllerOf(*doc);
  const std::pair<long, std::string> topics[] = {
      {0, "Style About this Style"},        {7, "Style Citations Ambiguous Citations"},
      {12, "Style Bibliography Templates"}, {22, "Style Footnotes Templates"},
      {29, "Style Title Capitalization"},   {32, "Style Separation & Punctuation"},
  };
  for (const auto& [slot, topic] : topics) {
    ASSERT_TRUE(window.selectSlot(slot));
    EXPECT_EQ(window.secretIdentity().displayUtf8(), topic) << slot;
  }
}

// The Output Styles menu: its fixed items come from the command table and go to the style
// menus; validation puts the favourites after them; New Style and a style named in
// "EditSelectedStyle" open editor windows, once per file.
TEST_F(StyleEditorWindowTest, TheOutputStylesMenuOpensEditors) {
  if (!pf::DocumentController::sharedIfAny()) {
    ASSERT_TRUE(pf::DocumentController::install(pf::make<pf::DocumentController>()));
  }
  for (const char* name : {"Harbour", "Meadow"})
    ASSERT_TRUE(
        Ovalith::StyleFile::SaveStyle(user() / (std::string(name) + ".ozs"), BibStyleRec{}));
  Refloom::OZApplicationParts& parts = Refloom::OZApplicationParts::shared();
  Refloom::Styles::RegisterWindowParts(parts);
  pf::NibRegistry::shared().add(Refloom::CoreWindow::kMainMenuNibName,
                                &Refloom::CoreWindow::buildMainMenu);
  ASSERT_TRUE(pf::NibRegistry::shared().load(Refloom::CoreWindow::kMainMenuNibName,
                                             pf::Application::shared()));
  pf::Menu* styles = nullptr;
  for (const auto& top : pf::Application::shared().mainMenu()->items())
    if (top->submenu())
      for (const auto& item : top->submenu()->items())
        if (item->submenu() && item->title().displayUtf8() == "Output Styles")
          styles = item->submenu();
  ASSERT_TRUE(styles);
  ASSERT_GE(styles->numberOfItems(), StyleMenus::kFixedItems);
  long commands = 0;
  for (const Controller::ControllerCommand& c : Controller::ControllerCommands())
    if (c.place == Controller::MainMenuPlace::kOutputStyles) {
      pf::MenuItem* item = styles->itemAtIndex(commands++);
      EXPECT_EQ(item->action().text(), c.selector);
      // The style manager's item goes to the content managers, the others to the menus.
      if (c.performer == Controller::Performer::kStyleMenus) {
        EXPECT_EQ(item->target(), &StyleMenus::shared());
      }
    }
  EXPECT_EQ(commands + 1, StyleMenus::kFixedItems);

  StyleMgrFactory::shared().selectStyle(pf::String(u"Meadow"));
  StyleMgrFactory::shared().addToFavorites(pf::String(u"Harbour"));
  pf::MenuItem* edit = styles->itemAtIndex(1);
  EXPECT_TRUE(StyleMenus::shared().validateMenuItem(*edit));
  EXPECT_EQ(edit->title().displayUtf8().find("Meadow") != std::string::npos, true);
  std::vector<std::string> favourites;
  for (long i = StyleMenus::kFixedItems; i < styles->numberOfItems(); ++i)
    favourites.push_back(styles->itemAtIndex(i)->title().displayUtf8() +
                         (styles->itemAtIndex(i)->state() == 1 ? " *" : ""));
  EXPECT_EQ(favourites, (std::vector<std::string>{"Harbour", "Meadow *"}));

  // Edit Style opens the current style's editor; asking again brings the same one.
  pf::DocumentController& dc = pf::DocumentController::shared();
  const std::size_t before = dc.documents().size();
  StyleMenus::shared().recentStyleDoc(edit);
  ASSERT_EQ(dc.documents().size(), before + 1);
  auto* meadow = dynamic_cast<StyleEditorDocument*>(dc.documents().back().get());
  ASSERT_TRUE(meadow);
  EXPECT_EQ(fs::path(meadow->fileName().utf8().value()).filename(), "Meadow.ozs");
  ASSERT_EQ(meadow->windowControllers().size(), 1u);
  pf::NotificationCenter::defaultCenter().post("EditSelectedStyle",
                                               pf::Value((user() / "Meadow.ozs").string()));
  EXPECT_EQ(dc.documents().size(), before + 1);

  StyleMenus::shared().newStyleDoc(nullptr);
  ASSERT_EQ(dc.documents().size(), before + 2);
  auto* untitled = dynamic_cast<StyleEditorDocument*>(dc.documents().back().get());
  ASSERT_TRUE(untitled);
  EXPECT_FALSE(untitled->fileURL());
  EXPECT_EQ(untitled->windowControllers().size(), 1u);
  pf::Application::shared().setMainMenu(nullptr);
}

// Small caps show upper case without changing the text; a run whose upper case is longer
// (a sharp s) shows the whole text as stored. The toggle adds and removes the attribute.
TEST_F(StyleEditorWindowTest, SmallCapsAreShownUpperCaseAndToggle) {
  auto text = pf::make<pf::AttributedString>(pf::String(u"Author Year"));
  EXPECT_FALSE(RefTemplateGlyphGenerator::makeModifiedAttrString(*text));
  text->addAttribute(OZSmallCapsAttributeName, pf::Value(std::int64_t(1)), pf::Range{0, 6});
  pf::Ref<pf::AttributedString> shown = RefTemplateGlyphGenerator::makeModifiedAttrString(*text);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->string(), pf::String(u"AUTHOR Year"));
  EXPECT_EQ(text->string(), pf::String(u"Author Year"));
  auto sharp = pf::make<pf::AttributedString>(pf::String(u"Stra\u00DFe Year"));
  sharp->addAttribute(OZSmallCapsAttributeName, pf::Value(std::int64_t(1)), pf::Range{0, 6});
  EXPECT_FALSE(RefTemplateGlyphGenerator::makeModifiedAttrString(*sharp));

  const pf::AttributedString::Attributes plain;
  const auto on = SmallCapsAttributeHandler(true).convertAttributes(plain);
  EXPECT_EQ(on.at(OZSmallCapsAttributeName).integerValue(), 1);
  EXPECT_EQ(SmallCapsAttributeHandler(false).convertAttributes(on).count(OZSmallCapsAttributeName),
            0u);

  // A row index outside the table changes nothing.
  auto table = pf::make<RefTemplateTable>(pf::Rect(0, 0, 300, 200));
  table->addRowWithTitle_contents(pf::String(u"Generic"), pf::String(u"Title"));
  table->insert_into(pf::String(u"x"), -1);
  table->insert_into(pf::String(u"x"), 1);
  EXPECT_EQ(table->getTextViewForRow(0)->string(), pf::String(u"Title"));
  table->insert_into(pf::String(u" Year"), 0);
  EXPECT_NE(table->getTextViewForRow(0)->string(), pf::String(u"Title"));

  // The row's text view: small caps toggled on the selection, the menu item checked while
  // typing has it.
  auto* view = dynamic_cast<CopyPasteDeferringTV*>(table->getTextViewForRow(0));
  ASSERT_TRUE(view);
  view->setString(pf::String(u"Author Year"));
  view->setSelectedRange(pf::Range{0, 6});
  // Its context menu pastes plain text and has Small Caps in its Font submenu.
  ASSERT_TRUE(view->menu());
  pf::MenuItem* fontItem = view->menu()->itemWithTitle(Common::localized("Font"));
  ASSERT_TRUE(fontItem && fontItem->submenu());
  pf::MenuItem* item = fontItem->submenu()->itemWithTitle(Common::localized("Small Caps"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->action(), pf::Selector("smallcaps:"));
  int plainPastes = 0;
  for (const pf::Ref<pf::MenuItem>& entry : view->menu()->items()) {
    EXPECT_NE(entry->action(), pf::Selector("paste:"));
    plainPastes += entry->action() == pf::Selector("pasteAsPlainText:");
  }
  EXPECT_EQ(plainPastes, 1);
  // The row's layout manager makes its glyphs through the template glyph generator: the
  // glyphs the display draws follow the toggle, the text keeps its case.
  pf::LayoutManager& layout = view->layoutManager();
  ASSERT_TRUE(dynamic_cast<MoVisibleLayoutManager*>(&layout));
  ASSERT_TRUE(dynamic_cast<RefTemplateGlyphGenerator*>(&layout.glyphGenerator()));
  for (const bool expected : {true, false}) {
    view->smallcaps(nullptr);
    EXPECT_EQ(view->textStorage().attributeAt(OZSmallCapsAttributeName, 2).isInteger(), expected);
    EXPECT_FALSE(view->textStorage().attributeAt(OZSmallCapsAttributeName, 8).isInteger());
    EXPECT_TRUE(view->validateMenuItem(*item));
    EXPECT_EQ(item->state(), expected ? 1 : 0);
    EXPECT_EQ(layout.shownString(), pf::String(expected ? u"AUTHOR Year" : u"Author Year"));
    EXPECT_EQ(view->string(), pf::String(u"Author Year"));
  }
  // Glyph by glyph, through the generator to the real storage: characters, glyphs and the
  // tab's glyph that draws nothing of its own. A sharp s shows the whole text as stored.
  const struct {
    const char16_t* text;
    const char16_t* shown;
  } smallCapsCases[] = {{u"ab\tcd", u"AB\tCD"}, {u"stra\u00DFe x", u"stra\u00DFe x"}};
  for (const auto& c : smallCapsCases) {
    view->setString(pf::String(c.text));
    view->textStorage().addAttribute(OZSmallCapsAttributeName, pf::Value(std::int64_t(1)),
                                     pf::Range{0, view->textStorage().length()});
    const std::u16string shownText(c.shown);
    ASSERT_EQ(layout.numberOfGlyphs(), shownText.size());
    for (std::size_t g = 0; g < shownText.size(); ++g) {
      EXPECT_EQ(layout.glyphAtIndex(g), pf::Glyph(shownText[g])) << g;
      EXPECT_EQ(layout.characterIndexForGlyphAtIndex(g), g);
      EXPECT_EQ(layout.intAttribute_forGlyphAtIndex(pf::kGlyphAttributeNull, g),
                shownText[g] == u'\t' ? 1 : 0);
    }
    EXPECT_EQ(view->string(), pf::String(c.text));
  }
  view->setString(pf::String(u"Author Year"));
  view->setSelectedRange(pf::Range{0, 6});

  // Paste brings plain text in as typed; copy gives plain text. A delegate that handles an
  // operation has it; one that declines leaves it to the view.
  struct Delegate : pf::Object, TemplatePasteboardDelegate {
    bool take = false;
    int asked = 0;
    bool readSelectionFromPasteboard(pf::Pasteboard&) override {
      ++asked;
      return take;
    }
  };
  auto pasteboard = pf::Pasteboard::general();
  pasteboard->declareTypes({pf::Pasteboard::kStringType, pf::Pasteboard::kRtfType}, nullptr);
  pasteboard->setString("Pages", pf::Pasteboard::kStringType);
  pasteboard->setString("{\\rtf1 {\\b Pages}}", pf::Pasteboard::kRtfType);
  view->setSelectedRange(pf::Range{7, 4});
  auto delegate = pf::make<Delegate>();
  table->setPBDelegate_forRow(delegate.get(), 0);
  EXPECT_EQ(table->pBDelegateForRow(0), delegate.get());
  EXPECT_EQ(table->pBDelegateForRow(1), nullptr);
  delegate->take = true;
  view->paste(nullptr);
  EXPECT_EQ(view->string(), pf::String(u"Author Year"));
  delegate->take = false;
  view->paste(nullptr);
  EXPECT_EQ(delegate->asked, 2);
  EXPECT_EQ(view->string(), pf::String(u"Author Pages"));
  EXPECT_EQ(
      view->preferredPasteboardTypeFromArray_restrictedToTypesFromArray(pasteboard->types(), {}),
      pf::Pasteboard::kStringType);
  view->setSelectedRange(pf::Range{0, 6});
  view->copy(nullptr);
  EXPECT_EQ(pasteboard->types(), std::vector<std::string>{pf::Pasteboard::kStringType});
  EXPECT_EQ(pasteboard->stringForType(pf::Pasteboard::kStringType), "Author");
}

// The marks of tabs, spaces, no-break spaces and line ends, where the layout reports their
// glyphs (12-point text: glyphs 6 wide, lines 15 high, 5 of padding): drawn over the
// glyphs, from the parts of the picture that show them.
TEST_F(StyleEditorWindowTest, InvisibleCharactersAreMarkedWhereTheirGlyphsAre) {
  auto view = pf::make<pf::TextView>(pf::Rect(0, 0, 200, 100));
  auto layout = pf::make<MoVisibleLayoutManager>();
  view->replaceLayoutManager(layout);
  ASSERT_TRUE(layout->invisibles && layout->invisibles->isValid());
  EXPECT_EQ(layout->invisibles->size(), (pf::Size{20, 6}));
  view->setTypingAttributes(
      {{pf::FontAttributeName, pf::Value(pf::Ref<pf::Object>(pf::Font::userFontOfSize(12)))}});
  using M = MoVisibleLayoutManager;
  const struct {
    const char* what;
    double width;
    const char16_t* text;
    pf::Range drawn;
    std::vector<M::Mark> marks;
  } cases[] = {
      {"each kind centred on its glyph; a line end after the glyph before it",
       200,
       u"a\tb c\u00A0d\ne",
       pf::Range{0, 9},
       {{M::tabRect, {11, 4, 6, 6}},
        {M::spaceRect, {25, 7, 1, 1}},
        {M::noBreakSpaceRect, {36, 5, 4, 4}},
        {M::returnRect, {47, 4, 7, 6}}}},
      {"a line end first in the range starts its own line",
       200,
       u"ab\r\ncd",
       pf::Range{3, 3},
       {{M::returnRect, {5, 4, 7, 6}}}},
      {"a line end after a glyph at the right edge starts its own line",
       30,
       u"abcd\nx",
       pf::Range{0, 6},
       {{M::returnRect, {5, 4, 7, 6}}}},
      {"other characters draw nothing", 200, u"abc", pf::Range{0, 3}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->setFrameSize(pf::Size{c.width, 100});
    view->setString(pf::String(c.text));
    pf::GraphicsContext context(true);
    int glyphDraws = 0;
    pf::LayoutManager::Drawing drawing{context, nullptr,
                                       [&](pf::Range, pf::Point) { ++glyphDraws; }};
    {
      pf::LayoutManager::DrawingScope scope(*layout, drawing);
      layout->drawGlyphsForGlyphRange_atPoint(c.drawn, view->textContainerOrigin());
    }
    EXPECT_EQ(glyphDraws, 1);
    ASSERT_EQ(context.drawList().size(), c.marks.size());
    for (std::size_t k = 0; k < c.marks.size(); ++k) {
      const pf::DrawOp& op = context.drawList()[k];
      EXPECT_EQ(op.kind, pf::DrawOp::Kind::Image);
      EXPECT_EQ(op.image.get(), layout->invisibles.get());
      EXPECT_EQ(op.source, c.marks[k].source) << k;
      EXPECT_EQ(op.rect, c.marks[k].rect) << k;
    }
  }
  // Outside a drawing nothing is drawn and nothing fails.
  layout->drawGlyphsForGlyphRange_atPoint(pf::Range{0, 3}, pf::Point{});

  // A text cell of a text view gives it the marks, with the typesetter the cell asks for.
  auto cellView = pf::make<pf::TextView>(pf::Rect(0, 0, 100, 20));
  auto cell = pf::make<MoVisibleTextFieldCell>(cellView.get());
  cell->initTextCell(pf::String(u"Title"));
  EXPECT_EQ(cell->stringValue(), pf::String(u"Title"));
  ASSERT_TRUE(dynamic_cast<MoVisibleLayoutManager*>(&cellView->layoutManager()));
  EXPECT_EQ(cellView->layoutManager().typesetterBehavior(), 1);
  EXPECT_FALSE(cellView->layoutManager().usesFontLeading());
  auto lone = pf::make<MoVisibleTextFieldCell>();
  lone->initTextCell(pf::String(u"Title"));
  EXPECT_EQ(lone->stringValue(), pf::String(u"Title"));

  // The style editor's field editor and its text pages show the marks.
  auto controller = pf::make<OZStyleEditorController>();
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
  pf::TextView* fieldEditor = controller->windowWillReturnFieldEditor_toObject(*window, nullptr);
  ASSERT_TRUE(fieldEditor);
  EXPECT_TRUE(dynamic_cast<MoVisibleLayoutManager*>(&fieldEditor->layoutManager()));
}

}  // namespace
