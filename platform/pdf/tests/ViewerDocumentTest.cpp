// The viewer's document: pages, boxes, rotation, text and selections, search, the outline,
// and notes read from and written into the file so that other readers see them.
#include <gtest/gtest.h>
#include <poppler.h>

#include <cmath>
#include <regex>

#include "pf/FileOps.h"
#include "pf/pdf/Document.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::Point;
using pf::Rect;
using pf::String;
using pf::pdf::Annotation;
using pf::pdf::Document;
using pf::pdf::Page;
using pf::pdf::test::HandmadePdf;

String u(const char* s) {
  return String::literal(s);
}

std::string text(const String& s) {
  return s.displayUtf8();
}

// A function that returns a value cannot use ASSERT, so a failed open is recorded with its
// description and the empty reference goes back to the caller.
pf::Ref<Document> openDoc(const std::filesystem::path& p) {
  pf::pdf::OpenError error = pf::pdf::OpenError::None;
  auto d = Document::openShared(p.string(), &error);
  EXPECT_TRUE(d) << pf::pdf::describe(error);
  return d;
}

// What poppler itself reads of a file's annotations: "type contents" per annotation.
std::vector<std::string> popplerAnnotations(const std::filesystem::path& p, int page = 0) {
  // The result lists the page's annotations first, in poppler's order, and then its form fields as
  // "Field name=value". A form field therefore shows up twice, once as "Widget " and once with its
  // value.
  std::vector<std::string> out;
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  // A file poppler cannot open gives one entry that no expectation matches, so the comparison
  // fails with a readable message.
  if (!doc) return {"unreadable"};
  PopplerPage* pp = poppler_document_get_page(doc, page);
  GList* mapping = poppler_page_get_annot_mapping(pp);
  for (GList* i = mapping; i; i = i->next) {
    auto* m = static_cast<PopplerAnnotMapping*>(i->data);
    gchar* contents = poppler_annot_get_contents(m->annot);
    // Indexed by poppler's annotation type number, so the order must follow that enumeration: 0 is
    // Unknown and 20 is Widget. The 21 names are the bound checked below.
    const char* names[] = {
        "Unknown", "Text",     "Link",      "FreeText",       "Line",     "Square",    "Circle",
        "Polygon", "PolyLine", "Highlight", "Underline",      "Squiggly", "StrikeOut", "Stamp",
        "Caret",   "Ink",      "Popup",     "FileAttachment", "Sound",    "Movie",     "Widget"};
    const int type = poppler_annot_get_annot_type(m->annot);
    // The space is added even when there are no contents, which is why the expectations read "Link
    // " or "Circle " with a space at the end.
    out.push_back(std::string(type < 21 ? names[type] : "Other") + " " +
                  (contents ? contents : ""));
    // Poppler hands over a copy of the contents, to be released here; the annotation itself
    // belongs to the mapping and goes with the list.
    g_free(contents);
  }
  poppler_page_free_annot_mapping(mapping);
  GList* fields = poppler_page_get_form_field_mapping(pp);
  for (GList* i = fields; i; i = i->next) {
    auto* m = static_cast<PopplerFormFieldMapping*>(i->data);
    gchar* name = poppler_form_field_get_name(m->field);
    // Reads the field as a text field, so this helper suits pages whose form fields are of that
    // kind.
    gchar* value = poppler_form_field_text_get_text(m->field);
    out.push_back(std::string("Field ") + (name ? name : "") + "=" + (value ? value : ""));
    g_free(name);
    g_free(value);
  }
  poppler_page_free_form_field_mapping(fields);
  g_object_unref(pp);
  g_object_unref(doc);
  return out;
}

// Compares whole entries: "Square " is not found in a list that holds only "Square Theirs".
bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class ViewerDocument : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the folder goes before the runtime, and the
  // documents a test body opens are gone before both.
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir;
};

