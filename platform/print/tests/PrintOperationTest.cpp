/*
 * Prints small jobs to real PDF files in a temporary directory and reads them back with the
 * Poppler command-line tools. The first test goes through the print question, with a scripted
 * agent standing in for the user; the other two call writePdf directly. Checks look at extracted
 * text, image listings, page sizes and one rendered pixel, so they hold whatever way the PDF is
 * built inside. The tools must be installed where the tests run.
 */
#include <gtest/gtest.h>

#include "pf/print/PrintOperation.h"
#include "pf/test/Command.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::print::PrintJob;
using pf::test::Ask;

// The final "-" makes pdftotext write to standard output, where runCommand picks the text up;
// -layout keeps the words placed as on the page.
std::string textOf(const std::filesystem::path& pdf) {
  return pf::test::runCommand("pdftotext -layout " + pf::test::shellQuoted(pdf.string()) + " -")
      .output;
}

TEST(PrintOperation, TheJobIsDrawnOnPagesWithNumberedHeadersIntoTheFileTheUserChose) {
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir("refloom-print");
  PrintJob job;
  job.title = "Rivers";
  job.leftHeader = "(Rivers)";
  // The token stands in the middle of a header string, so finding both "Page: 1" and "Page: 2"
  // proves it is replaced anew on each page.
  job.rightHeader = std::string("Page: ") + PrintJob::kPageNumberToken;
  job.runs.push_back({"Title", true});
  job.runs.push_back({"\nRivers of the Niger delta\n\n", false});
  // Enough lines for a second page.
  for (int i = 0; i < 60; ++i)
    job.runs.push_back({"line " + std::to_string(i) + "\n", false});
  const auto out = dir.path() / "reference.pdf";
  // The answer is queued before the operation runs, because runPrintOperation asks at once and
  // returns only after the pages are written.
  agent.expect(Ask::print()).choose(out);
  ASSERT_TRUE(pf::print::runPrintOperation(job, pf::print::sharedPrintInfo()));
  const std::string text = textOf(out);
  EXPECT_NE(text.find("Rivers of the Niger delta"), std::string::npos) << text;
  EXPECT_NE(text.find("(Rivers)"), std::string::npos);
  EXPECT_NE(text.find("Page: 1"), std::string::npos);
  EXPECT_NE(text.find("Page: 2"), std::string::npos);
  EXPECT_NE(text.find("line 59"), std::string::npos);
  // Cancelled: nothing is written.
  const auto none = dir.path() / "none.pdf";
  agent.expect(Ask::print()).cancel();
  EXPECT_FALSE(pf::print::runPrintOperation(job, pf::print::sharedPrintInfo()));
  EXPECT_FALSE(std::filesystem::exists(none));
  // A file that cannot be made is a failure, not a page.
  EXPECT_FALSE(
      pf::print::writePdf(job, pf::print::sharedPrintInfo(), dir.path() / "no/such/dir.pdf"));
}

TEST(PrintOperation, ImagesPrintAtTheirGivenSizeAndOneTooLargeToHoldPrintsNothing) {
  pf::test::TempDir dir("refloom-print");
  const auto png =
      std::filesystem::path(REFLOOM_SOURCE_DIR) / "platform/ui/tests/data/grey-80x40.png";
  const auto jpeg =
      std::filesystem::path(REFLOOM_SOURCE_DIR) / "platform/ui/tests/data/python-16x16-144dpi.jpg";
  // A PNG header that claims 100000 by 100000 pixels: the signature, then the IHDR chunk with
  // its CRC.
  const std::string huge(
      "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0"
      "\x27\x30\x9c\x9f",
      33);
  // The explicit length of 33 (8 bytes of signature, 25 of chunk) keeps the zero bytes; built from
  // the bare literal, the string would end at the first of them.
  const auto bomb = dir.write("bomb.png", huge);
  PrintJob job;
  job.runs.push_back({"Figure", true});
  for (const auto& [file, width] :
       {std::pair{png, 40.0}, std::pair{jpeg, 16.0}, std::pair{bomb, 50.0}}) {
    pf::print::PrintRun picture;
    picture.image = file;
    picture.imageWidth = width;
    // Every picture is twice as wide as high. The PNG keeps its proportions at 40 by 20 points,
    // while the square JPEG is squeezed into 16 by 8: 72 pixels an inch across and 144 down, so
    // only the PNG can match "144   144" below.
    picture.imageHeight = width / 2;
    job.runs.push_back(picture);
  }
  const auto out = dir.path() / "figures.pdf";
  ASSERT_TRUE(pf::print::writePdf(job, pf::print::sharedPrintInfo(), out));
  const std::string list =
      pf::test::runCommand("pdfimages -list " + pf::test::shellQuoted(out.string())).output;
  // The header lines, then one line for each image that printed: the PNG and the JPEG.
  int lines = 0;
  for (char c : list)
    lines += c == '\n';
  EXPECT_EQ(lines, 4) << list;
  EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
  // 80 pixels across 40 points: 144 a printed inch.
  EXPECT_NE(list.find("144   144"), std::string::npos) << list;
}

