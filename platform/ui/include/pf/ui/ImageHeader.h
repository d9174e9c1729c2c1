#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

// What an image file's header says: its format, its size in pixels and its resolution.
// Read without decoding the image, so any length of malformed input gives nothing rather
// than a wrong answer.
struct ImageHeader {
  enum class Format { PNG, JPEG, TIFF };

  Format format = Format::PNG;
  std::uint32_t pixelsWide = 0;
  std::uint32_t pixelsHigh = 0;
  // Dots per inch; 72 when the file says nothing usable.
  double dpiX = 72;
  double dpiY = 72;

  // Reads count bytes at offset into out; false when the file has fewer.
  using Reader = std::function<bool(std::uint64_t offset, std::size_t count, unsigned char* out)>;

  static std::optional<ImageHeader> read(const Reader& reader);
  static std::optional<ImageHeader> fromFile(const std::string& path);
  static std::optional<ImageHeader> fromBytes(std::string_view bytes);
};

}  // namespace pf
