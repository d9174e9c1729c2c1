/*
 * Checks that an image's format and size are read from its file header, and that drawing one is
 * recorded in a graphics context. A table of fixture files with their known sizes drives both the
 * size test and the test that feeds cut or altered bytes to the header parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/ImageHeader.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const char* name) {
  return (fs::path(REFLOOM_TEST_DATA_DIR) / name).string();
}

// What a file must yield. Points are pixels divided by the scale, and the scale is the resolution
// over 72: 800 pixels at 144 dpi make 400 points at scale 2.
struct Fixture {
  const char* file;
  pf::ImageHeader::Format format;
  double pixelsWide, pixelsHigh;
  double pointsWide, pointsHigh;
  double scale;
};

// Made with Python's zlib and struct (PNG, TIFF) and from Python's own test JPEG with a
// JFIF header added; python-16x16.tiff is Python's test image as it ships.
const Fixture kFixtures[] = {
    {"grey-800x400-144dpi.png", pf::ImageHeader::Format::PNG, 800, 400, 400, 200, 2},
    {"grey-80x40.png", pf::ImageHeader::Format::PNG, 80, 40, 80, 40, 1},
    {"python-16x16-144dpi.jpg", pf::ImageHeader::Format::JPEG, 16, 16, 8, 8, 2},
    {"grey-20x10-cm.tif", pf::ImageHeader::Format::TIFF, 20, 10, 10, 5, 2},
    {"grey-20x10-be.tif", pf::ImageHeader::Format::TIFF, 20, 10, 20, 10, 1},
    {"python-16x16.tiff", pf::ImageHeader::Format::TIFF, 16, 16, 16, 16, 1},
};

TEST(ImageTest, SizeInPointsComesFromTheHeaderAndTheResolution) {
  pf::test::TestRuntime t;
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    auto image = pf::Image::byReferencingFile(fixture(f.file));
    ASSERT_TRUE(image->isValid());
    EXPECT_EQ(image->format(), f.format);
    EXPECT_EQ(image->pixelsWide(), f.pixelsWide);
    EXPECT_EQ(image->pixelsHigh(), f.pixelsHigh);
    EXPECT_EQ(image->size(), (pf::Size{f.pointsWide, f.pointsHigh}));
    EXPECT_EQ(image->recommendedBackingScale(), f.scale);
    // Points times the scale give the pixels back exactly.
    EXPECT_EQ(image->size().width * image->recommendedBackingScale(), f.pixelsWide);
  }
}

TEST(ImageTest, FileIsReadOnlyWhenFirstNeeded) {
  pf::test::TestRuntime t;
  pf::test::TempDir dir;
  auto later = dir / "later.png";
  auto image = pf::Image::byReferencingFile(later.string());
  ASSERT_TRUE(image);  // a reference to a file that isn't there yet
  // The file appears after the image object was made, so the size asked for next can be right only
  // if the header is read at that moment.
  fs::copy_file(fixture("grey-80x40.png"), later);
  EXPECT_EQ(image->size(), (pf::Size{80, 40}));
  // An empty path gives no image at all, whereas a path to a missing or unusable file gives an
  // image that isn't valid.
  EXPECT_FALSE(pf::Image::byReferencingFile(""));
  // The name says PNG but the content doesn't, so the extension alone must not make the image
  // valid.
  auto text = dir.write("notes.png", "not an image at all");
  EXPECT_FALSE(pf::Image::byReferencingFile(text.string())->isValid());
  EXPECT_EQ(pf::Image::byReferencingFile(text.string())->size(), (pf::Size{0, 0}));
  EXPECT_FALSE(pf::Image::byReferencingFile((dir / "none.jpg").string())->isValid());
}

TEST(ImageTest, EveryCutOfAFileGivesNothingOrTheTrueSize) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    std::string bytes = pf::test::readFile(fixture(f.file));
    // Takes each proper prefix, from no bytes up to one short of the whole file. The parser may
    // give up on any of them, but a header it does return must carry the true size.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      auto h = pf::ImageHeader::fromBytes(std::string_view(bytes).substr(0, n));
      if (!h) continue;
      EXPECT_EQ(h->pixelsWide, f.pixelsWide) << "cut at " << n;
      EXPECT_EQ(h->pixelsHigh, f.pixelsHigh) << "cut at " << n;
    }
    // Every byte flipped in turn: never a crash, never a zero size.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::string damaged = bytes;
      // Inverts all eight bits of one byte in a fresh copy, so damage doesn't pile up. A wrong
      // size is accepted here, because the changed byte may belong to the size itself; zero is
      // not.
      damaged[i] = static_cast<char>(~damaged[i]);
      if (auto h = pf::ImageHeader::fromBytes(damaged)) {
        EXPECT_GT(h->pixelsWide, 0u);
        EXPECT_GT(h->pixelsHigh, 0u);
      }
    }
  }
}

TEST(ImageTest, DrawingIsRecordedWithItsRectangle) {
  pf::test::TestRuntime t;
  auto image = pf::Image::byReferencingFile(fixture("grey-800x400-144dpi.png"));
  pf::GraphicsContext flipped(true);
  image->drawInRect(flipped, pf::Rect(0, 0, 100, 50));
  // Stops the test if nothing was recorded, since the next line refers to the first entry.
  ASSERT_EQ(flipped.drawList().size(), 1u);
  const pf::DrawOp& op = flipped.drawList()[0];
  EXPECT_EQ(op.kind, pf::DrawOp::Kind::Image);
  EXPECT_EQ(op.image, image);
  EXPECT_EQ(op.rect, pf::Rect(0, 0, 100, 50));
  EXPECT_EQ(op.operation, pf::CompositingOperation::SourceOver);
  // No operation or fraction was passed to drawInRect, so this and the line before pin its
  // defaults.
  EXPECT_EQ(op.fraction, 1);
  EXPECT_TRUE(op.respectFlipped);
}

}  // namespace
