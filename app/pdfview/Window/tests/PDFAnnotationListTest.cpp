// The list of a PDF view's text notes on a real PDF: which notes it lists, what a row
// shows, editing a note from the list, and selection both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pdfview/Window/PDFAnnotationCell.h"
#include "app/pdfview/Window/PDFAnnotationListController.h"
#include "pf/NotificationCenter.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using Kind = pf::pdf::Annotation::Kind;
using Refloom::PDFAnnotationListController;

TEST(PdfNoteList, ListsTheTextNotesOfThePageShownAndEditsAndSelectsThem) {
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::pdf::test::PdfContent c;
  c.pages = {"Field notes of the Ostermoor", "A second page"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "f.pdf", c));
  auto document = Refloom::OZPDFDocument::initWithURL((dir.path() / "f.pdf").string());
  ASSERT_TRUE(document);
  auto view = pf::make<Refloom::PDFDisplayView>();
  view->setDocument(document);
  auto table = pf::make<pf::TableView>();
  table->addTableColumn(pf::make<pf::TableColumn>("note", 130));
  auto list = pf::make<PDFAnnotationListController>();
  list->setPDFView(view.get());
  list->setTableView(table.get());

  pf::pdf::Page* page = view->currentPage();
  struct Row {
    Kind kind;
    pf::pdf::MarkupType markup;
    bool listed;
  };
  const Row rows[] = {{Kind::Text, {}, true},
                      {Kind::Square, {}, false},
                      {Kind::Markup, pf::pdf::MarkupType::Underline, true},
                      {Kind::Ink, {}, false},
                      {Kind::FreeText, {}, true},
                      {Kind::Circle, {}, false},
                      {Kind::Line, {}, false},
                      {Kind::Markup, pf::pdf::MarkupType::StrikeOut, true}};
  for (const Row& r : rows) {
    auto note = pf::make<pf::pdf::Annotation>(r.kind, pf::Rect(100, 100, 40, 40));
    note->setMarkupType(r.markup);
    note->setContents(pf::String::literal("/etc/passwd"));
    view->addAnnotation_toPage(note, page);
    EXPECT_EQ(PDFAnnotationListController::isListed(*note), r.listed) << note->type();
  }
  page->annotations()[0]->setUserName(pf::String::literal("Oda Quillan"));
  page->annotations()[0]->setColor(pf::pdf::Rgba{1, 1, 0, 1});
  ASSERT_EQ(list->numberOfRowsInTableView(*table), 4);
  pf::TableColumn& column = *table->tableColumns()[0];
  const pf::Value first = list->tableView_objectValueForTableColumn_row(*table, column, 0);
  // A note's text that looks like a path is shown as it is, never read as a file.
  EXPECT_EQ(first.find("content")->stringValue(), "/etc/passwd");
  EXPECT_EQ(first.find("user name")->stringValue(), "Oda Quillan");
  EXPECT_EQ(first.find("color")->arrayValue().size(), 4u);
  EXPECT_FALSE(list->tableView_objectValueForTableColumn_row(*table, column, 1).find("user name"));
  EXPECT_TRUE(list->tableView_objectValueForTableColumn_row(*table, column, 4).isNull());
  // A longer text makes a taller row; the header is always there.
  EXPECT_EQ(list->tableView_heightOfRow(*table, 0), 14 + 30);
  list->tableView_setObjectValue_forTableColumn_row(*table, pf::Value(std::string(60, 'x')), column,
                                                    1);
  EXPECT_EQ(page->annotations()[2]->contents().length(), 60u);
  EXPECT_GT(list->tableView_heightOfRow(*table, 1), 14 + 30);
  EXPECT_TRUE(view->documentDirty());
  list->tableView_setObjectValue_forTableColumn_row(*table, pf::Value(3), column, 1);
  EXPECT_EQ(page->annotations()[2]->contents().length(), 60u);

  // A note made active in the view selects its row; a row selected makes its note active.
  table->reloadData();
  view->setActiveAnnotationOZ(page->annotations()[4].get());
  EXPECT_EQ(table->selectedRow(), 2);
  table->selectRowIndexes_byExtendingSelection({0}, false);
  pf::NotificationCenter::defaultCenter().post(pf::TableView::SelectionDidChangeNotification,
                                               pf::Value(pf::Ref<pf::Object>(table)));
  EXPECT_EQ(view->selectedAnnotation(), page->annotations()[0].get());

  // The next page has no notes: the list follows the page.
  view->goToNextPage();
  EXPECT_EQ(list->numberOfRowsInTableView(*table), 0);
  view->setDocument({});
  EXPECT_EQ(list->numberOfRowsInTableView(*table), 0);
}

}  // namespace

