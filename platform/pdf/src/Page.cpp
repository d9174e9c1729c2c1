#include "pf/pdf/Page.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pf/pdf/Document.h"
#include "platform/pdf/src/AnnotationCodec.h"
#include "platform/pdf/src/AnnotationPersistence.h"
#include "platform/pdf/src/CosFile.h"
#include "platform/pdf/src/TextFold.h"

namespace pf::pdf {

namespace {

// The kinds whose drawing the model takes over from the library.
const std::vector<std::string>& kindsDrawnByTheModel() {
  static const std::vector<std::string> kinds = {"Text", "FreeText",  "Square",    "Circle",
                                                 "Line", "Highlight", "Underline", "StrikeOut",
                                                 "Ink",  "Popup"};
  return kinds;
}

std::optional<Rect> boxOf(const cos::CosFile& file, cos::ObjectRef page, const char* key) {
  const cos::Object a = file.pageAttribute(page, key);
  if (!a.isArray() || a.items().size() < 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = file.resolve(a.items()[static_cast<std::size_t>(i)]).numberValue();
  const Rect r(std::min(v[0], v[2]), std::min(v[1], v[3]), std::fabs(v[2] - v[0]),
               std::fabs(v[3] - v[1]));
  if (r.isEmpty()) return std::nullopt;
  return r;
}

Rect intersect(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (x1 <= x0 || y1 <= y0) return Rect();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect rectThrough(Point a, Point b) {
  return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

int normalizedRotation(long long degrees) {
  long long r = degrees % 360;
  if (r < 0) r += 360;
  return static_cast<int>((r / 90) * 90);
}

// The display point (y up) for a point of page space, for a crop box and a rotation.
Point toDisplay(Point u, const Rect& c, int rotation) {
  switch (rotation) {
    case 90:
      return {u.y - c.minY(), c.maxX() - u.x};
    case 180:
      return {c.maxX() - u.x, c.maxY() - u.y};
    case 270:
      return {c.maxY() - u.y, u.x - c.minX()};
    default:
      return {u.x - c.minX(), u.y - c.minY()};
  }
}

Point fromDisplay(Point d, const Rect& c, int rotation) {
  switch (rotation) {
    case 90:
      return {c.maxX() - d.y, d.x + c.minY()};
    case 180:
      return {c.maxX() - d.x, c.maxY() - d.y};
    case 270:
      return {d.y + c.minX(), c.maxY() - d.x};
    default:
      return {d.x + c.minX(), d.y + c.minY()};
  }
}

}  // namespace

Page::Page(Document& document, int index) : document_(&document), index_(index) {
  cos::CosFile* file = document.cosFile();
  const bool fromFile =
      file && index >= 0 && static_cast<std::size_t>(index) < file->pages().size();
  if (fromFile) {
    const cos::ObjectRef ref = file->pages()[static_cast<std::size_t>(index)];
    media_ = boxOf(*file, ref, "MediaBox").value_or(Rect(0, 0, 612, 792));
    if (std::optional<Rect> crop = boxOf(*file, ref, "CropBox")) {
      crop_ = intersect(*crop, media_);
      if (crop_.isEmpty()) crop_ = media_;
      cropGiven_ = true;
    } else {
      crop_ = media_;
    }
    bleed_ = boxOf(*file, ref, "BleedBox");
    trim_ = boxOf(*file, ref, "TrimBox");
    art_ = boxOf(*file, ref, "ArtBox");
    rotation_ = normalizedRotation(file->pageAttribute(ref, "Rotate").intValue());
  } else {
    // Without the file's structure: the library's crop box, turned as its size says.
    const std::optional<Rect> crop = document.backend().cropBox(index);
    const std::optional<Rect> shown = document.backend().pageSize(index);
    crop_ = media_ =
        crop.value_or(Rect(0, 0, shown ? shown->width() : 612, shown ? shown->height() : 792));
    if (shown && crop && std::fabs(shown->width() - crop->height()) < 0.5 &&
        std::fabs(shown->height() - crop->width()) < 0.5 &&
        std::fabs(crop->width() - crop->height()) >= 0.5)
      rotation_ = 90;
  }
  fileRotation_ = rotation_;
}

Page::~Page() = default;

Rect Page::boundsForBox(Box box) const {
  switch (box) {
    case Box::Media:
      return media_;
    case Box::Crop:
      return crop_;
    case Box::Bleed:
      return bleed_.value_or(crop_);
    case Box::Trim:
      return trim_.value_or(crop_);
    case Box::Art:
      return art_.value_or(crop_);
  }
  return crop_;
}

void Page::setBoundsForBox(Rect bounds, Box box) {
  const std::optional<Rect> value = bounds.isEmpty() ? std::nullopt : std::optional<Rect>(bounds);
  switch (box) {
    case Box::Media:
      if (value) media_ = *value;
      break;
    case Box::Crop:
      crop_ = value.value_or(media_);
      break;
    case Box::Bleed:
      bleed_ = value;
      break;
    case Box::Trim:
      trim_ = value;
      break;
    case Box::Art:
      art_ = value;
      break;
  }
}

void Page::setRotation(int degrees) {
  const int r = normalizedRotation(degrees);
  if (r == rotation_) return;
  rotation_ = r;
  rotationChanged_ = true;
}

Size Page::displaySize() const {
  if (rotation_ == 90 || rotation_ == 270) return Size{crop_.height(), crop_.width()};
  return crop_.size;
}

Point Page::displayPointFromPage(Point p) const {
  return toDisplay(p, crop_, rotation_);
}

Point Page::pagePointFromDisplay(Point p) const {
  return fromDisplay(p, crop_, rotation_);
}

Rect Page::displayRectFromPage(const Rect& r) const {
  return rectThrough(displayPointFromPage(r.origin),
                     displayPointFromPage(Point{r.maxX(), r.maxY()}));
}

Rect Page::pageRectFromDisplay(const Rect& r) const {
  return rectThrough(pagePointFromDisplay(r.origin),
                     pagePointFromDisplay(Point{r.maxX(), r.maxY()}));
}

// --- annotations

void Page::loadAnnotations() {
  if (annotationsLoaded_) return;
  annotationsLoaded_ = true;
  Document* doc = document();
  if (!doc) return;
  cos::CosFile* file = doc->cosFile();
  const bool readable = file && !doc->isEncrypted() && index_ >= 0 &&
                        static_cast<std::size_t>(index_) < file->pages().size();
  if (readable) {
    cos::AnnotationCodec codec(*file);
    annotations_ = codec.readPage(file->pages()[static_cast<std::size_t>(index_)]);
    for (const Ref<Annotation>& a : annotations_)
      a->setPage(this);
    // The model draws the notes it reads; the library draws the rest of the page.
    doc->backend().stopDrawingAnnotations(index_, kindsDrawnByTheModel());
    return;
  }
  // An encrypted file: its notes stay the library's to draw; only its links are known.
  const double shownHeight = displaySize().height;
  for (const LinkData& link : doc->backend().links(index_)) {
    const Rect up(link.area.minX(), shownHeight - link.area.maxY(), link.area.width(),
                  link.area.height());
    auto a = make<Annotation>(
        Annotation::Kind::Link,
        rectThrough(fromDisplay(up.origin, crop_, fileRotation_),
                    fromDisplay(Point{up.maxX(), up.maxY()}, crop_, fileRotation_)));
    a->setKind(Annotation::Kind::Link, "Link");
    a->setLinkTarget(link.pageIndex, link.uri);
    a->persistence().fromFile = true;
    a->setChanged(false);
    a->setPage(this);
    annotations_.push_back(std::move(a));
  }
}

const std::vector<Ref<Annotation>>& Page::annotations() {
  loadAnnotations();
  return annotations_;
}

void Page::addAnnotation(const Ref<Annotation>& annotation) {
  if (!annotation) return;
  loadAnnotations();
  if (Page* old = annotation->page(); old && old != this) old->removeAnnotation(annotation.get());
  if (std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end()) return;
  annotation->setPage(this);
  annotation->setChanged(true);
  annotations_.push_back(annotation);
  listChanged_ = true;
}

void Page::removeAnnotation(Annotation* annotation) {
  if (!annotation) return;
  loadAnnotations();
  const Ref<Annotation> keep(annotation);
  auto it = std::find_if(annotations_.begin(), annotations_.end(),
                         [&](const Ref<Annotation>& a) { return a.get() == annotation; });
  if (it == annotations_.end()) return;
  annotations_.erase(it);
  annotation->setPage(nullptr);
  listChanged_ = true;
  // A note's pop-up goes with it.
  if (Annotation* popup = annotation->popup()) {
    auto p = std::find_if(annotations_.begin(), annotations_.end(),
                          [&](const Ref<Annotation>& a) { return a.get() == popup; });
    if (p != annotations_.end()) {
      (*p)->setPage(nullptr);
      annotations_.erase(p);
    }
  }
}

bool Page::hasChangedAnnotations() {
  if (listChanged_ || rotationChanged_) return true;
  if (!annotationsLoaded_) return false;
  for (const Ref<Annotation>& a : annotations_)
    if (a->isChanged()) return true;
  return false;
}

void Page::didSave() {
  listChanged_ = false;
  rotationChanged_ = false;
  for (const Ref<Annotation>& a : annotations_)
    a->setChanged(false);
}

// --- text

namespace {

// Each code point of UTF-8 text, with a bad byte read as U+FFFD.
template <class F>
void forEachCodePoint(const std::string& s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
           (s[i + 3] & 0x3F);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < s.size()) {
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
      n = 2;
    } else if (c >= 0x80) {
      cp = 0xFFFD;
    }
    i += n;
    f(cp);
  }
}

}  // namespace

void Page::loadString() {
  if (stringLoaded_) return;
  stringLoaded_ = true;
  Document* doc = document();
  if (!doc) return;
  // The text alone: a search reads every page's, and needs no character boxes until it
  // finds something. The layout's text is this same text, so indices agree.
  const std::string s = doc->backend().pageText(index_);
  std::u16string units;
  units.reserve(s.size());
  forEachCodePoint(s, [&](char32_t cp) {
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (cp >> 10));
      units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
  });
  text_ = String(std::move(units));
  std::size_t lineStart = 0;
  for (std::size_t k = 0; k <= text_.length(); ++k) {
    if (k == text_.length() || text_.at(k) == u'\n') {
      if (k > lineStart) lines_.push_back(TextRange{lineStart, k - lineStart});
      lineStart = k + 1;
    }
  }
}

void Page::loadText() {
  loadString();
  if (textLoaded_) return;
  textLoaded_ = true;
  Document* doc = document();
  if (!doc) return;
  const std::optional<TextLayout> layout = doc->backend().textLayout(index_);
  charBoxes_.assign(text_.length(), Rect());
  if (!layout) return;
  // The library's boxes are in the file's turned display space, y down.
  const Size fileShown = (fileRotation_ == 90 || fileRotation_ == 270)
                             ? Size{crop_.height(), crop_.width()}
                             : crop_.size;
  std::size_t box = 0;
  std::size_t unit = 0;
  forEachCodePoint(layout->utf8, [&](char32_t cp) {
    Rect r;
    if (cp != '\n' && box < layout->boxes.size()) {
      const Rect& b = layout->boxes[box];
      const Point a =
          fromDisplay(Point{b.minX(), fileShown.height - b.minY()}, crop_, fileRotation_);
      const Point z =
          fromDisplay(Point{b.maxX(), fileShown.height - b.maxY()}, crop_, fileRotation_);
      r = rectThrough(a, z);
    }
    ++box;
    for (int k = cp > 0xFFFF ? 2 : 1; k > 0 && unit < charBoxes_.size(); --k)
      charBoxes_[unit++] = r;
  });
}

void Page::invalidateText() {
  stringLoaded_ = false;
  textLoaded_ = false;
  text_ = String();
  charBoxes_.clear();
  lines_.clear();
  folds_.clear();
}

const String& Page::string() {
  loadString();
  return text_;
}

Rect Page::characterBoundsAtIndex(std::size_t index) {
  loadText();
  return index < charBoxes_.size() ? charBoxes_[index] : Rect();
}

const std::vector<TextRange>& Page::lineRanges() {
  loadText();
  return lines_;
}

std::optional<std::size_t> Page::characterIndexAtPoint(Point p) {
  loadText();
  for (std::size_t i = 0; i < charBoxes_.size(); ++i) {
    const Rect& r = charBoxes_[i];
    if (!r.isEmpty() && p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY())
      return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> Page::characterIndexNearPoint(Point p) {
  loadText();
  if (lines_.empty()) return std::nullopt;
  // Lines are compared in page space, where the file lays its text out: a page turned by
  // its rotation still reads its lines the way they were written.
  const TextRange* best = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  for (const TextRange& line : lines_) {
    double top = -std::numeric_limits<double>::max(), bottom = std::numeric_limits<double>::max();
    for (std::size_t i = line.location; i < line.end(); ++i) {
      if (charBoxes_[i].isEmpty()) continue;
      top = std::max(top, charBoxes_[i].maxY());
      bottom = std::min(bottom, charBoxes_[i].minY());
    }
    if (top < bottom) continue;
    const double distance = p.y > top ? p.y - top : (p.y < bottom ? bottom - p.y : 0);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &line;
    }
  }
  if (!best) return std::nullopt;
  for (std::size_t i = best->location; i < best->end(); ++i) {
    const Rect& box = charBoxes_[i];
    if (box.isEmpty()) continue;
    if (p.x < box.minX() + box.width() / 2) return i;
  }
  return best->end();
}

Ref<Selection> Page::selectionForRange(TextRange r) {
  loadText();
  if (r.location > text_.length()) return make<Selection>();
  r.length = std::min(r.length, text_.length() - r.location);
  return make<Selection>(this, r);
}

Ref<Selection> Page::selectionForRect(const Rect& r) {
  loadText();
  auto s = make<Selection>();
  std::size_t runStart = 0;
  bool inRun = false;
  for (std::size_t i = 0; i <= charBoxes_.size(); ++i) {
    bool inside = false;
    if (i < charBoxes_.size()) {
      const Rect& b = charBoxes_[i];
      const Point c{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
      inside =
          !b.isEmpty() && c.x >= r.minX() && c.x <= r.maxX() && c.y >= r.minY() && c.y <= r.maxY();
      // A line end between two selected characters stays with them.
      if (b.isEmpty() && inRun && i + 1 < charBoxes_.size()) {
        const Rect& n = charBoxes_[i + 1];
        const Point nc{n.minX() + n.width() / 2, n.minY() + n.height() / 2};
        inside = !n.isEmpty() && nc.x >= r.minX() && nc.x <= r.maxX() && nc.y >= r.minY() &&
                 nc.y <= r.maxY();
      }
    }
    if (inside && !inRun) {
      runStart = i;
      inRun = true;
    } else if (!inside && inRun) {
      s->addSelection(Selection(this, TextRange{runStart, i - runStart}));
      inRun = false;
    }
  }
  return s;
}

Ref<Selection> Page::selectionForWordAtPoint(Point p) {
  loadText();
  std::optional<std::size_t> at = characterIndexAtPoint(p);
  if (!at) return make<Selection>();
  auto isWordChar = [&](std::size_t i) {
    const char16_t c = text_.at(i);
    return c != u' ' && c != u'\n' && c != u'\t' && c != 0xA0;
  };
  if (!isWordChar(*at)) return make<Selection>(this, TextRange{*at, 1});
  std::size_t from = *at, to = *at + 1;
  while (from > 0 && isWordChar(from - 1))
    --from;
  while (to < text_.length() && isWordChar(to))
    ++to;
  return make<Selection>(this, TextRange{from, to - from});
}

Ref<Selection> Page::selectionForLineAtPoint(Point p) {
  std::optional<std::size_t> at = characterIndexNearPoint(p);
  if (!at) return make<Selection>();
  for (const TextRange& line : lines_)
    if (*at >= line.location && *at <= line.end()) return make<Selection>(this, line);
  return make<Selection>();
}

const FoldedText& Page::foldedText(unsigned options) {
  auto it = folds_.find(options);
  if (it == folds_.end()) it = folds_.emplace(options, foldText(string(), options)).first;
  return it->second;
}

// --- drawing

std::optional<Image> Page::render(double scale) {
  Document* doc = document();
  if (!doc) return std::nullopt;
  loadAnnotations();
  return doc->backend().renderTurned(index_, scale, normalizedRotation(rotation_ - fileRotation_));
}

std::string Page::pdfDataForRect(const Rect& r) {
  Document* doc = document();
  if (!doc) return {};
  loadAnnotations();
  const Rect target = r == Rect() ? crop_ : r;
  if (target.isEmpty()) return {};
  return doc->backend().pdfDataForRect(index_, target, crop_, fileRotation_);
}

bool Page::drawForPrinting(void* context) {
  Document* doc = document();
  if (!doc || !context) return false;
  loadAnnotations();
  return doc->backend().drawForPrinting(index_, context, crop_, fileRotation_, rotation_);
}

}  // namespace pf::pdf