TEST_F(ViewerDocument, PagesGiveTheirBoxesRotationVersionAndPermissions) {
  HandmadePdf pdf;
  pdf.pages = {{"First"}, {"Second"}};
  pdf.version = "1.7";
  pdf.width = 600;
  pdf.height = 800;
  pdf.rotate = 90;
  // Found without its namespace through the type of its second argument, which is why only
  // HandmadePdf is named in the using lines.
  ASSERT_TRUE(writeHandmadePdf(dir / "a.pdf", pdf));
  auto doc = openDoc(dir / "a.pdf");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pageCount(), 2);
  EXPECT_EQ(doc->majorVersion(), 1);
  EXPECT_EQ(doc->minorVersion(), 7);
  EXPECT_TRUE(doc->allowsPrinting());
  EXPECT_FALSE(doc->isEncrypted());
  Page* page = doc->pageAtIndex(1);
  ASSERT_TRUE(page);
  // Compares addresses: asking again for the same index must give the same object, otherwise notes
  // added through one pointer would be missing from the other.
  EXPECT_EQ(page, doc->pageAtIndex(1)) << "one object per page";
  EXPECT_EQ(doc->indexForPage(page), 1);
  EXPECT_EQ(doc->pageAtIndex(2), nullptr);
  EXPECT_EQ(page->rotation(), 90);
  // The boxes stay in the page's own unturned space, 600 by 800, and all three agree although only
  // one size was given. Only displaySize below swaps the sides for the quarter turn.
  EXPECT_EQ(page->boundsForBox(pf::pdf::Box::Media), Rect(0, 0, 600, 800));
  EXPECT_EQ(page->boundsForBox(pf::pdf::Box::Crop), Rect(0, 0, 600, 800));
  EXPECT_EQ(page->boundsForBox(pf::pdf::Box::Trim), Rect(0, 0, 600, 800));
  EXPECT_EQ(page->displaySize().width, 800);
  EXPECT_EQ(page->displaySize().height, 600);
  // Turned a quarter clockwise: the page's top left is shown at the top right.
  const Point shown = page->displayPointFromPage({0, 800});
  // For this turn the shown x is the page's y, and the shown y is 600 minus the page's x: (0, 800)
  // becomes (800, 600). The way back must return the starting point.
  EXPECT_DOUBLE_EQ(shown.x, 800);
  EXPECT_DOUBLE_EQ(shown.y, 600);
  const Point back = page->pagePointFromDisplay(shown);
  EXPECT_DOUBLE_EQ(back.x, 0);
  EXPECT_DOUBLE_EQ(back.y, 800);
  auto image = page->render(0.5);
  ASSERT_TRUE(image);
  // Drawing follows the turned size: 800 by 600 at half scale.
  EXPECT_EQ(image->width, 400);
  EXPECT_EQ(image->height, 300);
}

TEST_F(ViewerDocument, CharacterBoxesAreInPageSpaceWhateverTheRotation) {
  HandmadePdf pdf;
  pdf.pages = {{"Hello world", "Second line"}};
  ASSERT_TRUE(writeHandmadePdf(dir / "a.pdf", pdf));
  // The turned copy has the same content, so every expectation in the loop holds for both files
  // with the same page coordinates.
  ASSERT_TRUE(pf::pdf::test::rotatePdf(dir / "a.pdf", dir / "r.pdf", 90));
  for (const char* name : {"a.pdf", "r.pdf"}) {
    auto doc = openDoc(dir / name);
    Page* page = doc->pageAtIndex(0);
    EXPECT_EQ(text(page->string()), "Hello world\nSecond line") << name;
    const Rect h = page->characterBoundsAtIndex(0);
    // 'H' of the first line: x from 72, its box around the baseline at 720.
    EXPECT_NEAR(h.minX(), 72, 1) << name;
    // The box reaches below the baseline at 720 as well as above it, so it is more than the
    // outline of the letter, which stands on the baseline.
    EXPECT_LT(h.minY(), 720) << name;
    EXPECT_GT(h.maxY(), 727) << name;
    ASSERT_EQ(page->lineRanges().size(), 2u) << name;
    // The text shows across in both, so point-to-point selection reads the same way.
    auto s = doc->selectionFromPage_atPoint_toPage_atPoint(page, {72, 724}, page, {90, 704});
    // The first point lies at the start of line one and the second a few letters into line two.
    // The selection runs in reading order between them, and the line break counts as a character.
    EXPECT_EQ(text(s->string()), "Hello world\nSec") << name;
    // Two points in from the corner of the first letter's box lands inside the word, which is then
    // selected whole.
    auto word = page->selectionForWordAtPoint({h.minX() + 2, h.minY() + 2});
    EXPECT_EQ(text(word->string()), "Hello") << name;
    // The rectangle is x, y, width and height, so it spans 690 to 750 and takes in both lines;
    // they then come apart as one selection each, from the top down.
    auto lines = page->selectionForRect(Rect(60, 690, 400, 60))->selectionsByLine();
    ASSERT_EQ(lines.size(), 2u) << name;
    EXPECT_EQ(text(lines[1]->string()), "Second line") << name;
    EXPECT_NEAR(lines[1]->boundsForPage(page).minY(), 697, 3) << name;
  }
}

