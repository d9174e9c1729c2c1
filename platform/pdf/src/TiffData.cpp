#include "pf/pdf/TiffData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace pf::pdf {

namespace {

// Field types and tags of the baseline format.
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;

void putTiff16(std::string& out, std::uint16_t v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8));
}

void putTiff32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(char((v >> (8 * i)) & 0xff));
}

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // the value itself (left-justified) or the offset of the values
};

}  // namespace

std::string tiffData(const Image& image) {
  if (image.width <= 0 || image.height <= 0 || image.stride < image.width * 4 ||
      image.pixels.size() < std::size_t(image.stride) * std::size_t(image.height))
    return {};
  const std::size_t rowBytes = std::size_t(image.width) * 4;
  // Strips of about 8 KB, as readers of the baseline format expect.
  const std::uint32_t rowsPerStrip =
      std::uint32_t(std::max<std::size_t>(1, std::min<std::size_t>(image.height, 8192 / rowBytes)));
  const std::uint32_t strips = (std::uint32_t(image.height) + rowsPerStrip - 1) / rowsPerStrip;
  const std::size_t total = rowBytes * std::size_t(image.height);
  if (total > std::numeric_limits<std::uint32_t>::max() / 2) return {};

  constexpr std::uint16_t kEntries = 14;
  const std::uint32_t ifdOffset = 8;
  const std::uint32_t extraOffset = ifdOffset + 2 + kEntries * 12 + 4;
  const std::uint32_t bitsOffset = extraOffset;           // 4 shorts
  const std::uint32_t resolutionOffset = bitsOffset + 8;  // 2 rationals
  const std::uint32_t offsetsOffset = resolutionOffset + 16;
  // One strip's offset and count fit in their entries; more go into arrays after them.
  const std::uint32_t arrayBytes = strips > 1 ? 4 * strips : 0;
  const std::uint32_t countsOffset = offsetsOffset + arrayBytes;
  const std::uint32_t pixelsOffset = countsOffset + arrayBytes;

  const TiffEntry entries[kEntries] = {
      {256, kLong, 1, std::uint32_t(image.width)},   // image width
      {257, kLong, 1, std::uint32_t(image.height)},  // image length
      {258, kShort, 4, bitsOffset},                  // bits per sample: 8 each
      {259, kShort, 1, 1},                           // no compression
      {262, kShort, 1, 2},                           // RGB
      {273, kLong, strips, strips == 1 ? pixelsOffset : offsetsOffset},
      {277, kShort, 1, 4},  // samples per pixel
      {278, kLong, 1, rowsPerStrip},
      {279, kLong, strips, strips == 1 ? std::uint32_t(total) : countsOffset},
      {282, kRational, 1, resolutionOffset},      // x resolution
      {283, kRational, 1, resolutionOffset + 8},  // y resolution
      {284, kShort, 1, 1},                        // samples of a pixel together
      {296, kShort, 1, 2},                        // resolution in inches
      {338, kShort, 1, 2},                        // the fourth sample: unassociated alpha
  };

  std::string out;
  out.reserve(pixelsOffset + total);
  out += "II";
  putTiff16(out, 42);
  putTiff32(out, ifdOffset);
  putTiff16(out, kEntries);
  for (const TiffEntry& e : entries) {
    putTiff16(out, e.tag);
    putTiff16(out, e.type);
    putTiff32(out, e.count);
    // A short that fits stays in the entry, in its first two bytes.
    if (e.type == kShort && e.count == 1) {
      putTiff16(out, std::uint16_t(e.value));
      putTiff16(out, 0);
    } else {
      putTiff32(out, e.value);
    }
  }
  putTiff32(out, 0);  // no further image
  for (int i = 0; i < 4; ++i)
    putTiff16(out, 8);
  for (int i = 0; i < 2; ++i) {
    putTiff32(out, 72);
    putTiff32(out, 1);
  }
  if (strips > 1) {
    for (std::uint32_t s = 0; s < strips; ++s)
      putTiff32(out, pixelsOffset + std::uint32_t(s * rowsPerStrip * rowBytes));
    for (std::uint32_t s = 0; s < strips; ++s) {
      const std::uint32_t rows =
          std::min(rowsPerStrip, std::uint32_t(image.height) - s * rowsPerStrip);
      putTiff32(out, std::uint32_t(rows * rowBytes));
    }
  }
  // The drawn pixels are premultiplied ARGB words in the machine's order; TIFF wants the
  // colour undivided by the alpha, byte by byte R, G, B, A.
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = &image.pixels[std::size_t(y) * std::size_t(image.stride)];
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, row + std::size_t(x) * 4, 4);
      const std::uint32_t a = v >> 24;
      std::uint32_t rgb[3] = {(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff};
      for (std::uint32_t& c : rgb) {
        c = a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
        out.push_back(char(c));
      }
      out.push_back(char(a));
    }
  }
  return out;
}

}  // namespace pf::pdf
