// A list on a real (virtual) display: its header strip with the columns' titles, widths and
// sort indicator, clicks on the header reaching the table's delegate, cells whose values
// are images drawn as pictures or styled text drawn in its styles, a list scrolled
// sideways drawn as a wide one draws the same columns, its background in every colour as
// the window's, the clip view's and the list's fills in turn paint it, and a scrolled
// frame painting what a paint of the whole window paints.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/Image.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/ViewPainter.h"
#include "platform/qt/tests/OnScreenFixture.h"

namespace {

namespace fs = std::filesystem;

// A 16 × 16 picture of one colour, as a Windows bitmap (the simplest file a toolkit reads).
void WriteSolidBitmap(const fs::path& path, std::uint32_t rgb) {
  constexpr int kSide = 16;
  std::string file = "BM";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      file.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    file.push_back(char(v & 0xFF));
    file.push_back(char(v >> 8));
  };
  put32(54 + kSide * kSide * 3);
  put32(0);
  put32(54);
  put32(40);
  put32(kSide);
  put32(kSide);
  put16(1);
  put16(24);
  put32(0);
  put32(kSide * kSide * 3);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int i = 0; i < kSide * kSide; ++i) {
    file.push_back(char(rgb & 0xFF));
    file.push_back(char((rgb >> 8) & 0xFF));
    file.push_back(char((rgb >> 16) & 0xFF));
  }
  std::ofstream(path, std::ios::binary) << file;
}

// Titles in the first column, a picture in the second; a click on a header sorts by that
// column as a list's delegate does: ascending first, then descending.
class PicturedRows : public pf::Object, public pf::TableViewDataSource {
 public:
  explicit PicturedRows(pf::Ref<pf::Image> picture) : picture_(std::move(picture)) {}
  long numberOfRowsInTableView(pf::TableView&) override { return 40; }
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn& column,
                                                    long row) override {
    if (column.identifier() == "picture") return pf::Value(picture_);
    // Row 5's title is styled text: blank spaces marked with a green background.
    if (row == 5)
      return pf::Value(pf::Ref<pf::Object>(pf::make<pf::AttributedString>(
          u"\u2003\u2003\u2003 mark",
          pf::AttributedString::Attributes{
              {pf::BackgroundColorAttributeName, pf::Value(pf::Color::rgb(0, 1, 0))}})));
    return pf::Value("reference " + std::to_string(row));
  }
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column) {
    clicked.push_back(column.identifier());
    const bool ascending = column.indicatorImageName() != "NSAscendingSortIndicator";
    for (const auto& other : table.tableColumns())
      table.setIndicatorImage_inTableColumn({}, *other);
    table.setIndicatorImage_inTableColumn(
        ascending ? "NSAscendingSortIndicator" : "NSDescendingSortIndicator", column);
  }
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<PicturedRows>(pf::Object::classMethods())
            .method("tableView:didClickTableColumn:", &PicturedRows::tableView_didClickTableColumn);
    return t;
  }
  std::vector<std::string> clicked;

 private:
  pf::Ref<pf::Image> picture_;
};

class TableDrawing : public pf::qt::test::OnScreenFixture {
 protected:
  TableDrawing() : OnScreenFixture("refloom-table-drawing") {}

  void SetUp() override {
    OnScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;

    const fs::path red = dir / "red.bmp";
    WriteSolidBitmap(red, 0xFF0000);
    rows = pf::make<PicturedRows>(pf::Image::byReferencingFile(red.string()));
    window = pf::make<pf::Window>(pf::Rect{120, 200, 400, 300});
    auto content = pf::make<pf::View>(pf::Rect{0, 0, 400, 300});
    window->setContentView(content);
    auto scroll = pf::make<pf::ScrollView>(pf::Rect{0, 0, 400, 300});
    table = pf::make<pf::TableView>(pf::Rect{0, 0, 400, 300});
    auto title = pf::make<pf::TableColumn>("title", 240);
    title->setTitle(u"Title");
    auto picture = pf::make<pf::TableColumn>("picture", 60);
    picture->setTitle(u"Figure");
    table->addTableColumn(title);
    table->addTableColumn(picture);
    table->setDataSource(rows.get());
    table->setDelegate(rows.get());
    scroll->setDocumentView(table);
    header = pf::make<pf::TableHeaderView>(pf::Rect{0, 0, 400, 20});
    table->setHeaderView(header);
    table->reloadData();
    content->addSubview(scroll);
    show(*window);
  }