namespace {

TEST(PdfNoteList, ACardShowsTheRowsValuesAndNeverReadsItsTextAsAFile) {
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  // A property list that the text names: the card shows the name, not the file's values.
  const auto plist = dir.path() / "values.plist";
  std::ofstream(plist) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>content</key>"
                          "<string>from the file</string></dict></plist>";
  Refloom::PDFAnnotationCell cell;
  cell.setStringValue(pf::String::fromUtf8(plist.string()).value_or(pf::String()));
  EXPECT_EQ(cell.stringValue().displayUtf8(), plist.string());
  cell.setObjectValue(pf::Value(plist.string()));
  EXPECT_EQ(cell.stringValue().displayUtf8(), plist.string());

  const pf::Date when = pf::Date::fromUnix(1767225600);  // 2026-01-01 00:00:00 UTC
  cell.setObjectValue(pf::Value::dictionary({{"color", pf::Value::array({1.0, 0.5, 0.0, 1.0})},
                                             {"user name", pf::Value("Oda Quillan")},
                                             {"mod date", pf::Value(when)},
                                             {"content", pf::Value("Weir repairs")}}));
  ASSERT_TRUE(cell.color());
  EXPECT_EQ(cell.color()->components().green, 0.5);
  EXPECT_EQ(cell.userName().displayUtf8(), "Oda Quillan");
  EXPECT_EQ(cell.modDate(), when);
  EXPECT_EQ(cell.stringValue().displayUtf8(), "Weir repairs");
  EXPECT_EQ(Refloom::PDFAnnotationCell::dateDescription(when).displayUtf8(),
            "2026-01-01 00:00:00 +0000");
  const pf::Ref<Refloom::PDFAnnotationCell> copy = cell.copyWithZone();
  EXPECT_EQ(copy->userName().displayUtf8(), "Oda Quillan");
  EXPECT_EQ(copy->modDate(), when);
  EXPECT_EQ(copy->color(), cell.color());
  EXPECT_EQ(copy->stringValue().displayUtf8(), "Weir repairs");

  // The card: the colour, the header band, the date and the author over it, the text below.
  pf::GraphicsContext context(true);
  const pf::Rect frame(10, 20, 150, 80);
  cell.drawWithFrame_inView(context, frame, nullptr);
  std::vector<std::string> texts;
  for (const pf::DrawOp& op : context.drawList())
    if (op.kind == pf::DrawOp::Kind::Text) texts.push_back(op.text->string().displayUtf8());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"2026-01-01 00:00:00 +0000", "Oda Quillan", "Weir repairs"}));
  ASSERT_FALSE(context.drawList().empty());
  EXPECT_EQ(context.drawList().front().kind, pf::DrawOp::Kind::FillRect);
  EXPECT_EQ(context.drawList().front().color.get(), cell.color());
  const pf::Rect text = Refloom::PDFAnnotationCell::textFrame(frame);
  EXPECT_EQ(text, pf::Rect(13, 47, 144, 50));

  // Entries that are missing clear their fields: a note without an author shows the date only.
  cell.setObjectValue(pf::Value::dictionary({{"mod date", pf::Value(when)}}));
  EXPECT_FALSE(cell.color());
  EXPECT_TRUE(cell.userName().empty());
  EXPECT_TRUE(cell.stringValue().empty());
  pf::GraphicsContext second(true);
  cell.drawWithFrame_inView(second, frame, nullptr);
  int drawnTexts = 0;
  for (const pf::DrawOp& op : second.drawList())
    if (op.kind == pf::DrawOp::Kind::Text && !op.text->string().empty()) ++drawnTexts;
  EXPECT_EQ(drawnTexts, 1);
}

TEST(PdfNoteList, TheNoteTableDrawsACardForEachListedNote) {
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::pdf::test::PdfContent c;
  c.pages = {"Sluice gates of the Ostermoor"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "g.pdf", c));
  auto document = Refloom::OZPDFDocument::initWithURL((dir.path() / "g.pdf").string());
  ASSERT_TRUE(document);
  auto view = pf::make<Refloom::PDFDisplayView>();
  view->setDocument(document);
  auto table = pf::make<Refloom::PDFAnnotationTable>(pf::Rect(0, 0, 140, 400));
  table->addTableColumn(pf::make<pf::TableColumn>("note", 130));
  table->setRowHeight(60);
  auto list = pf::make<PDFAnnotationListController>();
  list->setPDFView(view.get());
  list->setTableView(table.get());
  for (const char* text : {"First gate", "Second gate"}) {
    auto note = pf::make<pf::pdf::Annotation>(Kind::Text, pf::Rect(100, 100, 20, 20));
    note->setContents(pf::String::fromUtf8(text).value_or(pf::String()));
    view->addAnnotation_toPage(note, view->currentPage());
  }
  view->addAnnotation_toPage(pf::make<pf::pdf::Annotation>(Kind::Square, pf::Rect(0, 0, 9, 9)),
                             view->currentPage());
  table->reloadData();
  pf::GraphicsContext context(true);
  table->drawRect(context, table->bounds());
  std::vector<std::string> texts;
  for (const pf::DrawOp& op : context.drawList())
    if (op.kind == pf::DrawOp::Kind::Text && op.text->string().displayUtf8().ends_with("gate"))
      texts.push_back(op.text->string().displayUtf8());
  // The text of each listed note, in page order.
  EXPECT_EQ(texts, (std::vector<std::string>{"First gate", "Second gate"}));
  EXPECT_EQ(&list->tableView_dataCellForTableColumn_row(*table, nullptr, 1), list->dataCell());
}

}  // namespace
