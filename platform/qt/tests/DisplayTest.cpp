#include <gtest/gtest.h>

#include <dlfcn.h>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/RunLoop.h"
#include "pf/RunLoopObserver.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/qt/Display.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/View.h"
#include "pf/ui/WebView.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/DragMimeData.h"
#include "platform/qt/tests/OnScreenFixture.h"

namespace {

namespace fs = std::filesystem;

// Rows numbered "row N", counting what the table asks for.
class NumberedRows : public pf::Object, public pf::TableViewDataSource {
 public:
  explicit NumberedRows(long rows) : rows_(rows) {}
  long numberOfRowsInTableView(pf::TableView&) override { return rows_; }
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn&,
                                                    long row) override {
    ++asked;
    return pf::Value("row " + std::to_string(row));
  }
  long asked = 0;

 private:
  long rows_;
};

// Rows that drag out as their names and note the drops they take: files and text from
// another program onto a row, anything of ours above one.
class DropRows : public NumberedRows {
 public:
  struct Drop {
    long row;
    pf::TableViewDropOperation op;
    std::vector<std::string> files;
    std::string text;
    pf::Object* source;
  };
  using NumberedRows::NumberedRows;
  std::vector<Drop> drops;
  bool tableView_writeRows_toPasteboard(pf::TableView&, const std::vector<long>& rows,
                                        pf::Pasteboard& pb) override {
    std::string names;
    for (long r : rows)
      names += "row " + std::to_string(r) + ";";
    pb.declareTypes({pf::Pasteboard::kStringType, "Rows.Private"}, nullptr);
    pb.setData({1, 2, 3}, "Rows.Private");
    return pb.setString(names, pf::Pasteboard::kStringType);
  }
  pf::DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      pf::TableView& table, const pf::DraggingInfo& info, long row,
      pf::TableViewDropOperation) override {
    if (info.source.get() == &table || row >= table.numberOfRows()) return pf::DragOperation::None;
    table.setDropRow_dropOperation(
        row, info.source ? pf::TableViewDropOperation::Above : pf::TableViewDropOperation::On);
    return pf::DragOperation::Copy;
  }
  bool tableView_acceptDrop_row_dropOperation(pf::TableView&, const pf::DraggingInfo& info,
                                              long row, pf::TableViewDropOperation op) override {
    Drop d{row,
           op,
           {},
           info.pasteboard->stringForType(pf::Pasteboard::kStringType).value_or(""),
           info.source.get()};
    if (auto files = info.pasteboard->propertyListForType(pf::Pasteboard::kFileNamesType))
      for (const pf::Value& f : files->arrayValue())
        d.files.push_back(f.stringValue());
    // Our own private type crosses only between our windows.
    if (info.source && !info.pasteboard->dataForType("Rows.Private")) return false;
    drops.push_back(d);
    return true;
  }
};

// Rows whose values are marked strings made as they are asked for, as a list that marks
// the words searched for makes them while it is drawn.
class MarkedRows : public NumberedRows {
 public:
  using NumberedRows::NumberedRows;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override {
    const std::string text =
        NumberedRows::tableView_objectValueForTableColumn_row(table, column, row).stringValue();
    auto marked = pf::make<pf::AttributedString>(pf::String::literal(text));
    marked->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::redColor()),
                         pf::Range{0, 3});
    return pf::Value(pf::Ref<pf::Object>(marked));
  }
};

// Takes the "doIt:" action and "copy:" and counts them.
class Actor : public pf::Responder {
 public:
  int didIt = 0;
  int copied = 0;
  void doIt(pf::Object*) { ++didIt; }
  void copy(pf::Object*) { ++copied; }
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<Actor>(pf::Responder::methods())
                              .action("doIt:", &Actor::doIt)
                              .action("copy:", &Actor::copy);
    return t;
  }
};

// A view whose context menu holds "Do It".
class MenuView : public pf::View {
 public:
  using pf::View::View;
  pf::Ref<pf::Menu> menuForEvent(const pf::Event&) override {
    auto menu = pf::make<pf::Menu>(u"Context");
    auto item = menu->addItemWithTitle(u"Do It", "doIt:");
    item->setTarget(actor.get());
    return menu;
  }
  pf::Ref<Actor> actor = pf::make<Actor>();
};