TEST_F(ViewerDocument, FindHonoursCaseDiacriticsWidthAndDirectionWithoutWrapping) {
  pf::pdf::test::PdfContent c;
  c.pages = {"Résumé of the café", "The CAFE is open", "cafe au lait"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "f.pdf", c));
  auto doc = openDoc(dir / "f.pdf");
  // The options are bits that can be combined; 0 asks for an exact match.
  const unsigned ci = pf::pdf::FindCaseInsensitive, di = pf::pdf::FindDiacriticInsensitive,
                 wi = pf::pdf::FindWidthInsensitive, back = pf::pdf::FindBackwards;
  struct Case {
    const char* needle;
    unsigned options;
    // Zero-based index of the page where the first match must be.
    int page;  // -1: none
    // The text as it stands on the page, not as it was folded for comparing: "cafe" may find
    // "café" or "CAFE".
    const char* found;
  };
  // The same word stands on the pages as "café", "CAFE" and "cafe", so the page of the first match
  // tells which differences were ignored. Ignoring case alone skips the accented word and stops at
  // page 1; ignoring diacritics alone already stops at page 0. The last row joins the end of one
  // page to the start of the next, and a match does not cross pages.
  const Case cases[] = {
      {"cafe", 0, 2, "cafe"},
      {"cafe", ci, 1, "CAFE"},
      {"cafe", di, 0, "café"},
      {"cafe", ci | di, 0, "café"},
      {"CAFÉ", ci | di, 0, "café"},
      {"ｃａｆｅ", wi, 2, "cafe"},  // full-width letters
      {"ｃａｆｅ", wi | ci | di, 0, "café"},
      {"cafe", ci | di | back, 2, "cafe"},
      {"resume", ci, -1, ""},
      {"resume", ci | di, 0, "Résumé"},
      {"of the café The", 0, -1, ""},
  };
  for (const Case& k : cases) {
    // With no earlier match to start from, the search begins at the start of the document, or at
    // its end when it goes backwards.
    auto found = doc->findString(u(k.needle), nullptr, k.options);
    if (k.page < 0) {
      EXPECT_FALSE(found) << k.needle << " " << k.options;
      continue;
    }
    ASSERT_TRUE(found) << k.needle << " " << k.options;
    EXPECT_EQ(doc->indexForPage(found->pages().front()), k.page) << k.needle;
    EXPECT_EQ(text(found->string()), k.found) << k.needle;
  }
  // From a match the search goes on, and stops at the end without wrapping round.
  const unsigned all = ci | di;
  // Each match is the starting point of the next call: pages 0, 1 and 2, then nothing. Were the
  // starting match itself included, the search would stay on page 0.
  auto first = doc->findString(u("cafe"), nullptr, all);
  auto second = doc->findString(u("cafe"), first.get(), all);
  auto third = doc->findString(u("cafe"), second.get(), all);
  ASSERT_TRUE(second && third);
  EXPECT_EQ(doc->indexForPage(second->pages().front()), 1);
  EXPECT_EQ(doc->indexForPage(third->pages().front()), 2);
  EXPECT_FALSE(doc->findString(u("cafe"), third.get(), all));
  // Backwards from the match on page 1 leads to page 0, and from there to nothing, rather than
  // round to page 2.
  auto before = doc->findString(u("cafe"), second.get(), all | back);
  ASSERT_TRUE(before);
  EXPECT_EQ(doc->indexForPage(before->pages().front()), 0);
  EXPECT_FALSE(doc->findString(u("cafe"), before.get(), all | back));
  EXPECT_EQ(doc->findAll(u("cafe"), all).size(), 3u);
  // An empty needle would fit everywhere; it counts as no match.
  EXPECT_FALSE(doc->findString(u(""), nullptr, all));
}

TEST_F(ViewerDocument, TheOutlineLeadsToItsPages) {
  pf::pdf::test::PdfContent c;
  c.pages = {"one", "two", "three"};
  // The two leading spaces put "Details" one level below "Introduction", so the root has two
  // children and not three. Page numbers here count from 1, while a destination's pageIndex counts
  // from 0: page 2 is read back as 1.
  c.outline = {{"Introduction", 1}, {"  Details", 2}, {"End", 3}};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "o.pdf", c));
  auto doc = openDoc(dir / "o.pdf");
  auto root = doc->outlineRoot();
  ASSERT_TRUE(root);
  ASSERT_EQ(root->numberOfChildren(), 2u);
  EXPECT_EQ(text(root->childAtIndex(0)->label()), "Introduction");
  ASSERT_EQ(root->childAtIndex(0)->numberOfChildren(), 1u);
  EXPECT_EQ(root->childAtIndex(0)->childAtIndex(0)->destination()->pageIndex, 1);
  EXPECT_EQ(root->childAtIndex(1)->destination()->pageIndex, 2);
}

