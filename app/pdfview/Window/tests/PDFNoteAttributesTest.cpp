// The note attribute commands of the PDF view on a real PDF: what each acts on, the
// defaults they store without an active note, and when each may act.
#include <gtest/gtest.h>

#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/Event.h"
#include "pf/UserDefaults.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"

namespace {

using Kind = pf::pdf::Annotation::Kind;
using Refloom::PDFDisplayView;

pf::Ref<pf::MenuItem> item(const char* action, long tag) {
  auto i = pf::make<pf::MenuItem>(pf::String(), pf::Selector(action));
  i->setTag(tag);
  return i;
}

class NoteAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    c.pages = {"Ledger of the Ostermoor sluices"};
    ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "n.pdf", c));
    document = Refloom::OZPDFDocument::initWithURL((dir.path() / "n.pdf").string());
    ASSERT_TRUE(document);
    view->setDocument(document);
  }
  pf::pdf::Annotation* add(Kind kind) {
    auto note = pf::make<pf::pdf::Annotation>(kind, pf::Rect(100, 100, 60, 40));
    view->addAnnotation_toPage(note, view->currentPage());
    return note.get();
  }

  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  // The defaults the commands store are this test's own: tests run side by side.
  pf::test::ScopedPreferences prefs{dir.path() / "prefs"};
  pf::Ref<Refloom::OZPDFDocument> document;
  pf::Ref<PDFDisplayView> view = pf::make<PDFDisplayView>();
};

TEST_F(NoteAttributes, CommandsChangeTheActiveNoteOnlyWhereItHasThatAttribute) {
  pf::pdf::Annotation* circle = add(Kind::Circle);
  view->onAnnoLineWidth(item("onAnnoLineWidth:", 6).get());
  EXPECT_EQ(circle->border()->lineWidth, 10);
  // Dashed gives the dashed style with the pattern, so that the dashes show.
  view->onAnnoLineStyle(item("onAnnoLineStyle:", 10).get());
  EXPECT_EQ(circle->border()->style, 1);
  EXPECT_EQ(circle->border()->dashPattern, (std::vector<double>{28, 14}));
  view->onAnnoLineStyle(item("onAnnoLineStyle:", 9).get());
  EXPECT_EQ(circle->border()->style, 0);
  EXPECT_TRUE(circle->border()->dashPattern.empty());
  view->onAnnoColor(item("onAnnoColor:", 2).get());
  EXPECT_EQ(circle->color(), (pf::pdf::Rgba{1, 0.5, 0, 1}));
  // Line ends are for lines: an active circle keeps its own.
  view->setToolMode(Refloom::NoteToolMode);
  view->setAnnotationMode(Refloom::LineAnnotationMode);
  view->onAnnoLineStartEndStyle(item("onAnnoLineStartEndStyle:", 14).get());
  EXPECT_EQ(circle->startLineStyle(), pf::pdf::LineStyle::None);
  EXPECT_EQ(circle->endLineStyle(), pf::pdf::LineStyle::None);

  pf::pdf::Annotation* line = add(Kind::Line);
  view->onAnnoLineStartEndStyle(item("onAnnoLineStartEndStyle:", 13).get());
  EXPECT_EQ(line->startLineStyle(), pf::pdf::LineStyle::None);
  EXPECT_EQ(line->endLineStyle(), pf::pdf::LineStyle::ClosedArrow);

  // A free-text note takes the font colour of the item.
  pf::pdf::Annotation* text = add(Kind::FreeText);
  view->onAnnoColor(item("onAnnoColor:", 6).get());
  EXPECT_EQ(text->fontColor(), (pf::pdf::Rgba{0.501, 0, 0.501, 1}));

  // Without an active note the line tool's defaults are stored.
  view->setActiveAnnotationOZ(nullptr);
  view->onAnnoLineStartEndStyle(item("onAnnoLineStartEndStyle:", 14).get());
  view->onAnnoLineWidth(item("onAnnoLineWidth:", 99).get());
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  EXPECT_EQ(defaults.integerForKey("LineNoteStartLineStyle"), 5);
  EXPECT_EQ(defaults.integerForKey("LineNoteEndLineStyle"), 5);
  EXPECT_EQ(defaults.integerForKey("LineNoteLineWidth"), 1);

  // Delete removes the active note (held here, since the page no longer holds it).
  const pf::Ref<pf::pdf::Annotation> deleted(line);
  view->setActiveAnnotationOZ(line);
  view->keyDown(pf::Event::keyDown(51, u"\x7f"));
  EXPECT_EQ(deleted->page(), nullptr);
  EXPECT_EQ(view->currentPage()->annotations().size(), 2u);
}