// A window on a real (virtual) display: a 100,000-row table in a scroll view above a
// text field, with platform faults failing the test.
class DisplayTest : public pf::qt::test::OnScreenFixture {
 protected:
  DisplayTest() : OnScreenFixture("refloom-display") {}

  void SetUp() override {
    OnScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window = pf::make<pf::Window>(pf::Rect{100, 200, 600, 400});
    window->setTitle(u"Rows");
    auto content = pf::make<pf::View>(pf::Rect{0, 0, 600, 400});
    window->setContentView(content);
    scroll = pf::make<pf::ScrollView>(pf::Rect{0, 40, 600, 360});
    table = pf::make<pf::TableView>(pf::Rect{0, 0, 600, 360});
    table->addTableColumn(pf::make<pf::TableColumn>("name", 300));
    table->addTableColumn(pf::make<pf::TableColumn>("more", 280));
    table->setDataSource(rows.get());
    scroll->setDocumentView(table);
    table->reloadData();
    field = pf::make<pf::TextField>(pf::Rect{10, 8, 300, 24});
    content->addSubviews({scroll, field});
    show(*window);
  }

  pf::Ref<NumberedRows> rows = pf::make<NumberedRows>(100000);
  pf::Ref<pf::ScrollView> scroll;
  pf::Ref<pf::TableView> table;
  pf::Ref<pf::TextField> field;
};

TEST_F(DisplayTest, TheWindowIsShownAsTheModelSaysAndDrawsOnlyTheRowsInSight) {
  EXPECT_EQ(display->shownTitle(*window), "Rows");
  auto shown = display->shownContentRect(*window);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size, (pf::Size{600, 400}));

  const fs::path png = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / "display-rows.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(display->writeScreenshot(*window, png.string()));
  EXPECT_GT(fs::file_size(png), 1000u);
  // 360 points of 19-point rows: about twenty rows of two columns, never the 100,000.
  EXPECT_GT(rows->asked, 0);
  EXPECT_LT(rows->asked, 2 * 30 * 3);

  // The screen follows the model's title, and the model a person's resize: the table
  // keeps its place at the top and grows by the same height.
  window->setTitle(u"Renamed");
  ASSERT_TRUE(display->runUntil([&] { return display->shownTitle(*window) == "Renamed"; }));
  scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  window->contentView()->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  ASSERT_TRUE(display->resize(*window, pf::Size{700, 500}));
  ASSERT_TRUE(display->runUntil([&] {
    return window->contentRectForFrameRect(window->frame()).size == pf::Size{700, 500};
  }));
  EXPECT_EQ(scroll->frame().size, (pf::Size{700, 460}));
}

TEST_F(DisplayTest, TheBrowserEngineIsLoadedOnlyForAPageAsked) {
  // The display offers pages to web views, but windows without one, and a web view that has
  // shown nothing yet, leave the browser engine (and Chromium under it) unloaded.
  EXPECT_TRUE(pf::WebView::available());
  auto web = pf::make<pf::WebView>(pf::Rect{0, 40, 600, 360});
  window->contentView()->addSubview(web);
  ASSERT_TRUE(display->click(*window, pf::Point{50, 200}));
  display->processEvents();
  EXPECT_EQ(::dlopen("libQt6WebEngineCore.so.6", RTLD_LAZY | RTLD_NOLOAD), nullptr);
  web->removeFromSuperview();
}