  // Where a column's part of the header is, in the window's coordinates.
  pf::Point inHeader(long column, double fromLeft) const {
    const pf::Rect r = table->rectOfColumn(column);
    return header->convertPointTo(pf::Point{r.minX() + fromLeft, 10}, nullptr);
  }
  std::uint32_t colourAt(pf::Point p) const {
    return display->shownColorAt(*window, p).value_or(1);
  }

  pf::Ref<PicturedRows> rows;
  pf::Ref<pf::TableView> table;
  pf::Ref<pf::TableHeaderView> header;
};

TEST_F(TableDrawing, TheHeaderShowsTheColumnsAndItsClickSortsAndShowsTheIndicator) {
  // The strip sits above the rows: the first row starts right below it.
  EXPECT_DOUBLE_EQ(header->convertPointTo(pf::Point{0, 20}, nullptr).y,
                   table->convertPointTo(pf::Point{0, 0}, nullptr).y);
  const std::uint32_t stripBackground = colourAt(inHeader(0, 200));
  const std::uint32_t rowBackground = colourAt(table->convertPointTo(pf::Point{230, 30}, nullptr));
  EXPECT_NE(stripBackground, rowBackground);
  // Each title is written at its column's left: dark pixels there, none far right of it.
  auto darkIn = [&](long column, double from, double to) {
    for (double x = from; x < to; x += 1)
      for (double y = 5; y < 16; y += 1) {
        const pf::Point p =
            header->convertPointTo(pf::Point{table->rectOfColumn(column).minX() + x, y}, nullptr);
        const std::uint32_t c = colourAt(p);
        if (((c >> 16) & 0xFF) < 120 && ((c >> 8) & 0xFF) < 120 && (c & 0xFF) < 120) return true;
      }
    return false;
  };
  EXPECT_TRUE(darkIn(0, 3, 40));
  EXPECT_TRUE(darkIn(1, 3, 40));
  // No column is sorted yet: no indicator at the right of the first title.
  EXPECT_FALSE(darkIn(0, 220, 238));

  ASSERT_TRUE(display->click(*window, inHeader(0, 30)));
  ASSERT_TRUE(display->runUntil([&] { return rows->clicked.size() == 1; }));
  EXPECT_EQ(rows->clicked, std::vector<std::string>{"title"});
  EXPECT_EQ(table->tableColumns()[0]->indicatorImageName(), "NSAscendingSortIndicator");
  ASSERT_TRUE(display->runUntil([&] { return darkIn(0, 220, 238); }));

  ASSERT_TRUE(display->click(*window, inHeader(1, 30)));
  ASSERT_TRUE(display->runUntil([&] { return rows->clicked.size() == 2; }));
  ASSERT_TRUE(display->runUntil([&] { return !darkIn(0, 220, 238); }));
  EXPECT_TRUE(darkIn(1, 46, 60));

  const fs::path png = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / "display-table-header.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(display->writeScreenshot(*window, png.string()));
}

TEST_F(TableDrawing, ACellWhoseValueIsAnImageShowsThePicture) {
  const pf::Rect cell = table->frameOfCellAtColumn_row(1, 2);
  const pf::Point centre = table->convertPointTo(
      pf::Point{cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2}, nullptr);
  EXPECT_EQ(colourAt(centre), 0xFF0000u);
  // Kept at its own size: the cell's edge, 30 points from its centre, is no picture.
  EXPECT_NE(colourAt(pf::Point{centre.x + 25, centre.y}), 0xFF0000u);
}

TEST_F(TableDrawing, ACellWhoseValueIsStyledTextShowsItsStyles) {
  // Search hits in a list come as styled text: the marked part has its background.
  const pf::Rect cell = table->frameOfCellAtColumn_row(0, 5);
  const pf::Point marked =
      table->convertPointTo(pf::Point{cell.minX() + 8, cell.minY() + cell.height() / 2}, nullptr);
  EXPECT_EQ(colourAt(marked), 0x00FF00u);
  // A plain cell below has no mark.
  EXPECT_NE(colourAt(pf::Point{marked.x, marked.y - 2 * cell.height()}), 0x00FF00u);
}

// The rows of PicturedRows, noting which columns of which table were asked for.
class NotedRows : public PicturedRows {
 public:
  using PicturedRows::PicturedRows;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override {
    asked.emplace(&table, column.identifier());
    return PicturedRows::tableView_objectValueForTableColumn_row(table, column, row);
  }
  std::set<std::pair<const pf::TableView*, std::string>> asked;
};