// Notes of every kind, as the viewer makes them.
void addEveryKind(Page& page) {
  using Kind = Annotation::Kind;
  // Seven notes are added in a fixed order, which later comparisons of whole lists rely on.
  // Between them they set the colours, borders, font, points and paths that are checked after a
  // save.
  auto text = pf::make<Annotation>(Kind::Text, Rect(400, 600, 24, 24));
  text->setContents(u("A sticky note"));
  text->setColor(pf::pdf::Rgba{1, 1, 0, 1});
  text->setUserName(u("Ada Byron"));
  // A fixed date, so that the value read back can be compared exactly.
  text->setModificationDate(pf::Date(700000000));
  page.addAnnotation(text);
  auto free = pf::make<Annotation>(Kind::FreeText, Rect(100, 100, 200, 50));
  // The accented letter makes sure that contents outside ASCII survive the way into the file and
  // back.
  free->setContents(u("Free text é"));
  free->setFont("Lucida Grande", 18);
  free->setFontColor(pf::pdf::Rgba{1, 0, 0, 1});
  free->setAlignment(pf::pdf::TextAlignment::Center);
  free->setBorder(pf::pdf::Border{0, 0, {}});
  page.addAnnotation(free);
  auto square = pf::make<Annotation>(Kind::Square, Rect(50, 300, 80, 60));
  square->setColor(pf::pdf::Rgba{0, 0, 1, 1});
  square->setInteriorColor(pf::pdf::Rgba{0, 1, 0, 1});
  square->setBorder(pf::pdf::Border{3, 1, {14, 7}});
  page.addAnnotation(square);
  auto circle = pf::make<Annotation>(Kind::Circle, Rect(150, 300, 60, 60));
  circle->setBorder(pf::pdf::Border{2, 0, {}});
  page.addAnnotation(circle);
  auto line = pf::make<Annotation>(Kind::Line, Rect(200, 400, 100, 50));
  // The points are measured from the corner of the note's bounds, not from the page: with bounds
  // of 100 by 50 at (200, 400), the line runs from one corner to the opposite one.
  line->setStartPoint({0, 0});
  line->setEndPoint({100, 50});
  line->setEndLineStyle(pf::pdf::LineStyle::ClosedArrow);
  page.addAnnotation(line);
  auto mark = pf::make<Annotation>(Kind::Markup, Rect(72, 717, 60, 12));
  mark->setMarkupType(pf::pdf::MarkupType::Underline);
  // Also relative to the bounds, in the order top left, top right, bottom left, bottom right.
  // Since y grows upwards, the top edge is at 12.
  mark->setQuadrilateralPoints({{0, 12}, {60, 12}, {0, 0}, {60, 0}});
  mark->setContents(u("Hello"));
  page.addAnnotation(mark);
  auto ink = pf::make<Annotation>(Kind::Ink, Rect(300, 200, 50, 50));
  // Two separate strokes of different lengths, so that a reader that joined or mixed them would be
  // noticed.
  ink->setPaths({{{0, 0}, {10, 20}, {50, 50}}, {{5, 45}, {45, 5}}});
  page.addAnnotation(ink);
}