TEST_F(DisplayTest, ClicksWheelAndTypingGoThroughTheModel) {
  // Row 3 is 3 × 19 points below the table's top, which is the scroll view's top.
  const double tableTop = 400;
  ASSERT_TRUE(display->click(*window, pf::Point{50, tableTop - 3 * 19 - 9}));
  ASSERT_TRUE(display->runUntil([&] { return table->selectedRow() == 3; }))
      << "selected: " << table->selectedRow();

  ASSERT_TRUE(display->scroll(*window, pf::Point{50, 200}, 5));
  ASSERT_TRUE(display->runUntil([&] { return scroll->contentView()->bounds().origin.y > 0; }));
  EXPECT_DOUBLE_EQ(scroll->contentView()->bounds().origin.y, 5 * pf::ScrollView::kWheelStep);

  ASSERT_TRUE(display->click(*window, pf::Point{20, 20}));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field.get(); }));
  ASSERT_TRUE(display->type(*window, u"quick"));
  ASSERT_TRUE(display->runUntil([&] { return field->stringValue() == pf::String(u"quick"); }))
      << field->stringValue().displayUtf8();
}

TEST_F(DisplayTest, ASearchFieldIsDrawnEditedAndSendsItsTextOnReturnAndWhenEmptied) {
  auto actor = pf::make<Actor>();
  auto search = pf::make<pf::SearchField>(pf::Rect{320, 8, 200, 24});
  search->setPlaceholderString(u"Quick Search");
  search->setAction("doIt:");
  search->setTarget(actor.get());
  window->contentView()->addSubview(search);
  const pf::Point centre{420, 20};
  const auto empty = display->shownColorAt(*window, pf::Point{506, 20});
  ASSERT_TRUE(display->click(*window, centre));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == search.get(); }));

  ASSERT_TRUE(display->type(*window, u"tide"));
  ASSERT_TRUE(display->runUntil([&] { return search->stringValue() == pf::String(u"tide"); }));
  EXPECT_EQ(actor->didIt, 0);
  ASSERT_TRUE(display->type(*window, u"\r"));
  ASSERT_TRUE(display->runUntil([&] { return actor->didIt == 1; }));
  // With text, the cancel button shows at the right end; a click on it empties the field
  // and sends the action once more.
  const auto withText = display->shownColorAt(*window, pf::Point{506, 20});
  ASSERT_TRUE(empty && withText);
  EXPECT_NE(*empty, *withText);
  ASSERT_TRUE(display->click(*window, pf::Point{510, 20}));
  ASSERT_TRUE(display->runUntil([&] { return actor->didIt == 2; }));
  EXPECT_TRUE(search->stringValue().empty());

  // Deleting the last letter ends the search too; Escape on an empty field sends nothing.
  ASSERT_TRUE(display->type(*window, u"x\x7f"));
  ASSERT_TRUE(display->runUntil([&] { return actor->didIt == 3; }));
  ASSERT_TRUE(display->type(*window, u"\x1b"));
  display->processEvents();
  EXPECT_EQ(actor->didIt, 3);
}

TEST_F(DisplayTest, MenusAndKeyEquivalentsReachTheResponderChain) {
  auto actor = pf::make<Actor>();
  auto menu = pf::make<pf::Menu>(u"Main");
  auto file = pf::make<pf::Menu>(u"File");
  auto doIt = file->addItemWithTitle(u"Do It", "doIt:");
  doIt->setTarget(actor.get());
  auto copy = file->addItemWithTitle(u"Copy", "copy:", u"c");
  copy->setTarget(actor.get());
  auto fileItem = menu->addItemWithTitle(u"File");
  fileItem->setSubmenu(file);
  pf::Application::shared().setMainMenu(menu);
  // A window of no document carries no menu bar until it is made a main window.
  display->processEvents();
  EXPECT_TRUE(display->menuBarTitles(*window).empty());
  window->setCarriesMainMenu(true);
  ASSERT_TRUE(display->runUntil([&] {
    const auto titles = display->menuBarTitles(*window);
    return titles == std::vector<std::string>{"File"};
  }));

  ASSERT_TRUE(display->chooseMenuItem(*window, {"File", "Do It"}));
  ASSERT_TRUE(display->runUntil([&] { return actor->didIt == 1; }));
  ASSERT_TRUE(display->pressKey(*window, u'c', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return actor->copied == 1; }));
  pf::Application::shared().setMainMenu(nullptr);
}

