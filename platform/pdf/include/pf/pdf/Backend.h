#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pf/Geometry.h"
#include "pf/Ref.h"

namespace pf::pdf {

class OutlineItem;

// What a document says of itself; empty texts where it says nothing.
struct Metadata {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string creator;
  std::string producer;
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

// A page's text as the library lays it out: UTF-8, lines ended by line feeds, and one box
// per character (line ends included) in display space with y down from the top left.
struct TextLayout {
  std::string utf8;
  std::vector<Rect> boxes;
};

// A link of a page: its area (display space, y down) and where it leads.
struct LinkData {
  Rect area;
  std::optional<int> pageIndex;
  std::optional<Point> point;  // on that page, page space
  std::string uri;
};

// The narrow interface a PDF library fills in. Pages count from 0; every call on a page
// out of range answers nothing.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int pageCount() const = 0;
  virtual std::string pageText(int page) const = 0;
  virtual Metadata metadata() const = 0;
  // The crop box's size as shown (turned by the page's rotation).
  virtual std::optional<Rect> pageSize(int page) const = 0;
  virtual std::vector<AnnotationData> annotations(int page) const = 0;
  // The page turned by its rotation, at a scale.
  virtual std::optional<Image> render(int page, double scale) const = 0;

  // The page turned a further quarter turns (degrees, clockwise) beyond its own rotation.
  virtual std::optional<Image> renderTurned(int page, double scale, int extraDegrees) const {
    return extraDegrees == 0 ? render(page, scale) : std::nullopt;
  }

  // --- the viewer's needs; a backend without them answers nothing
  virtual std::optional<TextLayout> textLayout(int page) const { return std::nullopt; }
  virtual std::vector<LinkData> links(int page) const { return {}; }
  virtual Ref<OutlineItem> outline() const;
  // Major and minor version of the format the file declares.
  virtual std::pair<int, int> version() const { return {1, 4}; }
  virtual bool isEncrypted() const { return false; }
  virtual bool allowsPrinting() const { return true; }
  virtual bool allowsCopying() const { return true; }
  // The file's bytes, when the backend read a file.
  virtual const std::string* fileBytes() const { return nullptr; }
  // The crop box in page space, and the annotations of these types ("Text", "Square", ...)
  // left out of the page's drawing from now on (the model draws them itself).
  virtual std::optional<Rect> cropBox(int page) const { return std::nullopt; }
  virtual void stopDrawingAnnotations(int page, const std::vector<std::string>& types) {}
  // A one-page PDF of the page with the media box set to a rectangle of page space.
  virtual std::string pdfDataForRect(int page, const Rect& pageRect, const Rect& cropBox,
                                     int rotation) const {
    return {};
  }
  // Draws the page as it prints (its notes that print, at full quality) into a drawing
  // context of the platform's printing (opaque here), in points of the page as shown: turned
  // by rotation, y down from the crop box's top left. False when it cannot.
  virtual bool drawForPrinting(int page, void* context, const Rect& cropBox, int fileRotation,
                               int rotation) const {
    return false;
  }
};

}  // namespace pf::pdf