TEST(PrintOperation, WholePagesPrintAtTheirOwnSizesWithTheirContentThenTheirMarks) {
  pf::test::TempDir dir("refloom-print");
  using Mark = pf::print::PrintMark;
  PrintJob job;
  job.title = "Weirs";
  pf::print::PrintPage tall;
  tall.width = 300;
  tall.height = 400;
  int drawn = 0;
  // The page is copied into the job later, but the lambda holds drawn by reference, so calls
  // through the copy still count here. A null context would add nothing.
  tall.drawContent = [&drawn](void* context) { drawn += context != nullptr; };
  Mark fill;
  fill.kind = Mark::Kind::FillRect;
  fill.x = 10, fill.y = 10, fill.width = 100, fill.height = 50;
  // Over white paper, blue at 0.4 opacity leaves 0.6 of 255, about 153, while red and green stay
  // at 255; the pixel limits at the end of the test follow from this.
  fill.red = 1, fill.green = 1, fill.blue = 0, fill.alpha = 0.4;
  Mark words;
  words.kind = Mark::Kind::Text;
  words.x = 10, words.y = 100, words.width = 200, words.height = 60;
  words.text = "Sluice four silted up\nafter the spring flood";
  Mark cut = words;
  // The rectangle is lower than the 12-point default font, yet the first line must still print;
  // only the second is cut.
  cut.y = 200, cut.height = 10;
  cut.text = "First line only\nnever this one";
  tall.marks = {fill, words, cut};
  // These four share the rectangle from (20, 300) to (60, 330), inside the 400-point page and
  // clear of the texts and the fill checked below.
  for (Mark::Kind k : {Mark::Kind::StrokeRect, Mark::Kind::StrokeLine, Mark::Kind::FillOval,
                       Mark::Kind::StrokeOval}) {
    Mark shape;
    shape.kind = k;
    shape.x = 20, shape.y = 300, shape.width = 40, shape.height = 30;
    tall.marks.push_back(shape);
  }
  pf::print::PrintPage wide;
  wide.width = 500;
  wide.height = 200;
  // The pages are copied here, so the marks must be complete by now.
  job.pages = {tall, wide};
  const auto out = dir.path() / "pages.pdf";
  ASSERT_TRUE(pf::print::writePdf(job, pf::print::sharedPrintInfo(), out));
  // Only the tall page has a drawContent; the wide one leaves it empty and must still come out as
  // a page.
  EXPECT_EQ(drawn, 1);
  const std::string info =
      pf::test::runCommand("pdfinfo -f 1 -l 2 " + pf::test::shellQuoted(out.string())).output;
  EXPECT_NE(info.find("Page    1 size:  300 x 400 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  500 x 200 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Weirs"), std::string::npos) << info;
  const std::string text = textOf(out);
  EXPECT_NE(text.find("Sluice four silted up"), std::string::npos) << text;
  EXPECT_NE(text.find("after the spring flood"), std::string::npos) << text;
  EXPECT_NE(text.find("First line only"), std::string::npos) << text;
  EXPECT_EQ(text.find("never this one"), std::string::npos) << text;
  // The fill shows where it was put: at 72 dots an inch, the pixel (50, 30) is light yellow.
  const std::string ppm = pf::test::runCommand("pdftoppm -r 72 -f 1 -l 1 -x 50 -y 30 -W 1 -H 1 " +
                                               pf::test::shellQuoted(out.string()))
                              .output;
  ASSERT_GE(ppm.size(), 3u);
  // A one-pixel binary PPM ends in its red, green and blue bytes, so they are read from the back
  // without parsing the header. The size check above keeps the subtraction from wrapping round.
  const auto pixel = [&](int i) { return static_cast<unsigned char>(ppm[ppm.size() - 3 + i]); };
  EXPECT_GT(pixel(0), 240);
  EXPECT_GT(pixel(1), 240);
  EXPECT_LT(pixel(2), 180);
}

}  // namespace