TEST_F(DisplayTest, TheToolbarsItemsAreButtonsThatSendTheirActions) {
  auto actor = pf::make<Actor>();
  auto toolbar = pf::make<pf::Toolbar>("main");
  auto go = pf::make<pf::ToolbarItem>("go");
  go->setLabel(u"Go");
  go->setAction("doIt:");
  go->setTarget(actor.get());
  toolbar->insertItem(go, 0);
  window->setToolbar(toolbar);
  ASSERT_TRUE(display->runUntil(
      [&] { return display->toolbarTitles(*window) == std::vector<std::string>{"Go"}; }));
  // The content keeps the model's size below the toolbar.
  EXPECT_EQ(display->shownContentRect(*window)->size, (pf::Size{600, 400}));
  ASSERT_TRUE(display->clickToolbarItem(*window, "Go"));
  ASSERT_TRUE(display->runUntil([&] { return actor->didIt == 1; }));
}

TEST_F(DisplayTest, ARightClickShowsTheViewsContextMenu) {
  auto view = pf::make<MenuView>(pf::Rect{400, 8, 100, 24});
  window->contentView()->addSubview(view);
  ASSERT_TRUE(display->click(*window, pf::Point{450, 20}, true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  EXPECT_EQ(display->contextMenuTitles(), std::vector<std::string>{"Do It"});
  ASSERT_TRUE(display->chooseContextMenuItem("Do It"));
  ASSERT_TRUE(display->runUntil([&] { return view->actor->didIt == 1; }));
}

TEST_F(DisplayTest, AnAlertIsARealDialogThatAClickAnswers) {
  std::string seen;
  auto clicker = pf::Timer::make(0.05, true, [&](pf::Timer&) {
    if (auto text = display->dialogText(); text && seen.empty()) {
      seen = *text;
      EXPECT_TRUE(display->clickDialogButton("Delete"));
    }
  });
  rt.mainRunLoop().addTimer(clicker, {pf::RunLoop::Common});
  // Other work of the run loop goes on while the dialog is up.
  int ticks = 0;
  auto ticker = pf::Timer::make(0.01, true, [&](pf::Timer&) { ++ticks; });
  rt.mainRunLoop().addTimer(ticker, {pf::RunLoop::Common});

  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(u"Delete the reference?");
  alert->setInformativeText(u"It goes to the trash.");
  alert->addButtonWithTitle(u"Cancel");
  alert->addButtonWithTitle(u"Delete");
  EXPECT_EQ(alert->runModal(), pf::AlertSecondButtonReturn);
  clicker->invalidate();
  ticker->invalidate();
  EXPECT_EQ(seen, "Delete the reference?\nIt goes to the trash.");
  EXPECT_GT(ticks, 0);
  EXPECT_FALSE(display->dialogText());
}

TEST_F(DisplayTest, TheDisplaysFontsMeasureTextWhileItIsOpen) {
  pf::Ref<pf::Font> font = pf::Font::systemFontOfSize(13);
  ASSERT_TRUE(font);
  const pf::FontMetricsModel& real = pf::FontCatalog::shared().metrics();
  // A real face: a wide letter is wider than a narrow one, and a line is a real line.
  EXPECT_GT(real.advance(*font, U'W'), real.advance(*font, U'i'));
  EXPECT_GT(real.lineHeight(*font), 13);
  EXPECT_LT(real.lineHeight(*font), 26);

  display.reset();
  // Closed, the deterministic metrics are back: every letter half the size.
  const pf::FontMetricsModel& headless = pf::FontCatalog::shared().metrics();
  EXPECT_DOUBLE_EQ(headless.advance(*font, U'W'), 6.5);
  EXPECT_DOUBLE_EQ(headless.advance(*font, U'i'), 6.5);
}

TEST_F(DisplayTest, WhatTheModelCopiesIsOnTheDesktopsClipboard) {
  auto general = pf::Pasteboard::general();
  general->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  ASSERT_TRUE(general->setString("Okafor 2019", pf::Pasteboard::kStringType));
  ASSERT_TRUE(display->runUntil([&] { return display->desktopClipboardText() == "Okafor 2019"; }));
  // The desktop's copy of our own text does not come back as a new copy.
  const auto count = general->changeCount();
  display->processEvents();
  EXPECT_EQ(general->changeCount(), count);
}

TEST_F(DisplayTest, APrintQuestionIsAFileDialogThatNamesThePdfToWrite) {
  const fs::path chosen = dir.path() / "printed" / "Coastal list";
  fs::create_directories(chosen.parent_path());
  std::optional<std::string> asked;
  auto chooser = pf::Timer::make(0.05, true, [&](pf::Timer& t) {
    if (!display->dialogText()) return;
    asked = display->dialogText();
    if (display->chooseFileInDialog(chosen.string())) t.invalidate();
  });
  rt.mainRunLoop().addTimer(chooser, {pf::RunLoop::Common});
  pf::Question q;
  q.kind = pf::Question::Kind::Print;
  q.windowTitle = q.messageText = "Coastal list";
  q.defaultResponse = pf::PanelOK;
  q.cancelResponse = pf::PanelCancel;
  const pf::Answer a = rt.userAgent().ask(q);
  chooser->invalidate();
  EXPECT_EQ(asked, std::optional<std::string>("Coastal list"));
  ASSERT_EQ(a.response, pf::PanelOK);
  ASSERT_EQ(a.urls.size(), 1u);
  // A name typed without an extension is a PDF file's.
  const std::optional<pf::Url> url = pf::Url::parse(a.urls.front());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->filePath(), chosen.string() + ".pdf");
}

TEST_F(DisplayTest, AnOpenPanelIsAFileDialogWhoseChoiceIsTheAnswer) {
  const fs::path chosen = dir.write("papers/Coastal.ris", "TY  - JOUR\nER  - \n");
  auto chooser = pf::Timer::make(0.05, true, [&](pf::Timer& t) {
    if (display->dialogText() && display->chooseFileInDialog(chosen.string())) t.invalidate();
  });
  rt.mainRunLoop().addTimer(chooser, {pf::RunLoop::Common});
  auto panel = pf::make<pf::OpenPanel>();
  panel->setTitle(u"Import");
  ASSERT_EQ(panel->runModal(), pf::PanelOK);
  chooser->invalidate();
  ASSERT_EQ(panel->URLs().size(), 1u);
  EXPECT_EQ(panel->URLs().front().filePath(), chosen.string());
  EXPECT_FALSE(display->dialogText());
}

TEST_F(DisplayTest, RowsDragBetweenWindowsAndFilesDropFromAnotherProgram) {
  // Two windows of 300 × 200 beside the first, each a table of 19-point rows.
  auto makeWindow = [&](pf::Rect frame, pf::Object* source) {
    auto w = pf::make<pf::Window>(frame);
    auto t = pf::make<pf::TableView>(pf::Rect{0, 0, 300, 200});
    t->addTableColumn(pf::make<pf::TableColumn>("name", 280));
    t->setDataSource(source);
    t->reloadData();
    w->setContentView(t);
    w->makeKeyAndOrderFront();
    return w;
  };
  auto fromRows = pf::make<DropRows>(6);
  auto toRows = pf::make<DropRows>(4);
  pf::Ref<pf::Window> from = makeWindow(pf::Rect{750, 500, 300, 200}, fromRows.get());
  pf::Ref<pf::Window> to = makeWindow(pf::Rect{750, 100, 300, 200}, toRows.get());
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(*from) && display->isShown(*to); }));
  auto rowCentre = [](long row) { return pf::Point{60, 200 - row * 19 - 9.5}; };
  const fs::path pdf = dir.write("paper.pdf", "%PDF-1.4\n");
  const fs::path ris = dir.write("refs.ris", "TY  - JOUR\nER  - \n");

  // Files from a file manager onto row 2 land on it, with no source of ours.
  ASSERT_TRUE(display->dropFromOutside(*to, rowCentre(2), {pdf.string(), ris.string()}));
  ASSERT_EQ(toRows->drops.size(), 1u);
  EXPECT_EQ(toRows->drops[0].row, 2);
  EXPECT_EQ(toRows->drops[0].op, pf::TableViewDropOperation::On);
  EXPECT_EQ(toRows->drops[0].files, (std::vector<std::string>{pdf.string(), ris.string()}));
  EXPECT_EQ(toRows->drops[0].source, nullptr);
  // Below the rows nothing takes them, and the drop is refused.
  EXPECT_FALSE(display->dropFromOutside(*to, pf::Point{60, 20}, {pdf.string()}));
  EXPECT_EQ(toRows->drops.size(), 1u);

  // Row 3 dragged from one window onto row 1 of the other, as the toolkit's own drag.
  ASSERT_TRUE(display->dragBetween(*from, rowCentre(3), *to, rowCentre(1)));
  ASSERT_EQ(toRows->drops.size(), 2u);
  EXPECT_EQ(toRows->drops[1].row, 1);
  EXPECT_EQ(toRows->drops[1].op, pf::TableViewDropOperation::Above);
  EXPECT_EQ(toRows->drops[1].text, "row 3;");
  EXPECT_NE(toRows->drops[1].source, nullptr) << "a drag of ours keeps its source";
  EXPECT_EQ(toRows->drops[1].source, from->contentView());
  // Onto its own table the drag is refused.
  EXPECT_FALSE(display->dragBetween(*from, rowCentre(1), *from, rowCentre(4)));
  EXPECT_TRUE(fromRows->drops.empty());
  from->close();
  to->close();

  // Within one window, from one table onto another beside it: the drag comes into the
  // window over its own table, which refuses it, and still reaches the other one.
  auto leftRows = pf::make<DropRows>(6);
  auto rightRows = pf::make<DropRows>(4);
  auto both = pf::make<pf::Window>(pf::Rect{750, 300, 600, 200});
  auto content = pf::make<pf::View>(pf::Rect{0, 0, 600, 200});
  auto left = pf::make<pf::TableView>(pf::Rect{0, 0, 300, 200});
  auto right = pf::make<pf::TableView>(pf::Rect{300, 0, 300, 200});
  for (auto [side, source] : {std::pair{left, leftRows.get()}, std::pair{right, rightRows.get()}}) {
    side->addTableColumn(pf::make<pf::TableColumn>("name", 280));
    side->setDataSource(source);
    side->reloadData();
    content->addSubview(side);
  }
  both->setContentView(content);
  both->makeKeyAndOrderFront();
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(*both); }));
  ASSERT_TRUE(display->dragBetween(*both, rowCentre(3), *both,
                                   pf::Point{rowCentre(1).x + 300, rowCentre(1).y}));
  ASSERT_EQ(rightRows->drops.size(), 1u);
  EXPECT_EQ(rightRows->drops[0].row, 1);
  EXPECT_EQ(rightRows->drops[0].text, "row 3;");
  EXPECT_EQ(rightRows->drops[0].source, left.get());
  EXPECT_TRUE(leftRows->drops.empty());
  both->close();
}

