#include <gtest/gtest.h>

#include "pf/pdf/Document.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace {

using pf::pdf::Document;
using pf::pdf::OpenError;
using pf::pdf::test::PdfContent;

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
  const auto path = dir / "two pages ü.pdf";
  ASSERT_TRUE(pf::pdf::test::writePdf(path, twoPages()));
  OpenError error = OpenError::Damaged;
  auto doc = Document::open(path.string(), &error);
  ASSERT_TRUE(doc);
  EXPECT_EQ(error, OpenError::None);
  EXPECT_EQ(doc->pageCount(), 2);
  EXPECT_NE(doc->text(0, 0).find("10.1000/abc.123"), std::string::npos);
  EXPECT_EQ(doc->text(0, 0).find("Second"), std::string::npos);
  EXPECT_NE(doc->text().find("Ærøskøbing"), std::string::npos);
  // Ranges are clipped to the document.
  EXPECT_EQ(doc->text(-5, 99), doc->text());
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
  EXPECT_DOUBLE_EQ(size->width, 595);
  EXPECT_DOUBLE_EQ(size->height, 842);
  EXPECT_FALSE(doc->pageSize(2));
  EXPECT_TRUE(doc->annotations(0).empty());
  auto image = doc->render(0, 0.5);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 298);
  EXPECT_EQ(image->height, 421);
  EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(image->stride) * image->height);
  EXPECT_FALSE(doc->render(5, 1));
  EXPECT_FALSE(doc->render(0, 0));
}

TEST(PdfDocument, EncryptedFilesOpenWithAnEmptyOrGivenUserPassword) {
  pf::test::TempDir dir;
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "plain.pdf", twoPages()));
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
  for (const char* name : {"damaged.pdf", "empty.pdf", "text.pdf"}) {
    OpenError error = OpenError::None;
    EXPECT_FALSE(Document::open((dir / name).string(), &error)) << name;
    EXPECT_EQ(error, OpenError::Damaged) << name;
  }
  OpenError error = OpenError::None;
  EXPECT_FALSE(Document::open((dir / "missing.pdf").string(), &error));
  EXPECT_EQ(error, OpenError::NotFound);
  EXPECT_FALSE(Document::open(dir.path().string(), &error));
}

}  // namespace
