/*
 * Checks opening a PDF, reading its text and metadata, drawing a page, writing it as a PNG,
 * passwords and bad input. Each test writes its own small file into a temporary folder, opens it
 * by path and compares what the document returns with the content that went in. An outside reader
 * and the raw bytes of the PNG serve as second witnesses, so that a mistake shared by writer and
 * reader still shows. An error variable is mostly given a value other than the expected one, to
 * prove that opening sets it.
 */
#include <gtest/gtest.h>

#include "pf/pdf/Document.h"
#include "pf/pdf/PngFile.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace {

using pf::pdf::Document;
using pf::pdf::OpenError;
using pf::pdf::test::PdfContent;

// The identifier on page one differs from the one in the subject, so finding 10.1000 in the text
// proves that it came from the page and not from the metadata.
PdfContent twoPages() {
  PdfContent c;
  c.pages = {"First page\nDOI: 10.1000/abc.123", "Second page with Ærøskøbing"};
  c.title = "A Title";
  c.author = "Ann Author";
  c.subject = "doi:10.5555/meta.1";
  c.keywords = "alpha; beta";
  return c;
}

TEST(PdfDocument, ReadsPagesTextAndMetadata) {
  pf::test::TempDir dir;
  // The space and the non-ASCII letter in the name have to survive both the open and the shell
  // command further down.
  const auto path = dir / "two pages ü.pdf";
  ASSERT_TRUE(pf::pdf::test::writePdf(path, twoPages()));
  // Starts as Damaged so that None afterwards shows that a successful open writes the result too.
  OpenError error = OpenError::Damaged;
  auto doc = Document::open(path.string(), &error);
  ASSERT_TRUE(doc);
  EXPECT_EQ(error, OpenError::None);
  EXPECT_EQ(doc->pageCount(), 2);
  // Both ends of the range are zero-based and included: (0, 0) is page one alone, so nothing of
  // the second page may appear.
  EXPECT_NE(doc->text(0, 0).find("10.1000/abc.123"), std::string::npos);
  EXPECT_EQ(doc->text(0, 0).find("Second"), std::string::npos);
  EXPECT_NE(doc->text().find("Ærøskøbing"), std::string::npos);
  // Ranges are clipped to the document.
  EXPECT_EQ(doc->text(-5, 99), doc->text());
  // With two pages the last index is 1, so this range lies wholly past the end and gives an empty
  // string.
  EXPECT_EQ(doc->text(3, 4), "");
  const pf::pdf::Metadata meta = doc->metadata();
  EXPECT_EQ(meta.title, "A Title");
  EXPECT_EQ(meta.author, "Ann Author");
  EXPECT_EQ(meta.subject, "doi:10.5555/meta.1");
  EXPECT_EQ(meta.keywords, "alpha; beta");
  // The text agrees with another reader's.
  const auto other =
      pf::test::runCommand("pdftotext -l 1 " + pf::test::shellQuoted(path.string()) + " -");
  EXPECT_NE(other.output.find("10.1000/abc.123"), std::string::npos);
}

TEST(PdfDocument, ViewerSeamGivesSizesAnnotationsAndPixels) {
  pf::test::TempDir dir;
  const auto path = dir / "a.pdf";
  ASSERT_TRUE(pf::pdf::test::writePdf(path, twoPages()));
  auto doc = Document::open(path.string());
  ASSERT_TRUE(doc);
  auto size = doc->pageSize(0);
  ASSERT_TRUE(size);
  EXPECT_DOUBLE_EQ(size->width(), 595);
  EXPECT_DOUBLE_EQ(size->height(), 842);
  // Valid indexes are 0 and 1; the one just past the end gives no size.
  EXPECT_FALSE(doc->pageSize(2));
  EXPECT_TRUE(doc->annotations(0).empty());
  auto image = doc->render(0, 0.5);
  ASSERT_TRUE(image);
  // 595 * 0.5 is 297.5, and the half pixel is rounded up to 298; 842 * 0.5 is exactly 421.
  EXPECT_EQ(image->width, 298);
  EXPECT_EQ(image->height, 421);
  EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(image->stride) * image->height);
  EXPECT_FALSE(doc->render(5, 1));
  EXPECT_FALSE(doc->render(0, 0));
}