TEST_F(TableDrawing, AListScrolledSidewaysShowsItsColumnsAsAWideOneAndAsksNoneOutOfSight) {
  const fs::path red = dir / "red.bmp";
  auto noted = pf::make<NotedRows>(pf::Image::byReferencingFile(red.string()));
  // Two lists of the same rows side by side: a narrow one scrolled sideways past its first
  // column and short of its last, and one wide enough for every column.
  window->close();
  window = pf::make<pf::Window>(pf::Rect{20, 200, 1140, 300});
  auto content = pf::make<pf::View>(pf::Rect{0, 0, 1140, 300});
  window->setContentView(content);
  auto listIn = [&](const pf::Rect& frame) {
    auto scroll = pf::make<pf::ScrollView>(frame);
    // As wide as its columns.
    auto list = pf::make<pf::TableView>(pf::Rect{0, 0, 770, frame.height()});
    for (auto [id, width] : std::vector<std::pair<std::string, double>>{
             {"title", 240}, {"picture", 60}, {"year", 120}, {"journal", 200}, {"notes", 150}})
      list->addTableColumn(pf::make<pf::TableColumn>(id, width));
    list->setDataSource(noted.get());
    scroll->setDocumentView(list);
    list->reloadData();
    content->addSubview(scroll);
    return std::make_pair(scroll, list);
  };
  const auto [narrowScroll, narrow] = listIn(pf::Rect{0, 0, 300, 300});
  const auto [wideScroll, wide] = listIn(pf::Rect{320, 0, 800, 300});
  const double sideways = 250;
  narrowScroll->contentView()->scrollToPoint(pf::Point{sideways, 0});
  show(*window);
  noted->asked.clear();
  display->redraw(*window);
  EXPECT_FALSE(noted->asked.count({narrow.get(), "title"}));
  EXPECT_FALSE(noted->asked.count({narrow.get(), "notes"}));
  for (const char* id : {"picture", "year", "journal"})
    EXPECT_TRUE(noted->asked.count({narrow.get(), id})) << id;
  EXPECT_TRUE(noted->asked.count({wide.get(), "title"}));
  EXPECT_TRUE(noted->asked.count({wide.get(), "notes"}));

  // Each pixel of the narrow list's rows, its overlay scrollers aside, is the wide list's
  // pixel of the same place in the table.
  const std::vector<std::uint32_t> shown = display->shownPixels(*window);
  const int width = 1140, height = 300;
  ASSERT_EQ(shown.size(), std::size_t(width) * height);
  auto pixelOf = [&](const pf::TableView& list, double x, double y) {
    const pf::Point at = list.convertPointTo(pf::Point{x, y}, nullptr);
    const int column = int(at.x), line = int(height - at.y);
    EXPECT_TRUE(column >= 0 && column < width && line >= 0 && line < height);
    return shown[std::size_t(line) * width + std::size_t(column)];
  };
  const pf::Rect inSight = narrowScroll->contentView()->documentVisibleRect();
  const double scroller = 16;
  long compared = 0, differ = 0;
  std::string first;
  for (double y = inSight.minY() + 0.5;
       y < std::min(narrow->rectOfRow(9).maxY(), inSight.maxY() - scroller); ++y)
    for (double x = inSight.minX() + 0.5; x < inSight.maxX() - scroller; ++x) {
      ++compared;
      if (pixelOf(*narrow, x, y) != pixelOf(*wide, x, y) && differ++ == 0)
        first = "(" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ")";
    }
  EXPECT_GT(compared, 200 * 100);
  EXPECT_EQ(differ, 0) << "the first at " << first << " in the table";
  const fs::path png =
      fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / "table-drawing-scrolled-sideways.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(display->writeScreenshot(*window, png.string()));
}

// The colour (0xRRGGBB) that fills of the colours in turn leave on one of `ground`.
std::uint32_t filledInTurn(QColor ground, const std::vector<QColor>& fills) {
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.fill(ground);
  QPainter painter(&pixel);
  for (const QColor& c : fills)
    painter.fillRect(QRect(0, 0, 1, 1), c);
  painter.end();
  return pixel.pixel(0, 0) & 0xFFFFFF;
}

