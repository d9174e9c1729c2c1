#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pf::pdf {

// What a document says of itself; empty texts where it says nothing.
struct Metadata {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string creator;
  std::string producer;
};

// A rectangle in page points, origin at the page's lower left.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// An annotation as the file holds it.
struct AnnotationData {
  std::string kind;  // "Text", "Highlight", "Link", ...; "Unknown" for others
  Rect bounds;
  std::string contents;
};

// A page drawn into 32-bit premultiplied ARGB pixels, rows of stride bytes.
struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;
};

// The narrow interface a PDF library fills in. Pages count from 0; every call
// on a page out of range answers nothing.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int pageCount() const = 0;
  virtual std::string pageText(int page) const = 0;
  virtual Metadata metadata() const = 0;
  virtual std::optional<Rect> pageSize(int page) const = 0;
  virtual std::vector<AnnotationData> annotations(int page) const = 0;
  virtual std::optional<Image> render(int page, double scale) const = 0;
};

}  // namespace pf::pdf