// Selecting a free-text note made elsewhere leaves it as it is: the tool's colour is only
// for notes the tool makes, and a mere selection gives the file nothing to save.
TEST_F(NoteAttributes, SelectingAFreeTextNoteKeepsItsOwnColour) {
  ASSERT_TRUE(pf::UserDefaults::standard()
                  .setObject("FreeTextNoteColor", pf::Value::array({0.0, 1.0, 0.0, 1.0}))
                  .ok());
  auto theirs = pf::make<pf::pdf::Annotation>(Kind::FreeText, pf::Rect(100, 100, 60, 40));
  theirs->setColor(pf::pdf::Rgba{0.9, 0.1, 0.1, 1});
  document->pageAtIndex(0)->addAnnotation(theirs);
  ASSERT_TRUE(document->writeToFile(document->path()));
  document = Refloom::OZPDFDocument::initWithURL(document->path());
  view->setDocument(document);
  pf::pdf::Annotation* read = view->currentPage()->annotations().at(0).get();
  view->setDocumentDirty(false);
  view->selectAnnotation(read);
  ASSERT_EQ(view->selectedAnnotation(), read);
  EXPECT_EQ(read->color(), (pf::pdf::Rgba{0.9, 0.1, 0.1, 1}));
  EXPECT_FALSE(view->documentDirty());
  EXPECT_FALSE(document->hasChanges());
  pf::UserDefaults::standard().removeObjectForKey("FreeTextNoteColor");
}

TEST_F(NoteAttributes, EachCommandIsEnabledForTheNotesAndToolsItActsOn) {
  struct Case {
    int tool;  // -1 the text tool, else the note tool's mode
    Kind active;
    bool hasActive;
    bool color, fill, ends, font;
  };
  const Case cases[] = {
      {-1, Kind::Text, false, false, false, false, false},
      {-1, Kind::Square, true, true, true, false, false},
      {-1, Kind::Line, true, true, true, true, false},
      {-1, Kind::FreeText, true, true, false, false, true},
      {Refloom::LineAnnotationMode, Kind::Circle, true, true, true, false, false},
      {Refloom::LineAnnotationMode, Kind::Ink, true, true, true, true, false},
      {Refloom::LineAnnotationMode, Kind::Text, true, true, false, false, false},
      {Refloom::SquareAnnotationMode, Kind::Text, false, true, true, false, false},
      {Refloom::FreeTextAnnotationMode, Kind::Text, false, true, false, false, true},
      {Refloom::HighlightAnnotationMode, Kind::Text, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    view->setActiveAnnotationOZ(nullptr);
    view->setToolMode(c.tool < 0 ? Refloom::TextSelectToolMode : Refloom::NoteToolMode);
    if (c.tool >= 0) view->setAnnotationMode(c.tool);
    if (c.hasActive) view->setActiveAnnotationOZ(add(c.active));
    SCOPED_TRACE(std::to_string(c.tool) + " " + std::to_string(static_cast<int>(c.active)));
    EXPECT_EQ(view->validateAction(pf::Selector("onAnnoColor:")), c.color);
    EXPECT_EQ(view->validateAction(pf::Selector("onAnnoFillColor:")), c.fill);
    EXPECT_EQ(view->validateAction(pf::Selector("onAnnoLineWidth:")), c.fill);
    EXPECT_EQ(view->validateAction(pf::Selector("onAnnoLineStartEndStyle:")), c.ends);
    EXPECT_EQ(view->validateAction(pf::Selector("onAnnoFont:")), c.font);
    EXPECT_FALSE(view->validateAction(pf::Selector("onPDFSave:")));
  }
  view->setDocument({});
  EXPECT_FALSE(view->validateAction(pf::Selector("onAnnoColor:")));
}

}  // namespace

