// The reading bar over a real PDF's lines: stepping down and up through lines and pages,
// skipping a page without text, a band of several lines, and a line picked by a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "app/pdfview/Window/OZPDFDocument.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZReadingBar.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/GraphicsContext.h"

namespace {

using Refloom::OZReadingBar;

TEST(ReadingBar, StepsThroughTheLinesOfThePagesWithTextAndStopsAtTheEnds) {
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::pdf::test::PdfContent c;
  c.pages = {"Tide gauge one\nTide gauge two\n   \nTide gauge four", "", "Last line"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "r.pdf", c));
  auto document = Refloom::OZPDFDocument::initWithURL((dir.path() / "r.pdf").string());
  ASSERT_TRUE(document);
  pf::pdf::Page* first = document->pageAtIndex(0);

  // Three lines of text, top first; the blank one is left out.
  const std::vector<pf::Rect> lines = Refloom::pageLineRects(*first);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_GT(lines[0].minY(), lines[1].maxY());
  EXPECT_GT(lines[1].minY(), lines[2].maxY());

  auto bar = OZReadingBar::initWithPage(first);
  EXPECT_EQ(bar->currentLine(), -1);
  EXPECT_TRUE(bar->currentBoundsForBox(pf::pdf::Box::Crop).isEmpty());
  ASSERT_TRUE(bar->goToNextLine());
  EXPECT_EQ(bar->currentLine(), 0);
  const pf::Rect band = bar->currentBoundsForBox(pf::pdf::Box::Crop);
  EXPECT_EQ(band.minX(), first->boundsForBox(pf::pdf::Box::Crop).minX());
  EXPECT_EQ(band.width(), first->boundsForBox(pf::pdf::Box::Crop).width());
  EXPECT_EQ(band.minY(), lines[0].minY());
  EXPECT_TRUE(bar->goToNextLine());
  EXPECT_TRUE(bar->goToNextLine());
  EXPECT_EQ(bar->currentLine(), 2);
  // The page without text is passed over.
  ASSERT_TRUE(bar->goToNextLine());
  EXPECT_EQ(bar->page(), document->pageAtIndex(2));
  EXPECT_EQ(bar->currentLine(), 0);
  EXPECT_FALSE(bar->goToNextLine());
  EXPECT_EQ(bar->page(), document->pageAtIndex(2));
  EXPECT_EQ(bar->currentLine(), 0);
  ASSERT_TRUE(bar->goToPreviousLine());
  EXPECT_EQ(bar->page(), first);
  EXPECT_EQ(bar->currentLine(), 2);

  // Two lines at a time; a point picks the line it is on, the last one too.
  bar->setNumberOfLines(2);
  ASSERT_TRUE(bar->goToLineForPoint(pf::Point{100, lines[1].minY() + 1}));
  EXPECT_EQ(bar->currentLine(), 1);
  EXPECT_EQ(bar->currentLastLine(), 2);
  EXPECT_EQ(bar->currentBounds().minY(), lines[2].minY());
  EXPECT_EQ(bar->currentBounds().maxY(), lines[1].maxY());
  ASSERT_TRUE(bar->goToLineForPoint(pf::Point{100, 10000}));
  EXPECT_EQ(bar->currentLine(), 0);
  bar->setNumberOfLines(1);
  ASSERT_TRUE(bar->goToLineForPoint(pf::Point{100, lines[2].minY() + 1}));
  EXPECT_EQ(bar->currentLine(), 2);

  // On the view, the arrow keys step it and the view follows it to its page.
  auto view = pf::make<Refloom::PDFDisplayView>();
  view->setDocument(document);
  view->setReadingBar(OZReadingBar::initWithPage(first));
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(view->moveReadingBar(true));
  EXPECT_EQ(view->currentPageIndex(), 2);
  pf::GraphicsContext context(true);
  view->drawRect(context, view->bounds());
  const bool drawn =
      std::any_of(context.drawList().begin(), context.drawList().end(), [](auto& op) {
        if (op.kind != pf::DrawOp::Kind::FillRect || !op.color) return false;
        const auto k = op.color->components(pf::Appearance::Light);
        return k.red == 1 && k.blue < 0.3 && k.alpha < 0.5;
      });
  EXPECT_TRUE(drawn);
}

}  // namespace

