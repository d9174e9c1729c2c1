// The note attribute commands of the PDF view on a real PDF: what each acts on, the
// defaults they store without an active note, and when each may act.
#include <gtest/gtest.h>

#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/Event.h"
#include "pf/UserDefaults.h"
#include "pf/pdf/test/PdfMaker.h"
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