namespace {

// The panels as they hand the view their choice.
struct ColorPanel : pf::Object, Refloom::PDFColorPanelSender {
  pf::pdf::Rgba color{0, 0, 0, 1};
  pf::pdf::Rgba panelColor() const override { return color; }
};
struct FontPanel : pf::Object, Refloom::PDFFontPanelSender {
  std::string family;
  double size = 0;
  Refloom::PDFNoteFont convertFont(const Refloom::PDFNoteFont& font) const override {
    return {family.empty() ? font.name : family, size > 0 ? size : font.size};
  }
};

TEST_F(NoteAttributes, ThePanelsColourAndFontGoToTheActiveNoteOrTheToolsDefaults) {
  // The defaults outlive a run: start from none.
  for (const char* key : {"OZPDFAnnotationFonts", "CircleNoteFill", "CircleNoteInteriorColor",
                          "FreeTextNoteFontColor", "FreeTextNoteColor"})
    pf::UserDefaults::standard().removeObjectForKey(key);
  auto colors = pf::make<ColorPanel>();
  colors->color = {0.2, 0.4, 0.6, 1};
  // Other colour and fill colour bring the panel up with the matching action.
  view->onAnnoColor(item("onAnnoColor:", 9).get());
  EXPECT_TRUE(view->colorPanelShown());
  EXPECT_EQ(view->colorPanelAction(), "borderColorChanged:");
  view->onAnnoFillColor(item("onAnnoFillColor:", 12).get());
  EXPECT_EQ(view->colorPanelAction(), "fillColorChanged:");

  // An active square: its border colour, then its fill; the document turns dirty.
  pf::pdf::Annotation* square = add(Kind::Square);
  view->setDocumentDirty(false);
  ASSERT_TRUE(view->performAction(pf::Selector("borderColorChanged:"),
                                  pf::Value(pf::Ref<pf::Object>(colors))));
  EXPECT_EQ(square->color(), colors->color);
  EXPECT_TRUE(view->documentDirty());
  view->fillColorChanged(colors.get());
  EXPECT_EQ(square->interiorColor(), colors->color);
  // A free-text note takes the colour as its text's colour.
  pf::pdf::Annotation* text = add(Kind::FreeText);
  const auto before = text->color();
  view->borderColorChanged(colors.get());
  EXPECT_EQ(text->fontColor(), colors->color);
  EXPECT_EQ(text->color(), before);

  // No active note: the current tool's defaults.
  view->clearSelectedAnnotation();
  view->setToolMode(Refloom::NoteToolMode);
  view->setAnnotationMode(Refloom::CircleAnnotationMode);
  view->fillColorChanged(colors.get());
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  EXPECT_TRUE(defaults.boolForKey("CircleNoteFill"));
  EXPECT_TRUE(defaults.objectForKey("CircleNoteInteriorColor"));
  view->setAnnotationMode(Refloom::FreeTextAnnotationMode);
  view->borderColorChanged(colors.get());
  EXPECT_TRUE(defaults.objectForKey("FreeTextNoteFontColor"));
  EXPECT_FALSE(defaults.objectForKey("FreeTextNoteColor"));

  // Fonts: the free-text tool's stored font is shown and changed, then new notes get it.
  auto fonts = pf::make<FontPanel>();
  view->onAnnoFont(nullptr);
  EXPECT_EQ(view->fontPanelAction(), "fontChanged:");
  EXPECT_FALSE(view->panelFont());
  fonts->family = "Courier";
  fonts->size = 18;
  view->fontChanged(fonts.get());
  EXPECT_EQ(PDFDisplayView::storedNoteFont("FreeTextNoteFont"),
            (Refloom::PDFNoteFont{"Courier", 18}));
  EXPECT_FALSE(PDFDisplayView::storedNoteFont("StickyNoteFont"));
  view->onAnnoFont(nullptr);
  EXPECT_EQ(view->panelFont(), (Refloom::PDFNoteFont{"Courier", 18}));
  pf::Ref<pf::pdf::Annotation> made = view->addAnnotationWithType_contents_page_bounds(
      Refloom::FreeTextAnnotationMode, pf::String::literal("Weir"), view->currentPage(),
      pf::Rect(50, 50, 120, 30));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->fontName(), "Courier");
  EXPECT_EQ(made->fontSize(), 18);
  // With the note active, the panel shows its font and changes only that note.
  view->onAnnoFont(nullptr);
  EXPECT_EQ(view->fontPanelAction(), "changeFont:");
  fonts->family.clear();
  fonts->size = 9;
  view->changeFont(fonts.get());
  EXPECT_EQ(made->fontName(), "Courier");
  EXPECT_EQ(made->fontSize(), 9);
  view->reflectFont();
  EXPECT_EQ(view->panelFont(), (Refloom::PDFNoteFont{"Courier", 9}));
  EXPECT_EQ(PDFDisplayView::storedNoteFont("FreeTextNoteFont")->size, 18);

