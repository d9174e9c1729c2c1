/*
 * Finds the pixel size and resolution of PNG, JPEG and TIFF images from their headers, without
 * decoding pixels. read() picks the parser from the leading bytes, and the parsers fetch data
 * through a Reader, which fills the whole requested range or returns false; files and byte buffers
 * thus share one path. Without a usable pixel size the result is nullopt, whereas a missing or
 * implausible resolution just leaves the default in place.
 */
#include "pf/ui/ImageHeader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pf {

namespace {

// Bounds the chunks or markers walked, so a malformed file cannot keep a parser busy for long.
constexpr int kMaxSegments = 4096;
constexpr std::uint32_t kMaxDimension = 1u << 30;

std::uint16_t be16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t be32(const unsigned char* p) {
  // The bytes are widened before shifting; as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Rejecting zero matters beyond plausibility, since Image::size divides by the resolution.
bool plausibleDpi(double d) {
  return d >= 1 && d <= 100000;
}

// Files store resolutions per metre or centimetre in whole numbers, so 144 dots per inch
// comes back as 143.99; a value that close to a whole number is taken as that number, so
// sizes in points come out exact.
double snapped(double dpi) {
  double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

bool valid(const ImageHeader& h) {
  return h.pixelsWide > 0 && h.pixelsHigh > 0 && h.pixelsWide <= kMaxDimension &&
         h.pixelsHigh <= kMaxDimension;
}

std::optional<ImageHeader> readPng(const ImageHeader::Reader& r) {
  unsigned char ihdr[16];
  // After the 8-byte signature, a PNG has to start with an IHDR chunk of 13 data bytes. The 16
  // bytes read are its length, type, width and height.
  if (!r(8, sizeof ihdr, ihdr) || be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0)
    return std::nullopt;
  ImageHeader h;
  h.format = ImageHeader::Format::PNG;
  h.pixelsWide = be32(ihdr + 8);
  h.pixelsHigh = be32(ihdr + 12);
  if (!valid(h)) return std::nullopt;
  // The physical size comes in a pHYs chunk before the image data.
  std::uint64_t at = 8 + 8 + 13 + 4;
  for (int i = 0; i < kMaxSegments; ++i) {
    unsigned char chunk[8];
    // The size is already known, so a file cut off from here on still gives a header.
    if (!r(at, sizeof chunk, chunk)) break;
    std::uint32_t len = be32(chunk);
    if (len > 0x7FFFFFFF) break;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0) break;
    if (std::memcmp(chunk + 4, "pHYs", 4) == 0 && len == 9) {
      unsigned char phys[9];
      if (r(at + 8, sizeof phys, phys) && phys[8] == 1) {  // unit: metre
        // 144 dots per inch is stored as 5669 per metre: 5669 * 0.0254 = 143.9926, which is
        // snapped to 144.
        double x = be32(phys) * 0.0254, y = be32(phys + 4) * 0.0254;
        if (plausibleDpi(x) && plausibleDpi(y)) h.dpiX = snapped(x), h.dpiY = snapped(y);
      }
      break;
    }
    // Steps over header, data and checksum. Widening len to 64 bits keeps the sum from wrapping.
    at += 8 + std::uint64_t{len} + 4;
  }
  return h;
}

std::optional<ImageHeader> readJpeg(const ImageHeader::Reader& r) {
  ImageHeader h;
  h.format = ImageHeader::Format::JPEG;
  // Starts after the two-byte start marker that read() has recognised.
  std::uint64_t at = 2;
  bool sized = false;
  for (int i = 0; i < kMaxSegments && !sized; ++i) {
    unsigned char m[2];
    if (!r(at, 2, m) || m[0] != 0xFF) return std::nullopt;
    unsigned char marker = m[1];
    if (marker == 0xFF) {  // fill byte
      // Moves one byte only, so the second 0xFF is looked at again as the possible start of a
      // marker.
      ++at;
      continue;
    }
    at += 2;
    // These markers stand alone, with no length field to read or skip.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
    unsigned char lenb[2];
    if (!r(at, 2, lenb)) return std::nullopt;
    std::uint16_t len = be16(lenb);
    // The length includes its own two bytes, so a smaller value is malformed, and adding it to at
    // lands on the next marker.
    if (len < 2) return std::nullopt;
    // Frame headers lie in 0xC0 to 0xCF, but 0xC4, 0xC8 and 0xCC in that range do not describe a
    // frame.
    bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      unsigned char f[5];
      if (len < 7 || !r(at + 2, 5, f)) return std::nullopt;
      // One precision byte comes first, then the height, then the width.
      h.pixelsHigh = be16(f + 1);
      h.pixelsWide = be16(f + 3);
      sized = true;
    } else if (marker == 0xE0 && len >= 16) {
      unsigned char j[12];
      if (r(at + 2, 12, j) && std::memcmp(j, "JFIF\0", 5) == 0) {
        int units = j[7];
        double x = be16(j + 8), y = be16(j + 10);
        // Unit 1 is per inch and 2 per centimetre. With unit 0 the numbers give only an aspect
        // ratio, so the resolution is left alone.
        double perInch = units == 1 ? 1 : units == 2 ? 2.54 : 0;
        if (perInch > 0 && plausibleDpi(x * perInch) && plausibleDpi(y * perInch))
          h.dpiX = snapped(x * perInch), h.dpiY = snapped(y * perInch);
      }
    }
    at += len;
  }
  if (!sized || !valid(h)) return std::nullopt;
  return h;
}

std::optional<ImageHeader> readTiff(const ImageHeader::Reader& r, bool little) {
  auto u16 = [&](const unsigned char* p) -> std::uint32_t {
    return little ? (p[0] | p[1] << 8) : be16(p);
  };
  auto u32 = [&](const unsigned char* p) -> std::uint32_t {
    return little ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                     std::uint32_t{p[3]} << 24)
                  : be32(p);
  };
  unsigned char head[8];
  // 42 is TIFF's fixed check number; it also confirms the byte order taken from the first two
  // bytes.
  if (!r(0, 8, head) || u16(head + 2) != 42) return std::nullopt;
  std::uint32_t ifd = u32(head + 4);
  unsigned char countb[2];
  // The header fills the first 8 bytes, so a directory cannot start inside it.
  if (ifd < 8 || !r(ifd, 2, countb)) return std::nullopt;
  std::uint32_t count = u16(countb);
  // Checked before allocating: 4096 entries of 12 bytes keep the buffer to 49152 bytes.
  if (count == 0 || count > 4096) return std::nullopt;
  std::vector<unsigned char> entries(count * 12);
  if (!r(ifd + 2, entries.size(), entries.data())) return std::nullopt;
  ImageHeader h;
  h.format = ImageHeader::Format::TIFF;
  double xres = 0, yres = 0;
  // Inches are assumed when the file has no unit entry.
  std::uint32_t unit = 2;
  auto rational = [&](std::uint32_t offset) -> double {
    unsigned char v[8];
    // Zero, for an unreadable value or a zero denominator, is later turned down by plausibleDpi.
    if (!r(offset, 8, v)) return 0;
    std::uint32_t den = u32(v + 4);
    return den ? static_cast<double>(u32(v)) / den : 0;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned char* e = entries.data() + i * 12;
    std::uint32_t tag = u16(e), type = u16(e + 2);
    // A SHORT fills only the first two bytes of the four-byte field. Read as a big-endian LONG, a
    // width of 100 would come out as 100 * 65536.
    std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);  // SHORT or LONG
    switch (tag) {
      case 256:
        h.pixelsWide = value;
        break;
      case 257:
        h.pixelsHigh = value;
        break;
      case 282:
        if (type == 5) xres = rational(u32(e + 8));
        break;
      case 283:
        if (type == 5) yres = rational(u32(e + 8));
        break;
      case 296:
        unit = value;
        break;
      default:
        break;
    }
  }
  if (!valid(h)) return std::nullopt;
  double perInch = unit == 2 ? 1 : unit == 3 ? 2.54 : 0;
  // Both directions must be plausible, or neither is used.
  if (perInch > 0 && plausibleDpi(xres * perInch) && plausibleDpi(yres * perInch))
    h.dpiX = snapped(xres * perInch), h.dpiY = snapped(yres * perInch);
  return h;
}

}  // namespace

