/*
 * Builds small PNG files byte by byte and checks how the image wrapper loads, describes and draws
 * them. Png assembles the chunks through Chunk, Put32 and Crc32, so a test can choose pixel size
 * and resolution freely, and the result is loaded by path from the fixture's temporary directory.
 * Attribute reads answers back as text and tells a refused write from an empty answer. The drawing
 * test binds a canvas to a graphics context and inspects the context's draw list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/core/Window/CCanvas.h"
#include "app/core/Window/CHVImage.h"
#include "app/core/Window/CHVImageLoc.h"
#include "app/core/Window/ImageAttributes.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/GraphicsContext.h"

namespace {

// Bitwise CRC-32 in the reflected form PNG requires: the register starts at all ones and is
// inverted at the end. Empty input gives 0.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The subtraction makes a mask: a low bit of 1 gives all ones and applies the polynomial, a
    // low bit of 0 gives zero and leaves a plain shift.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data together, so both go
// into body before Crc32 runs. The type must supply four characters.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  Put32(png, Crc32(body));
}

// A PNG file's header: its size in pixels and its resolution in dots per inch.
std::string Png(std::uint32_t w, std::uint32_t h, double dpi) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  // The explicit length keeps the zero bytes, which would otherwise end the literal at the first
  // of them.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  std::string phys;
  // PNG holds resolution per metre, and an inch is 0.0254 m: 144 dpi gives 5669.3, stored as 5669,
  // and 72 dpi gives 2834.6, stored as 2835.
  const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  Put32(phys, perMetre);
  Put32(phys, perMetre);
  phys += '\x01';
  Chunk(png, "pHYs", phys);
  Chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  Chunk(png, "IEND", "");
  return png;
}

// Filling with '#' leaves no terminator in the buffer, so finding none afterwards means
// get_attribute wrote no complete string. An empty answer still has its terminator and comes back
// as an empty string. The count must be at least 1.
std::wstring Attribute(Ovalith::CHVImage& image, int attribute, long count = 64) {
  std::wstring buffer(static_cast<std::size_t>(count), L'#');
  buffer[0] = L'#';
  image.get_attribute(attribute, buffer.data(), count);
  const auto end = buffer.find(L'\0');
  return end == std::wstring::npos ? L"(untouched)" : buffer.substr(0, end);
}

Ovalith::CP::v20::CPath PathOf(const std::filesystem::path& p) {
  return Ovalith::CP::v20::CPath(p.string());
}

class ImageWrapper : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir;
};

TEST_F(ImageWrapper, SizesArePixelsAndFittedSizesKeepTheLargerSideAt100) {
  struct Case {
    std::uint32_t w, h;
    double dpi;
    const wchar_t *height, *width, *fittedHeight, *fittedWidth;
  } cases[] = {
      // 400 x 200 points at a backing scale of 2.
      {800, 400, 144, L"400", L"800", L"50", L"100"},
      // 80 x 40 points at scale 1: nothing to fit.
      {80, 40, 72, L"40", L"80", L"40", L"80"},
      {30, 300, 72, L"300", L"30", L"100", L"10"},
  };
  for (const Case& c : cases) {
    auto file = dir.write("image-" + std::to_string(c.w) + ".png", Png(c.w, c.h, c.dpi));
    Ovalith::CHVImage image;
    ASSERT_TRUE(image.load(PathOf(file)));
    EXPECT_EQ(Attribute(image, Ovalith::kImageHeight), c.height);
    EXPECT_EQ(Attribute(image, Ovalith::kImageWidth), c.width);
    // Fitting scales by 100 over the larger side: 400 * 100 / 800 is 50, and 30 * 100 / 300 is 10.
    // The 80 x 40 image is already within 100 and keeps its size.
    EXPECT_EQ(Attribute(image, Ovalith::kImageHeightFitted), c.fittedHeight);
    EXPECT_EQ(Attribute(image, Ovalith::kImageWidthFitted), c.fittedWidth);
  }
}

TEST_F(ImageWrapper, BuffersTooSmallAreLeftAlone) {
  auto file = dir.write("wide.png", Png(800, 400, 144));
  Ovalith::CHVImage image;
  ASSERT_TRUE(image.load(PathOf(file)));
  // The limit is not the length of the answer: "50" needs three characters with its terminator,
  // yet nine are refused and ten accepted.
  EXPECT_EQ(Attribute(image, Ovalith::kImageHeightFitted, 9), L"(untouched)");
  EXPECT_EQ(Attribute(image, Ovalith::kImageHeightFitted, 10), L"50");

  const std::wstring full = PathOf(file).str();
  const long fits = static_cast<long>(full.size()) + 1;
  EXPECT_EQ(Attribute(image, Ovalith::kImageSource, fits), full);
  EXPECT_EQ(Attribute(image, Ovalith::kImageSource, fits - 1), L"(untouched)");

  EXPECT_EQ(Attribute(image, Ovalith::kImageClipboardAvailable), L"0");
  EXPECT_EQ(Attribute(image, 5), L"0");
  EXPECT_EQ(Attribute(image, 42), L"");

  Ovalith::Attributes::buffer none{nullptr, 0};
  EXPECT_EQ(Ovalith::Attributes::get_size(image.image(), Ovalith::kImageWidth, none), 5);
  wchar_t small[4];
  Ovalith::Attributes::buffer tiny{small, 1};
  EXPECT_EQ(Ovalith::Attributes::get_clipboard(nullptr, 6, tiny), 5);
  wchar_t text[16];
  Ovalith::Attributes::buffer room{text, 16};
  EXPECT_EQ(Ovalith::Attributes::get_image_source(nullptr, room), 0);
  EXPECT_EQ(std::wstring(text), L"clipboard");
  EXPECT_EQ(Ovalith::Attributes::get_size(nullptr, Ovalith::kImageHeightFitted, room), 16);
  EXPECT_EQ(Ovalith::Attributes::get_size(nullptr, Ovalith::kImageHeight, room), 8);
}

TEST_F(ImageWrapper, FilesThatAreNoImageFailToLoad) {
  Ovalith::CHVImage image;
  auto text = dir.write("notes.png", "these are notes, not pixels\n");
  EXPECT_FALSE(image.load(PathOf(text)));
  EXPECT_TRUE(image.load_failed());
  EXPECT_FALSE(image.load(PathOf(dir / "missing.png")));
  EXPECT_FALSE(image.is_loaded());
  // Nothing loaded: only the clipboard's availability answers.
  EXPECT_EQ(Attribute(image, Ovalith::kImageWidth), L"(untouched)");
  EXPECT_EQ(Attribute(image, Ovalith::kImageClipboardAvailable), L"0");
  // A good load clears the failure; releasing forgets the file and leaves it alone.
  auto file = dir.write("ok.png", Png(10, 10, 72));
  ASSERT_TRUE(image.load(PathOf(file)));
  EXPECT_FALSE(image.load_failed());
  image.release_image();
  EXPECT_FALSE(image.is_loaded());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ImageWrapper, DrawingUsesTheFittedSizeAtTheOrigin) {
  auto file = dir.write("wide.png", Png(800, 400, 144));
  Ovalith::CHVImage image;
  ASSERT_TRUE(image.load(PathOf(file)));
  pf::GraphicsContext context(true);
  Ovalith::CP::CCanvas canvas;
  canvas.set_device(&context);
  Ovalith::CHVImageLoc location(canvas, 30, 40, 10, 10);
  EXPECT_EQ(location.rect().bottom, 40);
  EXPECT_EQ(location.rect().right, 50);
  image.draw(location, false);
  ASSERT_EQ(context.drawList().size(), 1u);
  const auto& op = context.drawList().front();
  // The location starts at 30 and 40, yet the rectangle starts at 0, 0. Its size is the fitted 100
  // x 50, neither the 10 x 10 of the location nor the 800 x 400 pixels.
  EXPECT_EQ(op.rect, pf::Rect(0, 0, 100, 50));

  // No context: nothing is drawn and nothing fails.
  Ovalith::CHVImageLoc nowhere(Ovalith::CP::CCanvas(), 0, 0, 1, 1);
  image.draw(nowhere, false);
  EXPECT_EQ(context.drawList().size(), 1u);
}

}  // namespace