  // A stored font without a usable size is not applied.
  ASSERT_TRUE(defaults
                  .setObject("OZPDFAnnotationFonts",
                             pf::Value::dictionary(
                                 {{"StickyNoteFont",
                                   pf::Value::dictionary({{"OZNoteFontName", pf::Value("Times")},
                                                          {"OZNoteFontSize", pf::Value(-4.0)}})}}))
                  .ok());
  EXPECT_FALSE(PDFDisplayView::storedNoteFont("StickyNoteFont"));
}

}  // namespace

namespace {

TEST_F(NoteAttributes, NewNotesTakeTheDefaultsTheCommandsStoredForTheirTool) {
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  // The defaults outlive a run: start from none.
  const char* keys[] = {"SquareNoteColor",        "SquareNoteLineWidth",   "SquareNoteLineStyle",
                        "SquareNoteFill",         "UnderlineNoteColor",    "FreeTextNoteColor",
                        "FreeTextNoteFontColor",  "FreeTextNoteLineWidth", "LineNoteLineWidth",
                        "LineNoteStartLineStyle", "LineNoteEndLineStyle",  "StickyNoteColor"};
  for (const char* key : keys)
    defaults.removeObjectForKey(key);
  const pf::Rect r(100, 100, 60, 40);

  // What the viewer starts with.
  pf::Ref<pf::pdf::Annotation> square = Refloom::initOZNoteWithBounds(Kind::Square, r);
  EXPECT_EQ(square->color(), (pf::pdf::Rgba{0, 0, 1, 1}));
  ASSERT_TRUE(square->border());
  EXPECT_EQ(square->border()->lineWidth, 2);
  EXPECT_EQ(square->border()->dashPattern, (std::vector<double>{12, 6}));
  EXPECT_FALSE(square->interiorColor());
  EXPECT_TRUE(square->shouldPrint());
  EXPECT_EQ(Refloom::initOZNoteWithBounds_markupType(r, pf::pdf::MarkupType::Underline)->color(),
            (pf::pdf::Rgba{1, 0.5, 0, 1}));
  pf::Ref<pf::pdf::Annotation> text = Refloom::initOZNoteWithBounds(Kind::FreeText, r);
  EXPECT_FALSE(text->color()) << "free text starts without a background";
  EXPECT_EQ(text->fontColor(), (pf::pdf::Rgba{1, 0, 0, 1}));
  ASSERT_TRUE(text->border());
  EXPECT_EQ(text->border()->lineWidth, 0);
  pf::Ref<pf::pdf::Annotation> sticky = Refloom::initOZNoteWithBounds(Kind::Text, r);
  EXPECT_EQ(sticky->color(), (pf::pdf::Rgba{1, 1, 0, 1}));
  EXPECT_TRUE(sticky->modificationDate());

  // The square tool's commands without an active note: the next square takes them.
  view->setToolMode(Refloom::NoteToolMode);
  view->setAnnotationMode(Refloom::SquareAnnotationMode);
  view->onAnnoColor(item("onAnnoColor:", 4).get());
  view->onAnnoLineWidth(item("onAnnoLineWidth:", 6).get());
  view->onAnnoLineStyle(item("onAnnoLineStyle:", 10).get());
  square = Refloom::initOZNoteWithBounds(Kind::Square, r);
  EXPECT_EQ(square->color(), (pf::pdf::Rgba{0, 1, 0, 1}));
  ASSERT_TRUE(square->border());
  EXPECT_EQ(square->border()->lineWidth, 10);
  EXPECT_EQ(square->border()->style, 1);
  EXPECT_EQ(square->border()->dashPattern, (std::vector<double>{28, 14}));
  // A line: its ends, and no border at all when its width is 0.
  view->setAnnotationMode(Refloom::LineAnnotationMode);
  view->onAnnoLineStartEndStyle(item("onAnnoLineStartEndStyle:", 14).get());
  ASSERT_TRUE(defaults.setDouble("LineNoteLineWidth", 0).ok());
  pf::Ref<pf::pdf::Annotation> line = Refloom::initOZNoteWithBounds(Kind::Line, r);
  EXPECT_EQ(line->startLineStyle(), pf::pdf::LineStyle::ClosedArrow);
  EXPECT_EQ(line->endLineStyle(), pf::pdf::LineStyle::ClosedArrow);
  EXPECT_EQ(line->endPoint(), (pf::Point{60, 40}));
  EXPECT_FALSE(line->border());
  for (const char* key : keys)
    defaults.removeObjectForKey(key);
}

}  // namespace