TEST(PdfDocument, ADrawnPageIsWrittenAsAPngOfItsSize) {
  pf::test::TempDir dir;
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "a.pdf", twoPages()));
  auto doc = Document::open((dir / "a.pdf").string());
  ASSERT_TRUE(doc);
  auto image = doc->render(0, 0.5);
  ASSERT_TRUE(image);
  ASSERT_TRUE(pf::pdf::writePng(*image, (dir / "page.png").string()));
  // The signature, then the header chunk: width and height as big-endian 32-bit numbers.
  const std::string png = pf::test::readFile(dir / "page.png");
  // The last byte read below is at offset 23.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
  // otherwise spread its sign over the higher bits.
  auto be32 = [&png](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) |
           (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) |
           std::uint32_t(std::uint8_t(png[at + 3]));
  };
  // Eight bytes of signature, four of chunk length and four of chunk type put the width at 16 and
  // the height at 20.
  EXPECT_EQ(be32(16), 298u);
  EXPECT_EQ(be32(20), 421u);
  // An empty image, one whose pixels fall short, or a folder that is not there: no file.
  EXPECT_FALSE(pf::pdf::writePng(pf::pdf::Image{}, (dir / "empty.png").string()));
  // Width, height and stride still describe the whole picture while half of the bytes are gone, so
  // the writer has to compare them with the buffer.
  pf::pdf::Image shortOne = *image;
  shortOne.pixels.resize(shortOne.pixels.size() / 2);
  EXPECT_FALSE(pf::pdf::writePng(shortOne, (dir / "short.png").string()));
  EXPECT_FALSE(pf::pdf::writePng(*image, (dir / "no/such/page.png").string()));
}

TEST(PdfDocument, EncryptedFilesOpenWithAnEmptyOrGivenUserPassword) {
  pf::test::TempDir dir;
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "plain.pdf", twoPages()));
  // The third argument is the password for opening and the fourth the owner's; an empty third one
  // lets the file open without being asked for any.
  ASSERT_TRUE(pf::pdf::test::encryptPdf(dir / "plain.pdf", dir / "open.pdf", "", "owner"));
  ASSERT_TRUE(pf::pdf::test::encryptPdf(dir / "plain.pdf", dir / "locked.pdf", "secret", "owner"));

  auto open = Document::open((dir / "open.pdf").string());
  ASSERT_TRUE(open);
  EXPECT_NE(open->text().find("10.1000/abc.123"), std::string::npos);

  OpenError error = OpenError::None;
  EXPECT_FALSE(Document::open((dir / "locked.pdf").string(), &error));
  EXPECT_EQ(error, OpenError::NeedsPassword);
  auto unlocked = Document::open((dir / "locked.pdf").string(), &error, "secret");
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->pageCount(), 2);
}

TEST(PdfDocument, BadFilesGiveAnErrorNotACrash) {
  pf::test::TempDir dir;
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(dir / "damaged.pdf"));
  dir.write("empty.pdf", "");
  dir.write("text.pdf", "not a pdf at all\n");
  // The error is reset for each file, so a result left from the file before cannot pass for this
  // one's.
  for (const char* name : {"damaged.pdf", "empty.pdf", "text.pdf"}) {
    OpenError error = OpenError::None;
    EXPECT_FALSE(Document::open((dir / name).string(), &error)) << name;
    EXPECT_EQ(error, OpenError::Damaged) << name;
  }
  OpenError error = OpenError::None;
  EXPECT_FALSE(Document::open((dir / "missing.pdf").string(), &error));
  EXPECT_EQ(error, OpenError::NotFound);
  // A folder instead of a file must fail as well; which error it gives is left open here.
  EXPECT_FALSE(Document::open(dir.path().string(), &error));
}

}  // namespace