namespace {

// Pixel channels of a drawn image (premultiplied ARGB in the machine's order).
struct Argb {
  unsigned a, r, g, b;
};
Argb pixelAt(const pf::pdf::Image& image, int x, int y) {
  std::uint32_t v = 0;
  std::copy_n(&image.pixels[std::size_t(y) * image.stride + std::size_t(x) * 4], 4,
              reinterpret_cast<std::uint8_t*>(&v));
  return {v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
}

// A page as a card: its size from the longer side, white with a shadow under it, and the
// reading bar's band yellow across it.
TEST(PageCard, ThePageOnWhiteWithItsShadowAndTheReadingBar) {
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::pdf::test::HandmadePdf pdf;
  pdf.pages = {{"Tide gauge one", "Tide gauge two"}};
  pdf.width = 600;
  pdf.height = 800;
  ASSERT_TRUE(pf::pdf::test::writeHandmadePdf(dir.path() / "p.pdf", pdf));
  auto document = Refloom::OZPDFDocument::initWithURL((dir.path() / "p.pdf").string());
  ASSERT_TRUE(document);
  pf::pdf::Page& page = *document->pageAtIndex(0);

  auto card = Refloom::thumbnailWithSize_forBox_readingBar(page, 128, pf::pdf::Box::Crop, nullptr);
  ASSERT_TRUE(card);
  // Blur 4: the shorter side is round(120 * 600 / 800 + 8).
  EXPECT_EQ(card->width, 98);
  EXPECT_EQ(card->height, 128);
  const Argb middle = pixelAt(*card, 49, 100);
  EXPECT_EQ(middle.a, 255u);
  EXPECT_EQ(middle.b, 255u) << "white paper";
  // The card is lifted by 3: under it the shadow shows, dark and half clear; the corner
  // outside both is clear.
  const Argb under = pixelAt(*card, 49, 123);
  EXPECT_GT(under.a, 20u);
  EXPECT_LT(under.a, 200u);
  EXPECT_EQ(under.r, 0u);
  EXPECT_EQ(pixelAt(*card, 0, 0).a, 0u);

  // The bar on the first line: yellow across the card's whole width at that line.
  auto bar = OZReadingBar::initWithPage(&page);
  ASSERT_TRUE(bar->goToNextLine());
  auto marked =
      Refloom::thumbnailWithSize_forBox_readingBar(page, 128, pf::pdf::Box::Crop, bar.get());
  ASSERT_TRUE(marked);
  const double scale = (128.0 - 8) / 800;
  const pf::Rect line = bar->currentBoundsForBox(pf::pdf::Box::Crop);
  const double lineY = line.minY() + line.height() / 2;
  const int row = static_cast<int>(4 - 3 + (800 - lineY) * scale);
  const Argb band = pixelAt(*marked, 90, row);
  EXPECT_EQ(band.r, 255u);
  EXPECT_EQ(band.g, 255u);
  EXPECT_EQ(band.b, 0u);
  EXPECT_EQ(pixelAt(*marked, 90, 100).b, 255u) << "away from the line the paper stays white";
  // Another page's bar draws nothing here.
  bar->setPage(nullptr);
  EXPECT_EQ(pixelAt(*Refloom::thumbnailWithSize_forBox_readingBar(page, 128, pf::pdf::Box::Crop,
                                                                  bar.get()),
                    90, row)
                .b,
            255u);

  // At full size, without a shadow.
  auto full = Refloom::pageImage(page);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 600);
  EXPECT_EQ(full->height, 800);
  EXPECT_EQ(pixelAt(*full, 0, 0).a, 255u);
}

}  // namespace