namespace {

// The context menu's item at a path of titles ({"Color", "Blue"}); null when missing.
pf::MenuItem* menuItemAt(const pf::Menu& menu, std::initializer_list<const char16_t*> path) {
  const pf::Menu* in = &menu;
  pf::MenuItem* found = nullptr;
  for (const char16_t* title : path) {
    found = in ? in->itemWithTitle(pf::String(title)) : nullptr;
    if (!found) return nullptr;
    in = found->submenu();
  }
  return found;
}

// Each attribute item of the context menu, chosen on an active note and then on its tool
// with no note: the note changes, or the next note of the tool is made so; afterwards the
// menu checks that item, and only it among its own.
TEST_F(NoteAttributes, TheContextMenusItemsSetTheActiveNoteOrTheToolsNextNoteAndAreChecked) {
  using Check = bool (*)(const pf::pdf::Annotation&);
  struct Case {
    const char* name;
    Kind kind;
    int mode;
    std::initializer_list<const char16_t*> path;
    Check changed;
  };
  const Case cases[] = {
      {"purple square",
       Kind::Square,
       Refloom::SquareAnnotationMode,
       {u"Color", u"Purple"},
       [](const pf::pdf::Annotation& n) {
         return n.color() == pf::pdf::Rgba{0.5, 0, 0.5, 1};
       }},
      {"grey sticky note",
       Kind::Text,
       Refloom::StickyNoteAnnotationMode,
       {u"Color", u"Gray"},
       [](const pf::pdf::Annotation& n) {
         return n.color() == pf::pdf::Rgba{0.5, 0.5, 0.5, 1};
       }},
      {"orange free text",
       Kind::FreeText,
       Refloom::FreeTextAnnotationMode,
       {u"Color", u"Orange"},
       [](const pf::pdf::Annotation& n) {
         const pf::pdf::Rgba c = n.fontColor();
         return c.red == 1 && c.green > 0.49 && c.green < 0.51 && c.blue == 0;
       }},
      {"circle without fill",
       Kind::Circle,
       Refloom::CircleAnnotationMode,
       {u"Color", u"No Fill"},
       [](const pf::pdf::Annotation& n) {
         return !n.interiorColor() || n.interiorColor()->alpha == 0;
       }},
      {"10 pt line",
       Kind::Line,
       Refloom::LineAnnotationMode,
       {u"Line Width", u"10 pt"},
       [](const pf::pdf::Annotation& n) { return n.border() && n.border()->lineWidth == 10; }},
      {"dashed square",
       Kind::Square,
       Refloom::SquareAnnotationMode,
       {u"Line Style", u"Dashed"},
       [](const pf::pdf::Annotation& n) { return n.border() && n.border()->style == 1; }},
      {"line with both arrows",
       Kind::Line,
       Refloom::LineAnnotationMode,
       {u"Line Ends", u"Arrows at Both Ends"},
       [](const pf::pdf::Annotation& n) {
         return n.startLineStyle() == pf::pdf::LineStyle::ClosedArrow &&
                n.endLineStyle() == pf::pdf::LineStyle::ClosedArrow;
       }},
  };
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  const char* keys[] = {"SquareNoteColor",     "StickyNoteColor",         "FreeTextNoteFontColor",
                        "CircleNoteFill",      "CircleNoteInteriorColor", "LineNoteLineWidth",
                        "SquareNoteLineStyle", "LineNoteStartLineStyle",  "LineNoteEndLineStyle"};
  for (const char* key : keys)
    defaults.removeObjectForKey(key);
  // A filled circle to begin with, so that "No Fill" has something to take away.
  ASSERT_TRUE(defaults.setBool("CircleNoteFill", true).ok());
  const pf::Rect r(100, 100, 60, 40);
  pf::Menu& menu = *view->menu();
  // Whether the item is the one checked, enabled, among the items of its own action.
  const auto checkedAlone = [&](pf::MenuItem& chosen) {
    menu.update();
    for (const pf::Ref<pf::MenuItem>& other : chosen.menu()->items())
      if (other.get() != &chosen && other->action() == chosen.action() && other->state() == 1)
        return false;
    return chosen.isEnabled() && chosen.state() == 1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::MenuItem* chosen = menuItemAt(menu, c.path);
    ASSERT_TRUE(chosen);
    // On the active note, in the text tool.
    view->setToolMode(Refloom::TextSelectToolMode);
    pf::Ref<pf::pdf::Annotation> note = Refloom::initOZNoteWithBounds(c.kind, r);
    ASSERT_FALSE(c.changed(*note)) << "already so";
    view->addAnnotation_toPage(note, view->currentPage());
    view->setActiveAnnotationOZ(note.get());
    view->setDocumentDirty(false);
    chosen->performClick();
    EXPECT_TRUE(c.changed(*note));
    EXPECT_TRUE(view->documentDirty());
    EXPECT_TRUE(checkedAlone(*chosen));

    // On the tool with no note: the tool's next note.
    view->setActiveAnnotationOZ(nullptr);
    view->setToolMode(Refloom::NoteToolMode);
    view->setAnnotationMode(c.mode);
    EXPECT_FALSE(checkedAlone(*chosen));
    chosen->performClick();
    EXPECT_TRUE(c.changed(*Refloom::initOZNoteWithBounds(c.kind, r)));
    EXPECT_TRUE(checkedAlone(*chosen));
  }
  // The colour items show their colours, the title item the tool's colour (now the square
  // tool's purple).
  view->setAnnotationMode(Refloom::SquareAnnotationMode);
  menu.update();
  const auto swatch = [](const pf::MenuItem* i) {
    auto* s = i ? dynamic_cast<Refloom::PDFColorSwatch*>(i->image()) : nullptr;
    return s && s->fillColor() ? s->fillColor()->components() : pf::Color::Components{9, 9, 9, 9};
  };
  EXPECT_EQ(swatch(menuItemAt(menu, {u"Color", u"Green"})), (pf::Color::Components{0, 1, 0, 1}));
  EXPECT_EQ(swatch(view->currentAnnoColorItem()), (pf::Color::Components{0.5, 0, 0.5, 1}));
  EXPECT_EQ(menuItemAt(menu, {u"Color", u"Red"})->image()->size(), (pf::Size{24, 12}));
  // The colour panel is not part of the viewer: its items stay off; a line's ends are not a
  // square's.
  EXPECT_FALSE(menuItemAt(menu, {u"Color", u"Other Color…"})->isEnabled());
  EXPECT_FALSE(menuItemAt(menu, {u"Color", u"Fill Color…"})->isEnabled());
  EXPECT_FALSE(menuItemAt(menu, {u"Line Ends", u"No Arrows"})->isEnabled());
  for (const char* key : keys)
    defaults.removeObjectForKey(key);
}

}  // namespace