// Gives its text only when a receiver asks.
class PromisedText : public pf::Object, public pf::PasteboardOwner {
 public:
  int asked = 0;
  void pasteboardProvideDataForType(pf::Pasteboard& pb, const std::string& type) override {
    ++asked;
    pb.setString("Okafor 2019", type);
  }
};

TEST_F(DisplayTest, ADragCarriesThePasteboardAndOnlyFilesAndTextComeInFromOutside) {
  // A drag of ours: the pasteboard's types as MIME types, a promise kept when read.
  auto board = pf::Pasteboard::withUniqueName();
  auto owner = pf::make<PromisedText>();
  board->declareTypes({pf::Pasteboard::kStringType, "Refloom.Private"}, owner.get());
  board->setData({7, 8}, "Refloom.Private");
  board->setPropertyList(pf::Value(pf::Value::Array{pf::Value(std::string("/tmp/a b.pdf"))}),
                         pf::Pasteboard::kFileNamesType);
  pf::qt::DragMimeData data(board, {});
  EXPECT_EQ(data.formats(),
            (QStringList{"text/plain;charset=utf-8", "text/plain",
                         "application/x-refloom.Refloom.Private", "text/uri-list"}));
  EXPECT_EQ(owner->asked, 0) << "nothing is made before a receiver reads it";
  EXPECT_EQ(data.text().toStdString(), "Okafor 2019");
  EXPECT_EQ(owner->asked, 1);
  EXPECT_EQ(data.urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.pdf")});
  EXPECT_EQ(data.data("application/x-refloom.Refloom.Private"), QByteArray("\x07\x08"));

  // Another program's drag: its local files and its text; a link elsewhere is no file, and
  // what claims to be our private data means nothing outside the process that wrote it.
  QMimeData outside;
  outside.setUrls({QUrl::fromLocalFile("/tmp/x.ris"), QUrl("https://example.org/p.pdf")});
  outside.setData("application/x-refloom.Refloom.Private", QByteArray(16, 'Z'));
  pf::Ref<pf::Pasteboard> read = pf::qt::DragMimeData::pasteboardFromOutside(outside);
  EXPECT_EQ(read, pf::Pasteboard::drag());
  EXPECT_EQ(read->types(), std::vector<std::string>{pf::Pasteboard::kFileNamesType});
  const auto files = read->propertyListForType(pf::Pasteboard::kFileNamesType);
  ASSERT_TRUE(files && files->isArray());
  ASSERT_EQ(files->arrayValue().size(), 1u);
  EXPECT_EQ(files->arrayValue()[0].stringValue(), "/tmp/x.ris");
  outside.setText("plain words");
  read = pf::qt::DragMimeData::pasteboardFromOutside(outside);
  EXPECT_EQ(read->stringForType(pf::Pasteboard::kStringType), "plain words");
  EXPECT_FALSE(read->hasType("Refloom.Private"));
}

// Each frame paints again only the views that changed: after each change, what the server
// shows is what painting the whole window again shows.
TEST_F(DisplayTest, EachFrameShowsWhatPaintingTheWholeWindowWould) {
  auto split = pf::make<pf::SplitView>(pf::Rect{320, 4, 270, 32});
  auto left = pf::make<pf::TextField>(pf::Rect{0, 0, 130, 32});
  auto right = pf::make<pf::TextField>(pf::Rect{140, 0, 130, 32});
  left->setStringValue(pf::String(u"West"));
  right->setStringValue(pf::String(u"East"));
  split->addSubviews({left, right});
  split->adjustSubviews();
  // Drawn over the field, after it.
  auto over = pf::make<pf::TextField>(pf::Rect{200, 12, 100, 16});
  over->setStringValue(pf::String(u"over it"));
  // Notes over the list, longer than they show, changed in their text's storage.
  auto notes = pf::make<pf::ScrollView>(pf::Rect{380, 200, 200, 120});
  auto text = pf::make<pf::TextView>(pf::Rect{0, 0, 200, 400});
  text->setString(pf::String(u"First note\nSecond note\nThird note"));
  notes->setDocumentView(text);
  window->contentView()->addSubviews({split, over, notes});
  // Brought up to date by the loop, or by the one frame the program's loop draws.
  auto sameAsWhole = [&](const std::string& step, bool oneFrame = false) {
    if (oneFrame) {
      EXPECT_GT(display->drawFrame(*window), -1) << step;
    } else {
      display->processEvents();
      display->processEvents();
    }
    const std::vector<std::uint32_t> shown = display->shownPixels(*window);
    // Nothing is left to draw: the redraw paints the whole window.
    display->redraw(*window);
    const std::vector<std::uint32_t> whole = display->shownPixels(*window);
    ASSERT_FALSE(shown.empty()) << step;
    ASSERT_EQ(shown.size(), whole.size()) << step;
    long differ = 0, first = -1;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i] != whole[i] && differ++ == 0) first = long(i);
    EXPECT_EQ(differ, 0) << step << ": stale pixels from (" << first % 600 << ", " << first / 600
                         << ")";
  };
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("shown"));
  field->setStringValue(pf::String(u"changed under its neighbour"));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a value changed"));
  split->setPositionOfDividerAtIndex(60, 0);
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the divider moved"));
  right->setHidden(true);
  split->adjustSubviews();
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a pane hidden"));
  right->setHidden(false);
  split->adjustSubviews();
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the pane shown"));
  over->setFrame(pf::Rect{240, 10, 100, 16});
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a view moved over another"));
  over->setHidden(true);
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a view hidden"));
  // With nothing changed, a frame paints nothing.
  EXPECT_EQ(display->drawFrame(*window), 0);
  text->textStorage().setAttributedString(pf::AttributedString(pf::String(u"Rewritten note")));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a text changed in its storage", true));
  notes->contentView()->scrollToPoint(pf::Point{0, 40});
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the notes scrolled", true));
  text->textStorage().setAttributedString(
      pf::AttributedString(pf::String(u"One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight")));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a scrolled text changed in its storage", true));
  // Out of sight it is not drawn; shown again, it shows what it holds now.
  notes->setHidden(true);
  text->textStorage().setAttributedString(pf::AttributedString(pf::String(u"Hidden change")));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a hidden text changed", true));
  notes->setHidden(false);
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the notes shown again", true));
  ASSERT_TRUE(display->scroll(*window, pf::Point{50, 200}, 5));
  ASSERT_TRUE(display->runUntil([&] { return scroll->contentView()->bounds().minY() != 0; }));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the list scrolled"));
  table->selectRowIndexes_byExtendingSelection({5}, false);
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a row selected"));
  const fs::path png =
      fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / "display-partial-frames.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(display->writeScreenshot(*window, png.string()));
}