TEST_F(ViewerDocument, NotesOfEveryKindAreWrittenIntoTheFileAndReadBack) {
  HandmadePdf pdf;
  pdf.pages = {{"Hello world", "Second line"}, {"Page two"}};
  pdf.links = true;
  pdf.formField = true;
  ASSERT_TRUE(writeHandmadePdf(dir / "n.pdf", pdf));
  // Kept from before the save, to compare with the start of the saved file.
  const std::string before = pf::test::readFile(dir / "n.pdf");
  {
    auto doc = openDoc(dir / "n.pdf");
    Page* page = doc->pageAtIndex(0);
    EXPECT_EQ(page->annotations().size(), 3u) << "two links and a field";
    // Reading the annotations must not count as a change.
    EXPECT_FALSE(doc->hasChanges());
    addEveryKind(*page);
    EXPECT_TRUE(doc->hasChanges());
    std::string error;
    // Saves over the file it was opened from. The block ends the document's life afterwards, so
    // the later checks read from the disk and not from memory.
    ASSERT_TRUE(doc->writeToFile(doc->path(), &error)) << error;
    EXPECT_FALSE(doc->hasChanges());
  }
  // The update follows the original bytes, which stay as they were.
  const std::string after = pf::test::readFile(dir / "n.pdf");
  EXPECT_EQ(after.substr(0, before.size()), before);
  const auto check = pf::test::runCommand(
      "qpdf --check " + pf::test::shellQuoted((dir / "n.pdf").string()) + " 2>&1");
  // qpdf checks the structure of the file, including the cross-reference data the update added;
  // its messages are shown if it objects.
  EXPECT_EQ(check.status, 0) << check.output;
  const auto info =
      pf::test::runCommand("pdfinfo " + pf::test::shellQuoted((dir / "n.pdf").string()));
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +2\n"))) << info.output;
  const auto words =
      pf::test::runCommand("pdftotext " + pf::test::shellQuoted((dir / "n.pdf").string()) + " -");
  EXPECT_NE(words.output.find("Hello world"), std::string::npos);

  // Poppler sees the notes, the links and the form field with its value.
  const auto seen = popplerAnnotations(dir / "n.pdf");
  for (const char* expected : {"Link ", "Text A sticky note", "FreeText Free text é", "Square ",
                               "Circle ", "Line ", "Underline Hello", "Ink ", "Field Reader=Ada"})
    EXPECT_TRUE(contains(seen, expected)) << expected;

  // Our own reader gets every property back.
  auto doc = openDoc(dir / "n.pdf");
  Page* page = doc->pageAtIndex(0);
  // The pointers are borrowed from the page's list and stay good while doc lives. One note per
  // type is kept, a later one replacing an earlier one; links without an address are left out, so
  // that "Link" leads to the one that has one.
  std::map<std::string, Annotation*> byType;
  for (const auto& a : page->annotations())
    if (a->type() != "Link" || !a->linkURI().empty()) byType[a->type()] = a.get();
  // The three that were there and the seven added.
  ASSERT_EQ(page->annotations().size(), 10u);
  Annotation* t = byType["Text"];
  EXPECT_EQ(text(t->userName()), "Ada Byron");
  EXPECT_EQ(t->modificationDate(), pf::Date(700000000));
  EXPECT_EQ(t->color(), (pf::pdf::Rgba{1, 1, 0, 1}));
  // Nothing set this when the note was made: a new note is written as one that prints.
  EXPECT_TRUE(t->shouldPrint());
  Annotation* f = byType["FreeText"];
  EXPECT_EQ(f->fontName(), "Lucida Grande");
  EXPECT_EQ(f->fontSize(), 18);
  EXPECT_EQ(f->fontColor(), (pf::pdf::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(f->alignment(), pf::pdf::TextAlignment::Center);
  EXPECT_EQ(text(f->contents()), "Free text é");
  Annotation* s = byType["Square"];
  EXPECT_EQ(s->bounds(), Rect(50, 300, 80, 60));
  ASSERT_TRUE(s->border());
  EXPECT_EQ(*s->border(), (pf::pdf::Border{3, 1, {14, 7}}));
  EXPECT_EQ(s->interiorColor(), (pf::pdf::Rgba{0, 1, 0, 1}));
  Annotation* l = byType["Line"];
  EXPECT_EQ(l->endPoint(), (Point{100, 50}));
  EXPECT_EQ(l->endLineStyle(), pf::pdf::LineStyle::ClosedArrow);
  // A markup note goes by the name of its markup type, so it is found under "Underline" and not
  // under "Markup".
  Annotation* m = byType["Underline"];
  EXPECT_EQ(m->markupType(), pf::pdf::MarkupType::Underline);
  EXPECT_EQ(m->quadrilateralPoints().size(), 4u);
  // Read back relative to the bounds again, although the file holds them in page coordinates.
  EXPECT_EQ(m->quadrilateralPoints()[0], (Point{0, 12}));
  Annotation* k = byType["Ink"];
  ASSERT_EQ(k->paths().size(), 2u);
  EXPECT_EQ(k->paths()[0][1], (Point{10, 20}));
  EXPECT_EQ(byType["Link"]->linkURI(), "https://example.invalid/paper");
}

// A note's own data (what a copy of it carries) make the same note in another file, which
// poppler then reads; what the first file held besides the note's properties stays behind.
TEST_F(ViewerDocument, ANotesOwnDataMakeTheSameNoteInAnotherFile) {
  HandmadePdf from;
  // Besides its shape and colour this note carries keys that make sense only in its own file: its
  // page, its name, a structure number and a reference to an appearance object. Copied along, they
  // would point at nothing, or at something else, in the other file.
  from.rawAnnotations = {
      "/Type /Annot /Subtype /Square /Rect [100 100 200 160] /Contents (Theirs) /P %PAGE% /NM "
      "(n1) /StructParent 4 /AP << /N 99 0 R >> /C [0 0.5 0]"};
  ASSERT_TRUE(writeHandmadePdf(dir / "from.pdf", from));
  HandmadePdf to;
  to.pages = {{"Another paper"}};
  ASSERT_TRUE(writeHandmadePdf(dir / "to.pdf", to));

  auto source = openDoc(dir / "from.pdf");
  Page* page = source->pageAtIndex(0);
  addEveryKind(*page);
  // The raw square comes first, followed by the seven that were added.
  ASSERT_EQ(page->annotations().size(), 8u);
  std::vector<std::string> copied;
  {
    auto target = openDoc(dir / "to.pdf");
    for (const auto& note : page->annotations()) {
      const std::string data = note->dictionaryData();
      SCOPED_TRACE(data);
      // The space after /P keeps longer keys from matching, and " R" is the end of a reference to
      // another object. Finding none of these shows that the data can stand alone.
      for (const char* key : {"/P ", "/NM", "/StructParent", "/AP", " R"})
        EXPECT_EQ(data.find(key), std::string::npos) << key;
      pf::Ref<Annotation> copy = Annotation::noteWithDictionaryData(data);
      ASSERT_TRUE(copy);
      // The copy belongs to no page until it is added to one.
      EXPECT_FALSE(copy->page());
      // Writing the copy out again gives the same bytes, so copying a copy loses nothing. The
      // comparison after the save rests on this as well.
      EXPECT_EQ(copy->dictionaryData(), data);
      target->pageAtIndex(0)->addAnnotation(copy);
      copied.push_back(data);
    }
    std::string error;
    ASSERT_TRUE(target->writeToFile(target->path(), &error)) << error;
  }
  EXPECT_EQ(pf::test::runCommand("qpdf --check " + pf::test::shellQuoted((dir / "to.pdf").string()))
                .status,
            0);
  // Whole lists are compared, so the order must be kept and nothing extra, such as a pop-up, may
  // appear.
  EXPECT_EQ(popplerAnnotations(dir / "to.pdf"),
            (std::vector<std::string>{"Square Theirs", "Text A sticky note", "FreeText Free text é",
                                      "Square ", "Circle ", "Line ", "Underline Hello", "Ink "}));
  // Read back, each is the note that was copied, property for property.
  auto reread = openDoc(dir / "to.pdf");
  const auto& notes = reread->pageAtIndex(0)->annotations();
  ASSERT_EQ(notes.size(), copied.size());
  // The data serve as a fingerprint of all the properties they carry: equal strings mean that the
  // save and the reading changed none of them.
  for (std::size_t i = 0; i < notes.size(); ++i)
    EXPECT_EQ(notes[i]->dictionaryData(), copied[i]);
  EXPECT_EQ(notes[1]->modificationDate(), pf::Date(700000000));
  EXPECT_EQ(text(notes[1]->userName()), "Ada Byron");
  // The file gives three colour components and no opacity, which is read as fully opaque.
  EXPECT_EQ(notes[0]->color(), (pf::pdf::Rgba{0, 0.5, 0, 1}));
}

// Data that hold no note of the seven kinds make none, whatever they hold.
TEST(PdfNoteData, DataWithoutANoteMakeNone) {
  // Opening brackets with nothing to close them, placed after an otherwise good square: the reader
  // must turn down such nesting rather than follow it all the way.
  std::string deep;
  for (int i = 0; i < 500; ++i)
    deep += "[";
  // The good beginning shared by many cases, so that what follows it is the reason for the
  // refusal.
  const std::string square = "/Type /Annot /Subtype /Square ";
  // Each pair is a label for the failure message and the data. The binary case gives its length
  // explicitly, because its first byte is zero and would otherwise end the string at once. The
  // oversized one holds 5 * 1048576 characters of contents in a dictionary that is well formed.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"nothing", ""},
      {"words", "a square, honestly"},
      {"binary", std::string("\x00\xff<<\x01/", 6)},
      {"an array", "[/Square 0 0 10 10]"},
      {"a link", "<< /Subtype /Link /Rect [0 0 10 10] >>"},
      {"a pop-up", "<< /Subtype /Popup /Rect [0 0 10 10] >>"},
      {"no subtype", "<< /Rect [0 0 10 10] >>"},
      {"no place", "<< " + square + ">>"},
      {"a place elsewhere", "<< " + square + "/Rect 12 0 R >>"},
      {"too few corners", "<< " + square + "/Rect [0 0 10] >>"},
      {"cut short", "<< " + square + "/Rect [0 0 10 10] /InkList [[1 2"},
      {"something after it", "<< " + square + "/Rect [0 0 10 10] >> << >>"},
      {"a stream", "<< " + square + "/Rect [0 0 10 10] /Length 3 >>\nstream\nabc\nendstream"},
      {"an endless number", "<< " + square + "/Rect [0 0 1e999 10] >>"},
      {"not a number", "<< " + square + "/Rect [0 0 -nan 10] >>"},
      {"a corner that is no number", "<< " + square + "/Rect [0 0 (ten) 10] >>"},
      {"a number no page holds", "<< " + square + "/Rect [0 0 10 10] /BS << /W 1e300 >> >>"},
      {"nested too deep", "<< " + square + "/Rect [0 0 10 10] /X " + deep + " >>"},
      {"too much",
       "<< " + square + "/Rect [0 0 10 10] /Contents (" + std::string(5u << 20, 'x') + ") >>"},
  };
  for (const auto& [what, data] : cases)
    EXPECT_FALSE(Annotation::noteWithDictionaryData(data)) << what;
  // The same square, well formed, is one.
  pf::Ref<Annotation> box =
      Annotation::noteWithDictionaryData("<< " + square + "/Rect [0 0 10 10] /Contents (Box) >>");
  // The counterpart to the refusals: without it, a reader that turned down everything would pass.
  ASSERT_TRUE(box);
  EXPECT_EQ(box->kind(), Annotation::Kind::Square);
  EXPECT_EQ(text(box->contents()), "Box");
  // Links are refused in this direction too: one gives empty data, which in turn makes no note.
  EXPECT_TRUE(Annotation(Annotation::Kind::Link, Rect(0, 0, 5, 5)).dictionaryData().empty());
}

TEST_F(ViewerDocument, RemovedAndMovedNotesLeaveOtherAnnotationsAlone) {
  HandmadePdf pdf;
  pdf.pages = {{"Hello world"}, {"Page two"}};
  pdf.formField = true;
  // Another program's note with its pop-up, and a highlight with its own appearance.
  pdf.rawAnnotations = {
      // Objects 4 to 7 are the pages and their contents, 8 and 9 the field: these are 10, 11, 12.
      "/Type /Annot /Subtype /Text /Rect [500 700 520 720] /Contents (Theirs) /Popup 11 0 R /NM "
      "(n1)",
      "/Type /Annot /Subtype /Popup /Rect [520 600 700 700] /Parent 10 0 R /Open true",
      "/Type /Annot /Subtype /Highlight /Rect [72 717 140 729] /QuadPoints [72 729 140 729 72 717 "
      "140 717] /C [1 1 0] /Contents (lit)"};
  ASSERT_TRUE(writeHandmadePdf(dir / "m.pdf", pdf));
  {
    auto doc = openDoc(dir / "m.pdf");
    Page* first = doc->pageAtIndex(0);
    // The form field comes first, then the three raw ones in their order. The pop-up counts as an
    // entry of its own, so the text note is at 1 and the highlight at 3.
    ASSERT_EQ(first->annotations().size(), 4u);
    Annotation* theirs = first->annotations()[1].get();
    ASSERT_EQ(theirs->type(), "Text");
    ASSERT_TRUE(theirs->popup());
    EXPECT_TRUE(theirs->popup()->isOpen());
    Annotation* highlight = first->annotations()[3].get();
    // The highlight moves to page two; their note and its pop-up go.
    doc->pageAtIndex(1)->addAnnotation(pf::Ref<Annotation>(highlight));
    // One call takes away two entries, the note and the pop-up that belongs to it. With the
    // highlight moved, 4 - 1 - 2 leaves the form field. The pointer is not used after this.
    first->removeAnnotation(theirs);
    EXPECT_EQ(first->annotations().size(), 1u);
    ASSERT_TRUE(doc->writeToFile(doc->path()));
  }
  EXPECT_EQ(pf::test::runCommand("qpdf --check " + pf::test::shellQuoted((dir / "m.pdf").string()))
                .status,
            0);
  // The field that was left alone is listed with its value, as a widget and as a field.
  EXPECT_EQ(popplerAnnotations(dir / "m.pdf", 0),
            (std::vector<std::string>{"Widget ", "Field Reader=Ada"}));
  // The highlight is now on the second page only, with the contents it had.
  EXPECT_EQ(popplerAnnotations(dir / "m.pdf", 1), (std::vector<std::string>{"Highlight lit"}));
}

TEST_F(ViewerDocument, FilesWithCrossReferenceStreamsTakeUpdatesOfTheirKind) {
  HandmadePdf pdf;
  pdf.pages = {{"Packed"}};
  pdf.links = true;
  pdf.rawAnnotations = {
      "/Type /Annot /Subtype /Square /Rect [100 100 200 200] /Contents (Box) /BS << /W 4 >>"};
  ASSERT_TRUE(writeHandmadePdf(dir / "plain.pdf", pdf));
  // The packed copy has its objects in compressed streams and its cross-references in a stream
  // too, so an update must be written in that form instead of as a plain table.
  ASSERT_TRUE(pf::pdf::test::packPdfObjects(dir / "plain.pdf", dir / "p.pdf"));
  {
    auto doc = openDoc(dir / "p.pdf");
    Page* page = doc->pageAtIndex(0);
    // A one-page file gets a single link here, so the square is at index 1.
    ASSERT_EQ(page->annotations().size(), 2u);
    Annotation* box = page->annotations()[1].get();
    EXPECT_EQ(text(box->contents()), "Box");
    EXPECT_EQ(box->border()->lineWidth, 4);
    // Changes a note that is already in the file, so the update has to replace an existing object
    // and not merely add one.
    box->setContents(u("Box, again"));
    ASSERT_TRUE(doc->writeToFile(doc->path()));
  }
  const std::string bytes = pf::test::readFile(dir / "p.pdf");
  EXPECT_NE(bytes.rfind("/Type /XRef"), std::string::npos);
  const auto check = pf::test::runCommand(
      "qpdf --check " + pf::test::shellQuoted((dir / "p.pdf").string()) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_TRUE(contains(popplerAnnotations(dir / "p.pdf"), "Square Box, again"));
  // A second save appends to the first.
  {
    auto doc = openDoc(dir / "p.pdf");
    doc->pageAtIndex(0)->annotations()[1]->setContents(u("Third"));
    ASSERT_TRUE(doc->writeToFile(doc->path()));
    doc->pageAtIndex(0)->annotations()[1]->setContents(u("Fourth"));
    // The second save comes from the same open document. It must take its own first save as the
    // new state of the file: otherwise that write would look like a change made by someone else
    // and be refused.
    ASSERT_TRUE(doc->writeToFile(doc->path()));
  }
  EXPECT_TRUE(contains(popplerAnnotations(dir / "p.pdf"), "Square Fourth"));
  EXPECT_EQ(pf::test::runCommand("qpdf --check " + pf::test::shellQuoted((dir / "p.pdf").string()))
                .status,
            0);
}

TEST_F(ViewerDocument, EncryptedDamagedOrChangedFilesRefuseNotesAndStayAsTheyWere) {
  HandmadePdf pdf;
  pdf.pages = {{"Secret"}};
  ASSERT_TRUE(writeHandmadePdf(dir / "plain.pdf", pdf));
  // The empty user password lets the file open as usual; being encrypted is what rules out
  // editing.
  ASSERT_TRUE(pf::pdf::test::encryptPdf(dir / "plain.pdf", dir / "e.pdf", "", "owner"));
  const std::string encrypted = pf::test::readFile(dir / "e.pdf");
  auto doc = openDoc(dir / "e.pdf");
  EXPECT_TRUE(doc->isEncrypted());
  EXPECT_FALSE(doc->allowsEditing());
  // The note is accepted in memory even so; the refusal comes when the document is to be written.
  doc->pageAtIndex(0)->addAnnotation(
      pf::make<Annotation>(Annotation::Kind::Square, Rect(1, 1, 9, 9)));
  std::string error;
  EXPECT_FALSE(doc->writeToFile(doc->path(), &error));
  // The message must name the reason, so that the user can tell this refusal from a failed write.
  EXPECT_NE(error.find("encrypted"), std::string::npos) << error;
  EXPECT_EQ(pf::test::readFile(dir / "e.pdf"), encrypted);

  // Changed on disk by someone else after it was read: not overwritten.
  auto plain = openDoc(dir / "plain.pdf");
  plain->pageAtIndex(0)->addAnnotation(
      pf::make<Annotation>(Annotation::Kind::Square, Rect(1, 1, 9, 9)));
  // Still a readable PDF with the old bytes in front, so the change has to be noticed by comparing
  // the file with what was read, not by its being broken.
  const std::string other = pf::test::readFile(dir / "plain.pdf") + "\n% appended elsewhere\n";
  dir.write("plain.pdf", other);
  EXPECT_FALSE(plain->writeToFile(plain->path(), &error));
  EXPECT_NE(error.find("changed"), std::string::npos) << error;
  // The other program's addition is still there, byte for byte.
  EXPECT_EQ(pf::test::readFile(dir / "plain.pdf"), other);
}

// Every write fails: the file keeps its bytes and the failure is told, never taken for a save.
class FailingWrites : public pf::FileOps {
 public:
  // Failure is reported as an errno value; this one means that the disk is full.
  int writeAtomically(const std::string&, std::string_view, mode_t) override { return ENOSPC; }
};

TEST_F(ViewerDocument, AFailedWriteKeepsTheFileAndTheChanges) {
  HandmadePdf pdf;
  ASSERT_TRUE(writeHandmadePdf(dir / "w.pdf", pdf));
  const std::string before = pf::test::readFile(dir / "w.pdf");
  auto doc = openDoc(dir / "w.pdf");
  doc->pageAtIndex(0)->addAnnotation(
      pf::make<Annotation>(Annotation::Kind::Circle, Rect(1, 1, 9, 9)));
  std::string error;
  {
    // Declared before the object that puts it in place, so it is destroyed after it: the usual
    // service is back before this one goes.
    FailingWrites failing;
    pf::test::ScopedService<pf::FileOps> scoped(failing);
    EXPECT_FALSE(doc->writeToFile(doc->path(), &error));
  }
  EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
  EXPECT_EQ(pf::test::readFile(dir / "w.pdf"), before);
  // The changes stay pending after a failure, which is what lets the same call succeed below once
  // writing works again.
  EXPECT_TRUE(doc->hasChanges());
  EXPECT_TRUE(doc->writeToFile(doc->path(), &error)) << error;
  EXPECT_FALSE(doc->hasChanges());
}

TEST_F(ViewerDocument, APageCutToARectangleIsAOnePagePdfOfThatSize) {
  HandmadePdf pdf;
  pdf.pages = {{"Cut me"}};
  ASSERT_TRUE(writeHandmadePdf(dir / "c.pdf", pdf));
  auto doc = openDoc(dir / "c.pdf");
  // In page space, 700 to 740 upwards, a band that takes in the first line of text with its
  // baseline at 720.
  const std::string data = doc->pageAtIndex(0)->pdfDataForRect(Rect(60, 700, 200, 40));
  ASSERT_FALSE(data.empty());
  dir.write("cut.pdf", data);
  const auto info =
      pf::test::runCommand("pdfinfo " + pf::test::shellQuoted((dir / "cut.pdf").string()));
  // The size in points is the rectangle's width and height. The space in front keeps a longer
  // number ending in 200 from matching.
  EXPECT_NE(info.output.find(" 200 x 40 pts"), std::string::npos) << info.output;
  const auto words =
      pf::test::runCommand("pdftotext " + pf::test::shellQuoted((dir / "cut.pdf").string()) + " -");
  // The words can still be extracted, so the cut keeps the text as text and not as a picture of
  // it.
  EXPECT_NE(words.output.find("Cut me"), std::string::npos);
}

}  // namespace