TEST_F(TableDrawing, AListsBackgroundIsWhatTheWindowsTheClipViewsAndTheListsFillsMakeInTurn) {
  // A list narrower than its scroll view: right of it the clip view's fill shows over the
  // window's, on it the list's fill over both. An opaque colour covers what is under it; a
  // translucent one shows it, and a clear one is not drawn.
  struct Case {
    const char* name;
    pf::Ref<pf::Color> own;  // none: the standard background
  };
  const std::vector<Case> cases = {{"standard", nullptr},
                                   {"opaque", pf::Color::rgb(0.2, 0.4, 0.6)},
                                   {"translucent", pf::Color::rgb(0.9, 0.1, 0.1, 0.5)},
                                   {"clear", pf::Color::rgb(0, 0, 0, 0)}};
  window->close();
  window = pf::make<pf::Window>(pf::Rect{120, 200, 420, 200});
  auto content = pf::make<pf::View>(pf::Rect{0, 0, 420, 200});
  window->setContentView(content);
  auto scroll = pf::make<pf::ScrollView>(pf::Rect{0, 0, 300, 200});
  auto list = pf::make<pf::TableView>(pf::Rect{0, 0, 200, 200});
  list->addTableColumn(pf::make<pf::TableColumn>("title", 120));
  list->setDataSource(rows.get());
  scroll->setDocumentView(list);
  list->reloadData();
  content->addSubview(scroll);
  show(*window);
  // Right of the column, rows without text; right of the list, the clip view alone.
  const pf::Point onList = list->convertPointTo(pf::Point{170, 30}, nullptr);
  const pf::Point rightOfList = scroll->convertPointTo(pf::Point{250, 100}, nullptr);
  const std::uint32_t windowBackground = colourAt(pf::Point{360, 100});
  const QColor ground = QColor::fromRgb(windowBackground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->setBackgroundColor(c.own);
    display->redraw(*window);
    const QColor colour = c.own ? pf::qt::ViewPainter::colorOf(*c.own)
                                : pf::qt::ViewPainter::colorNamed("textBackgroundColor", Qt::white);
    std::vector<QColor> fills;
    if (colour.alpha() > 0) fills.push_back(colour);
    EXPECT_EQ(colourAt(rightOfList), filledInTurn(ground, fills));
    if (colour.alpha() > 0) fills.push_back(colour);
    EXPECT_EQ(colourAt(onList), filledInTurn(ground, fills));
  }
  // The translucent colour is seen twice over on the list: the two are told apart.
  EXPECT_NE(filledInTurn(ground, {QColor(230, 25, 25, 128)}),
            filledInTurn(ground, {QColor(230, 25, 25, 128), QColor(230, 25, 25, 128)}));
}

TEST_F(TableDrawing, AFrameOfScrolledListsPaintsWhatAPaintOfTheWholeWindowDoes) {
  // An opaque list with its header on whole pixels, and a translucent one on fractions of
  // a pixel: a frame paints only the scroll views, the window's background where none of
  // their views cover it.
  window->close();
  window = pf::make<pf::Window>(pf::Rect{120, 200, 640, 300});
  auto content = pf::make<pf::View>(pf::Rect{0, 0, 640, 300});
  window->setContentView(content);
  std::vector<pf::Ref<pf::ScrollView>> scrolls;
  auto listIn = [&](const pf::Rect& frame, pf::Ref<pf::Color> background, bool withHeader) {
    auto scroll = pf::make<pf::ScrollView>(frame);
    auto list = pf::make<pf::TableView>(pf::Rect{0, 0, frame.width(), frame.height()});
    list->addTableColumn(pf::make<pf::TableColumn>("title", 180));
    list->addTableColumn(pf::make<pf::TableColumn>("picture", 60));
    list->setBackgroundColor(std::move(background));
    list->setDataSource(rows.get());
    scroll->setDocumentView(list);
    if (withHeader) list->setHeaderView(pf::make<pf::TableHeaderView>(pf::Rect{0, 0, 100, 20}));
    list->reloadData();
    content->addSubview(scroll);
    scrolls.push_back(scroll);
  };
  listIn(pf::Rect{10, 10, 290, 280}, pf::Color::rgb(0.95, 0.95, 0.8), true);
  listIn(pf::Rect{320.5, 10.25, 290.5, 270.5}, pf::Color::rgb(0.1, 0.3, 0.9, 0.4), false);
  show(*window);
  display->redraw(*window);
  for (const auto& scroll : scrolls)
    scroll->contentView()->scrollToPoint(pf::Point{0, 95});
  ASSERT_GT(display->drawFrame(*window), 0);
  const std::vector<std::uint32_t> framed = display->shownPixels(*window);
  display->redraw(*window);
  const std::vector<std::uint32_t> whole = display->shownPixels(*window);
  ASSERT_EQ(framed.size(), std::size_t(640 * 300));
  ASSERT_EQ(whole.size(), framed.size());
  long differ = 0;
  std::string first;
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (whole[i] != framed[i] && differ++ == 0)
      first = "(" + std::to_string(i % 640) + ", " + std::to_string(i / 640) + ")";
  EXPECT_EQ(differ, 0) << "the first at " << first << " on the canvas";
}

}  // namespace