TEST_F(DisplayTest, TheLoopSleepsOnceDrawnAndDrawsAgainEachTimeAViewAsks) {
  auto marked = pf::make<MarkedRows>(100000);
  table->setDataSource(marked.get());
  table->reloadData();
  pf::RunLoop& loop = rt.mainRunLoop();
  ASSERT_TRUE(display->runUntil([&] { return marked->asked > 0; }));
  (void)loop.runOnce(pf::RunLoop::Default, 0.3, false);
  // Nothing changes from now on: nothing is drawn again, so no value is asked for again.
  long asked = marked->asked;
  (void)loop.runOnce(pf::RunLoop::Default, 1.0, false);
  EXPECT_EQ(marked->asked, asked);
  // Each time the table asks to be drawn, it is drawn once more, and only then.
  for (int time = 0; time < 2; ++time) {
    table->setNeedsDisplay(true);
    (void)loop.runOnce(pf::RunLoop::Default, 0.5, false);
    EXPECT_GT(marked->asked, asked) << "request " << time;
    asked = marked->asked;
    (void)loop.runOnce(pf::RunLoop::Default, 0.5, false);
    EXPECT_EQ(marked->asked, asked) << "request " << time;
  }
}

TEST_F(DisplayTest, AChangeMadeAfterTheLoopDrewIsDrawnBeforeItSleeps) {
  pf::RunLoop& loop = rt.mainRunLoop();
  (void)loop.runOnce(pf::RunLoop::Default, 0.3, false);
  const std::vector<std::uint32_t> before = display->shownPixels(*window);
  ASSERT_FALSE(before.empty());
  // A later watcher of the same wait changes the window, after the display drew.
  auto late = pf::make<pf::RunLoopObserver>(pf::RunLoopBeforeWaiting, false, 5000,
                                            [&](pf::RunLoopObserver&, pf::RunLoopActivity) {
                                              window->setTitle(u"Late");
                                              field->setStringValue(pf::String(u"changed late"));
                                            });
  loop.addObserver(late, {pf::RunLoop::Common});
  (void)loop.runOnce(pf::RunLoop::Default, 1.0, false);
  EXPECT_EQ(display->shownTitle(*window), "Late");
  EXPECT_TRUE(display->shownPixels(*window) != before) << "the field was not drawn again";
}

}  // namespace