std::optional<ImageHeader> ImageHeader::read(const Reader& r) {
  unsigned char sig[8];
  // Four bytes are enough to tell JPEG and TIFF; the full eight are fetched only for the PNG
  // comparison.
  if (!r(0, 4, sig)) return std::nullopt;
  if (sig[0] == 0xFF && sig[1] == 0xD8) return readJpeg(r);
  if (sig[0] == 'I' && sig[1] == 'I') return readTiff(r, true);
  if (sig[0] == 'M' && sig[1] == 'M') return readTiff(r, false);
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (r(0, 8, sig) && std::memcmp(sig, png, 8) == 0) return readPng(r);
  return std::nullopt;
}

std::optional<ImageHeader> ImageHeader::fromFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto result = read([fd](std::uint64_t offset, std::size_t count, unsigned char* out) {
    std::size_t done = 0;
    // pread may return fewer bytes than asked for, so the loop goes on until the range is full.
    // End of file or an error makes the whole read fail.
    while (done < count) {
      ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  });
  ::close(fd);
  return result;
}

std::optional<ImageHeader> ImageHeader::fromBytes(std::string_view bytes) {
  return read([bytes](std::uint64_t offset, std::size_t count, unsigned char* out) {
    // Comparing with the bytes left avoids offset + count, which could wrap.
    if (offset > bytes.size() || count > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, count);
    return true;
  });
}

}  // namespace pf
