/*
 * Holds the geometry, the user's defaults and the creation of PDF notes as free functions. A
 * note's bounds are in page coordinates, while its line ends, ink paths and quadrilateral points
 * are relative to the origin of the bounds, so hit tests and creation keep converting between the
 * two. initOZNoteWithBounds dresses a new note from the user defaults, and the markup and ink
 * creators build on it. initOZNoteWithProperties instead restores a set taken by OZNoteProperties
 * and reads no defaults. The only state kept here is a weak pointer to the active note.
 */
#include "app/pdfview/Window/OZNoteExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/pdfview/Window/OZPageExtensions.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"
#include "pf/UserDefaults.h"
#include "pf/pdf/Page.h"

namespace Refloom {

namespace {

using Kind = pf::pdf::Annotation::Kind;

bool isOneOf(Kind kind, std::initializer_list<Kind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Each side moves by dx or dy, so the size changes by twice that; negative values shrink the
// rectangle, as autoUpdateString does.
pf::Rect grown(const pf::Rect& r, double dx, double dy) {
  return pf::Rect(r.minX() - dx, r.minY() - dy, r.width() + 2 * dx, r.height() + 2 * dy);
}

// All four edges count as inside.
bool within(pf::Point p, const pf::Rect& r) {
  return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

// Inside the segment's box grown by t, and closer than t to its line.
bool nearSegment(pf::Point p, pf::Point a, pf::Point b, double t) {
  // The distance below is to the endless line, so this box is what cuts it off at the ends. With a
  // segment from (0,0) to (10,0) and t = 4, the point (12,0) is near and (15,0) is not.
  const pf::Rect box(std::min(a.x, b.x) - t, std::min(a.y, b.y) - t, std::fabs(b.x - a.x) + 2 * t,
                     std::fabs(b.y - a.y) + 2 * t);
  if (!within(p, box)) return false;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  // A segment of no length has no direction and would divide by zero, so it is tested as a round
  // dot of radius t.
  if (length == 0) return std::hypot(p.x - a.x, p.y - a.y) < t;
  // The cross product divided by the length is the distance at right angles. For (0,0) to (10,0)
  // and p = (5,3) it is |0 * 5 - 10 * 3| / 10 = 3.
  return std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / length < t;
}

}  // namespace

bool isMarkup(const pf::pdf::Annotation& note) {
  return note.kind() == Kind::Markup;
}

bool isMovable(const pf::pdf::Annotation& note) {
  return isOneOf(note.kind(),
                 {Kind::Text, Kind::FreeText, Kind::Square, Kind::Circle, Kind::Line, Kind::Ink});
}

bool isResizable(const pf::pdf::Annotation& note) {
  return isOneOf(note.kind(), {Kind::FreeText, Kind::Square, Kind::Circle, Kind::Line});
}

bool isEditable(const pf::pdf::Annotation&) {
  return true;
}

bool hasBorder(const pf::pdf::Annotation& note) {
  return !isMarkup(note) && note.border().has_value();
}

double lineWidth(const pf::pdf::Annotation& note) {
  return note.border() ? note.border()->lineWidth : 0;
}

// The code joins one bit per side: 1 for minX, 4 for maxX, 2 for minY, 8 for maxY. On a 100 by 50
// rectangle at the origin with h = 4, the point (98,51) gives 4 | 8 = 12, and the middle of the
// maxX side gives 4. Where handles of a small rectangle overlap, the first in loop order wins,
// minX before maxX. The centre is no handle, and 0 means no hit.
unsigned OZResizeHandleForPointFromRect(pf::Point p, const pf::Rect& r, double h) {
  const double xs[3] = {r.minX(), r.minX() + r.width() / 2, r.maxX()};
  const double ys[3] = {r.minY(), r.minY() + r.height() / 2, r.maxY()};
  const unsigned xBits[3] = {1, 0, 4}, yBits[3] = {2, 0, 8};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const unsigned code = xBits[i] | yBits[j];
      if (code == 0) continue;
      if (std::fabs(p.x - xs[i]) <= h && std::fabs(p.y - ys[j]) <= h) return code;
    }
  return 0;
}

unsigned resizeHandleForPoint_scaleFactor(const pf::pdf::Annotation& note, pf::Point p,
                                          double scale) {
  // Written as !(scale > 0), the test also turns away NaN before the divisions. Dividing 4 by the
  // scale keeps the handles the same size on screen: at scale 2 they reach 2 page units.
  if (!isResizable(note) || !(scale > 0)) return 0;
  if (note.kind() != Kind::Line) return OZResizeHandleForPointFromRect(p, note.bounds(), 4 / scale);
  const double half = 4 / scale;
  // The end points are relative to the bounds, so the point is moved there first.
  const pf::Point local{p.x - note.bounds().minX(), p.y - note.bounds().minY()};
  auto near = [&](pf::Point c) {
    return std::fabs(local.x - c.x) <= half && std::fabs(local.y - c.y) <= half;
  };
  // For a line, 1 and 4 name its start and end point wherever they lie, and the start wins when
  // both are near.
  if (near(note.startPoint())) return 1;
  if (near(note.endPoint())) return 4;
  return 0;
}

// Gives the area a note covers when drawn with bounds b and line width w, which can be larger than
// b. Both are passed in, so a size the note does not have yet can be asked about.
pf::Rect displayRectForBounds_lineWidth(const pf::pdf::Annotation& note, const pf::Rect& b,
                                        double w) {
  switch (note.kind()) {
    case Kind::Line: {
      // With w = 2, d is 4. Bounds of 10 by 100 first become 18 by 108; then 3 * 4 = 12 exceeds
      // 10, so the width grows again to 26, while the height stays.
      const double d = std::ceil(std::max(2 * w, 2.0));
      pf::Rect r = grown(b, d, d);
      if (3 * d > b.width()) r = grown(r, d, 0);
      if (3 * d > b.height()) r = grown(r, 0, d);
      return r;
    }
    case Kind::Markup:
      // The rectangle reaches 3 percent of its height below minY, and the added height is the same
      // amount, so maxY does not move.
      if (note.markupType() == pf::pdf::MarkupType::Highlight)
        return pf::Rect(b.minX(), b.minY() - 0.03 * b.height(), b.width(), b.height() * 1.03);
      return b;
    case Kind::Ink: {
      const double m = std::max(w, 1.0);
      // The union starts from the bounds, so the result is never smaller than they are, even when
      // there are no points.
      pf::Rect u = b;
      for (const auto& path : note.paths()) {
        if (path.empty()) continue;
        double x0 = path[0].x, x1 = x0, y0 = path[0].y, y1 = y0;
        for (const pf::Point& q : path) {
          x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
          y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        // Path points are relative to the bounds, hence the added origin. The margin is the full
        // line width, and at least 1.
        const pf::Rect r(std::floor(x0 - m + b.minX()), std::floor(y0 - m + b.minY()),
                         std::ceil(x1 - x0 + 2 * m), std::ceil(y1 - y0 + 2 * m));
        const double ux0 = std::min(u.minX(), r.minX()), uy0 = std::min(u.minY(), r.minY());
        u = pf::Rect(ux0, uy0, std::max(u.maxX(), r.maxX()) - ux0,
                     std::max(u.maxY(), r.maxY()) - uy0);
      }
      return u;
    }
    default:
      return b;
  }
}

pf::Rect displayRect(const pf::pdf::Annotation& note) {
  return displayRectForBounds_lineWidth(note, note.bounds(), lineWidth(note));
}

bool hitTest(const pf::pdf::Annotation& note, pf::Point p) {
  const pf::Rect& b = note.bounds();
  const pf::Point local{p.x - b.minX(), p.y - b.minY()};
  // The reach is half the line width but at least 4, so thin lines can still be hit: width 2 gives
  // 4, width 12 gives 6.
  const double t = std::max(lineWidth(note) / 2, 4.0);
  switch (note.kind()) {
    // The point is not tested against the bounds, since nearSegment makes its own box. A level
    // line, whose bounds may have no height, can thus be hit from 3 units away.
    case Kind::Line:
      return nearSegment(local, note.startPoint(), note.endPoint(), t);
    case Kind::Markup: {
      if (!note.shouldDisplay() || !within(p, b)) return false;
      // The bounds of a markup over several lines also cover the gaps beside short lines, so only
      // the line rectangles count as hits. They are in page coordinates and are compared with p,
      // not with local.
      const std::vector<pf::Rect> lines = lineRects(note);
      return std::any_of(lines.rbegin(), lines.rend(),
                         [&](const pf::Rect& r) { return within(p, r); });
    }
    case Kind::Ink:
      if (!note.shouldDisplay() || !within(p, b)) return false;
      for (const auto& path : note.paths())
        for (std::size_t i = 1; i < path.size(); ++i)
          if (nearSegment(local, path[i - 1], path[i], t)) return true;
      return false;
    default:
      return note.shouldDisplay() && within(p, b);
  }
}

// Gives four points for each line, relative to origin. That origin must be the one of the note's
// bounds, because lineRects adds it back.
std::vector<pf::Point> quadrilateralPointsForLineRects(const std::vector<pf::Rect>& lines,
                                                       pf::Point origin, int rotation) {
  std::vector<pf::Point> out;
  // Quarter turns brought into 0 to 3, negative angles included: -90 gives -1 and then 3.
  const int k = (((rotation / 90) % 4) + 4) % 4;
  for (const pf::Rect& r : lines) {
    const double x0 = r.minX() - origin.x, x1 = r.maxX() - origin.x;
    const double y0 = r.minY() - origin.y, y1 = r.maxY() - origin.y;
    const pf::Point corners[4] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};  // TL TR BR BL
    // The corners move on by k places. At 90 degrees TL goes to slot 1, TR to 2, BR to 3 and BL to
    // 0.
    pf::Point slot[4];
    for (int i = 0; i < 4; ++i)
      slot[(k + i) % 4] = corners[i];
    // The points leave in the order of slots 0, 1, 3, 2, so a line on an unrotated page gives TL,
    // TR, BL, BR.
    out.insert(out.end(), {slot[0], slot[1], slot[3], slot[2]});
  }
  return out;
}

std::vector<pf::Rect> lineRects(const pf::pdf::Annotation& note) {
  std::vector<pf::Rect> out;
  const std::vector<pf::Point>& q = note.quadrilateralPoints();
  const pf::Point o = note.bounds().origin;
  // Four points make a line, and an unfinished group at the end is dropped: 10 points give two
  // rectangles. Taking the least and greatest coordinates makes the result independent of the
  // order and the page rotation.
  for (std::size_t i = 0; i + 4 <= q.size(); i += 4) {
    double x0 = q[i].x, x1 = x0, y0 = q[i].y, y1 = y0;
    for (std::size_t j = i; j < i + 4; ++j) {
      x0 = std::min(x0, q[j].x), x1 = std::max(x1, q[j].x);
      y0 = std::min(y0, q[j].y), y1 = std::max(y1, q[j].y);
    }
    out.emplace_back(x0 + o.x, y0 + o.y, x1 - x0, y1 - y0);
  }
  return out;
}

}  // namespace Refloom

namespace Refloom {

namespace {

// The per-kind defaults of new notes, as the user last chose them in the attribute
// commands; a key never stored reads as the value the viewer starts with.
std::optional<pf::Value> noteDefault(const char* key) {
  // Without a defaults store nothing is found, and the callers fall back to their starting values.
  const pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  return defaults ? defaults->objectForKey(key) : std::nullopt;
}

// Colours are kept as one (grey), three (RGB) or four (RGBA) numbers.
pf::pdf::Rgba noteColorDefault(const char* key, pf::pdf::Rgba initial) {
  const std::optional<pf::Value> v = noteDefault(key);
  const pf::Value::Array* a = v ? v->ifArray() : nullptr;
  if (!a || !(a->size() == 1 || a->size() == 3 || a->size() == 4)) return initial;
  // Opacity starts at 1 for colours stored with one or three numbers. The single number 0.5
  // becomes 0.5, 0.5, 0.5, 1.
  double c[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < a->size(); ++i) {
    // One entry that is not a number rejects the whole colour, so stored and starting parts never
    // mix.
    if (!(*a)[i].isNumber()) return initial;
    c[i] = std::clamp((*a)[i].realValue(), 0.0, 1.0);
  }
  if (a->size() == 1) c[1] = c[2] = c[0];
  return pf::pdf::Rgba{c[0], c[1], c[2], c[3]};
}

double noteNumberDefault(const char* key, double initial) {
  const std::optional<pf::Value> v = noteDefault(key);
  return v && v->isNumber() ? v->realValue() : initial;
}

bool noteFlagDefault(const char* key) {
  const pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  return defaults && defaults->boolForKey(key);
}

// Line styles are read as numbers and cut to a whole border style.
int noteStyleDefault(const char* key) {
  return static_cast<int>(std::trunc(noteNumberDefault(key, 0)));
}

// The border every kind gets from its defaults: width w, dash [2(w + 4), w + 4].
pf::pdf::Border defaultBorder(double w, int style) {
  // A width of 2 gives the dash pattern 12, 6.
  return pf::pdf::Border{w, style, {2 * (w + 4), w + 4}};
}

// kClear, with alpha 0, stands for "no colour": the callers that read a fill test alpha > 0 before
// using it.
constexpr pf::pdf::Rgba kRed{1, 0, 0, 1}, kOrange{1, 0.5, 0, 1}, kYellow{1, 1, 0, 1},
    kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kClear{0, 0, 0, 0};

// Squares and circles: "SquareNote..." or "CircleNote...".
void applyShapeDefaults(pf::pdf::Annotation& note, const std::string& prefix,
                        pf::pdf::Rgba initialColor) {
  // The interior colour is read only when filling is switched on, and a fully transparent one
  // leaves the note without a fill.
  if (noteFlagDefault((prefix + "Fill").c_str())) {
    const pf::pdf::Rgba fill = noteColorDefault((prefix + "InteriorColor").c_str(), kGreen);
    if (fill.alpha > 0) note.setInteriorColor(fill);
  }
  note.setColor(noteColorDefault((prefix + "Color").c_str(), initialColor));
  // The border is set even at width 0, whereas ink and lines get none then.
  note.setBorder(defaultBorder(noteNumberDefault((prefix + "LineWidth").c_str(), 2),
                               noteStyleDefault((prefix + "LineStyle").c_str())));
}

}  // namespace

// These starting colours repeat the ones the creating functions below pass, so a change must be
// made in both places. A key not in the table starts as kClear.
pf::pdf::Rgba OZNoteColorDefault(const std::string& key) {
  static const std::pair<const char*, pf::pdf::Rgba> initial[] = {
      {"HighlightNoteColor", kYellow},
      {"UnderlineNoteColor", kOrange},
      {"StrikeOutNoteColor", kRed},
      {"StickyNoteColor", kYellow},
      {"SquareNoteColor", kBlue},
      {"CircleNoteColor", kRed},
      {"LineNoteColor", kRed},
      {"FreeTextNoteFontColor", kRed},
      {"SquareNoteInteriorColor", kGreen},
      {"CircleNoteInteriorColor", kGreen},
      {"LineNoteInteriorColor", kRed},
      {"InkNoteColor", kRed}};
  pf::pdf::Rgba start = kClear;
  for (const auto& [name, color] : initial)
    if (key == name) start = color;
  return noteColorDefault(key.c_str(), start);
}

double OZNoteNumberDefault(const std::string& key) {
  // Line widths start at 2 except for free text, which starts without a visible border; other
  // numbers start at 0. These agree with the values used in initOZNoteWithBounds.
  const bool width = key.ends_with("LineWidth") && key != "FreeTextNoteLineWidth";
  return noteNumberDefault(key.c_str(), width ? 2 : 0);
}

pf::pdf::Rgba defaultOZNoteColorForMarkupType(pf::pdf::MarkupType type) {
  switch (type) {
    case pf::pdf::MarkupType::Underline:
      return noteColorDefault("UnderlineNoteColor", kOrange);
    case pf::pdf::MarkupType::StrikeOut:
      return noteColorDefault("StrikeOutNoteColor", kRed);
    // Highlight leaves the switch for the return below, which also serves a value outside the
    // enumeration.
    case pf::pdf::MarkupType::Highlight:
      break;
  }
  return noteColorDefault("HighlightNoteColor", kYellow);
}

// Makes a note of the given kind from the user's defaults. A kind without a case here gives an
// empty reference, so a caller passing an arbitrary kind must test the result.
pf::Ref<pf::pdf::Annotation> initOZNoteWithBounds(pf::pdf::Annotation::Kind kind,
                                                  const pf::Rect& bounds) {
  using K = pf::pdf::Annotation::Kind;
  auto note = pf::make<pf::pdf::Annotation>(kind, bounds);
  note->setShouldPrint(true);
  pf::Runtime* runtime = pf::Runtime::currentOrNull();
  // Without a runtime there is no clock, and the note is left undated.
  const std::optional<pf::Date> now =
      runtime ? std::optional(runtime->clock().now()) : std::nullopt;
  switch (kind) {
    case K::FreeText: {
      // The font is taken only when its name is not empty and its size lies between 0 and 1000,
      // both excluded; otherwise the note keeps the font it was made with.
      if (const std::optional<pf::Value> fonts = noteDefault("OZPDFAnnotationFonts")) {
        const pf::Value* entry = fonts->find("FreeTextNoteFont");
        const pf::Value* name = entry ? entry->find("OZNoteFontName") : nullptr;
        const pf::Value* size = entry ? entry->find("OZNoteFontSize") : nullptr;
        if (name && name->isString() && !name->stringValue().empty() && size &&
            size->realValue() > 0 && size->realValue() < 1000)
          note->setFont(name->stringValue(), size->realValue());
      }
      const pf::pdf::Rgba fill = noteColorDefault("FreeTextNoteColor", kClear);
      // A transparent fill is stored as no colour at all. The colour of the letters is a separate
      // setting.
      note->setColor(fill.alpha > 0 ? std::optional(fill) : std::nullopt);
      note->setFontColor(noteColorDefault("FreeTextNoteFontColor", kRed));
      const auto align = noteNumberDefault("FreeTextNoteAllignment", 0);
      note->setAlignment(align == 1   ? pf::pdf::TextAlignment::Right
                         : align == 2 ? pf::pdf::TextAlignment::Center
                                      : pf::pdf::TextAlignment::Left);
      // Free text always takes its border, even of width 0, and no date.
      note->setBorder(defaultBorder(noteNumberDefault("FreeTextNoteLineWidth", 0),
                                    noteStyleDefault("FreeTextNoteLineStyle")));
      break;
    }
    case K::Text: {
      const double icon = noteNumberDefault("StickyNoteIconType", 0);
      // The range is tested before the cut to a whole number: 3.7 gives icon 3, but 6.5 is above 6
      // and gives 0.
      note->setIconType(icon >= 0 && icon <= 6 ? static_cast<int>(icon) : 0);
      note->setContents(pf::String());
      note->setColor(noteColorDefault("StickyNoteColor", kYellow));
      note->setModificationDate(now);
      break;
    }
    case K::Square:
      applyShapeDefaults(*note, "SquareNote", kBlue);
      note->setModificationDate(now);
      break;
    case K::Circle:
      applyShapeDefaults(*note, "CircleNote", kRed);
      note->setModificationDate(now);
      break;
    case K::Ink: {
      note->setColor(noteColorDefault("InkNoteColor", kRed));
      const double w = noteNumberDefault("InkNoteLineWidth", 2);
      // A width of 0 or less means no border at all, not a border of width 0.
      note->setBorder(w > 0 ? std::optional(defaultBorder(w, noteStyleDefault("InkNoteLineStyle")))
                            : std::nullopt);
      note->setModificationDate(now);
      break;
    }
    case K::Line: {
      note->setColor(noteColorDefault("LineNoteColor", kRed));
      if (noteFlagDefault("LineNoteFill")) {
        const pf::pdf::Rgba fill = noteColorDefault("LineNoteInteriorColor", kRed);
        if (fill.alpha > 0) note->setInteriorColor(fill);
      }
      const auto lineEnd = [](const char* key) {
        const double v = noteNumberDefault(key, 0);
        // The range test must come before the cast, since converting a number too large for int is
        // undefined.
        return v >= 0 && v <= 5 ? static_cast<pf::pdf::LineStyle>(static_cast<int>(v))
                                : pf::pdf::LineStyle::None;
      };
      note->setStartLineStyle(lineEnd("LineNoteStartLineStyle"));
      note->setEndLineStyle(lineEnd("LineNoteEndLineStyle"));
      // The line runs from one corner of the bounds to the opposite one, in coordinates relative
      // to the bounds.
      note->setStartPoint(pf::Point{0, 0});
      note->setEndPoint(pf::Point{bounds.width(), bounds.height()});
      const double w = noteNumberDefault("LineNoteLineWidth", 2);
      note->setBorder(w > 0 ? std::optional(defaultBorder(w, noteStyleDefault("LineNoteLineStyle")))
                            : std::nullopt);
      note->setModificationDate(now);
      break;
    }
    case K::Markup:
      note->setModificationDate(now);
      note->setColor(defaultOZNoteColorForMarkupType(note->markupType()));
      break;
    default:
      return {};
  }
  return note;
}

pf::Ref<pf::pdf::Annotation> initOZNoteWithBounds_markupType(const pf::Rect& bounds,
                                                             pf::pdf::MarkupType type) {
  pf::Ref<pf::pdf::Annotation> note =
      initOZNoteWithBounds(pf::pdf::Annotation::Kind::Markup, bounds);
  note->setMarkupType(type);
  // initOZNoteWithBounds chose a colour before the type was known, so it is chosen again here. Its
  // result needs no null test because Markup is a kind it handles.
  note->setColor(defaultOZNoteColorForMarkupType(type));
  return note;
}

pf::Ref<pf::pdf::Annotation> initOZNoteWithSelection_markupType(const pf::pdf::Selection& selection,
                                                                pf::pdf::MarkupType type,
                                                                pf::pdf::Page* page) {
  if (!page) page = safeFirstPage(selection);
  // Only the part of the selection on this one page is marked. No page, or nothing selected on it,
  // gives an empty reference.
  if (!page || selection.boundsForPage(page).isEmpty()) return {};
  std::vector<pf::Rect> lines;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const pf::Ref<pf::pdf::Selection>& line : selection.selectionsByLine()) {
    const pf::Rect r = line->boundsForPage(page);
    const pf::String lineText = line->string();
    const std::u16string& text = lineText.units();
    const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) {
      return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0 || c == 0x1680 ||
             (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
             c == 0x205F || c == 0x3000 || c == 0x85;
    });
    // Lines of white space alone get no markup. A line without any characters counts as blank too,
    // because all_of is true for an empty range.
    if (r.isEmpty() || blank) continue;
    // The first line sets the box. Starting from the zeros would stretch the bounds to the page's
    // origin.
    if (lines.empty()) {
      x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    } else {
      x0 = std::min(x0, r.minX()), y0 = std::min(y0, r.minY());
      x1 = std::max(x1, r.maxX()), y1 = std::max(y1, r.maxY());
    }
    lines.push_back(r);
  }
  if (lines.empty()) return {};
  const pf::Rect bounds(x0, y0, x1 - x0, y1 - y0);
  pf::Ref<pf::pdf::Annotation> note = initOZNoteWithBounds_markupType(bounds, type);
  // The origin passed is that of the note's own bounds, as the stored points are relative to them.
  note->setQuadrilateralPoints(
      quadrilateralPointsForLineRects(lines, bounds.origin, page->rotation()));
  return note;
}

namespace {
pf::Weak<pf::pdf::Annotation>& activeNoteOfTheViewer() {
  // One pointer for the whole process, made on first use. Being weak, it does not keep a removed
  // note alive, and currentActiveAnnotation then returns null.
  static pf::Weak<pf::pdf::Annotation> active;
  return active;
}
}  // namespace

pf::pdf::Annotation* currentActiveAnnotation() {
  return activeNoteOfTheViewer().get();
}

void setCurrentActiveAnnotation(pf::pdf::Annotation* note) {
  activeNoteOfTheViewer() = pf::Weak<pf::pdf::Annotation>(note);
}

pf::Ref<pf::pdf::Annotation> initOZNoteWithPaths(const std::vector<std::vector<pf::Point>>& paths) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const auto& path : paths)
    for (pf::Point p : path) {
      // The first point of any path sets the box, so empty paths before it do no harm; with no
      // points at all there is no note.
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  if (!any) return {};
  // Room for the stroke around the points.
  const double m = 4;
  // Points from (10.5, 20) to (30, 40) give the origin (6, 16) and the size 28 by 28. The first
  // point is then stored as (4.5, 4).
  const pf::Rect bounds(std::floor(x0 - m), std::floor(y0 - m), std::ceil(x1 - x0 + 2 * m),
                        std::ceil(y1 - y0 + 2 * m));
  pf::Ref<pf::pdf::Annotation> note = initOZNoteWithBounds(pf::pdf::Annotation::Kind::Ink, bounds);
  std::vector<std::vector<pf::Point>> local;
  for (const auto& path : paths) {
    std::vector<pf::Point> l;
    for (pf::Point p : path)
      l.push_back(pf::Point{p.x - bounds.minX(), p.y - bounds.minY()});
    local.push_back(std::move(l));
  }
  note->setPaths(std::move(local));
  return note;
}

// Undoes the shift made in initOZNoteWithPaths and gives the paths back in page coordinates.
std::vector<std::vector<pf::Point>> pagePaths(const pf::pdf::Annotation& note) {
  std::vector<std::vector<pf::Point>> out;
  const pf::Rect b = note.bounds();
  for (const auto& path : note.paths()) {
    std::vector<pf::Point> p;
    for (pf::Point q : path)
      p.push_back(pf::Point{q.x + b.minX(), q.y + b.minY()});
    out.push_back(std::move(p));
  }
  return out;
}

// Takes the values a note can be rebuilt from. A property added here must also be set in
// initOZNoteWithProperties, or it is lost on the way back.
OZNotePropertySet OZNoteProperties(const pf::pdf::Annotation& note) {
  OZNotePropertySet p;
  p.kind = note.kind();
  p.subtype = note.subtype();
  p.bounds = note.bounds();
  p.contents = note.contents();
  p.color = note.color();
  p.interiorColor = note.interiorColor();
  p.border = note.border();
  p.startPoint = note.startPoint();
  p.endPoint = note.endPoint();
  p.startLineStyle = note.startLineStyle();
  p.endLineStyle = note.endLineStyle();
  p.markupType = note.markupType();
  p.quadrilateralPoints = note.quadrilateralPoints();
  p.paths = note.paths();
  p.fontName = note.fontName();
  p.fontSize = note.fontSize();
  p.fontColor = note.fontColor();
  p.alignment = note.alignment();
  p.iconType = note.iconType();
  p.modificationDate = note.modificationDate();
  p.userName = note.userName();
  return p;
}

pf::Ref<pf::pdf::Annotation> initOZNoteWithProperties(const OZNotePropertySet& p) {
  using K = pf::pdf::Annotation::Kind;
  // Only the kinds that can be restored pass; any other gives an empty reference.
  if (p.kind != K::Text && p.kind != K::FreeText && p.kind != K::Square && p.kind != K::Circle &&
      p.kind != K::Line && p.kind != K::Markup && p.kind != K::Ink)
    return {};
  auto note = pf::make<pf::pdf::Annotation>(p.kind, p.bounds);
  if (p.kind == K::Markup) note->setMarkupType(p.markupType);
  note->setContents(p.contents);
  note->setColor(p.color);
  note->setInteriorColor(p.interiorColor);
  note->setBorder(p.border);
  note->setStartPoint(p.startPoint);
  note->setEndPoint(p.endPoint);
  note->setStartLineStyle(p.startLineStyle);
  note->setEndLineStyle(p.endLineStyle);
  note->setQuadrilateralPoints(p.quadrilateralPoints);
  note->setPaths(p.paths);
  // The font is set only when the set holds a name or a size, so a note without one keeps what it
  // was made with.
  if (!p.fontName.empty() || p.fontSize > 0) note->setFont(p.fontName, p.fontSize);
  note->setFontColor(p.fontColor);
  note->setAlignment(p.alignment);
  note->setIconType(p.iconType);
  note->setModificationDate(p.modificationDate);
  note->setUserName(p.userName);
  // Printing is not part of the set, so a restored note is always printable.
  note->setShouldPrint(true);
  return note;
}

pf::Ref<pf::pdf::Selection> selection(const pf::pdf::Annotation& note) {
  pf::pdf::Page* page = note.page();
  if (!page || !isMarkup(note)) return {};
  pf::Ref<pf::pdf::Selection> text;
  for (const pf::Rect& line : lineRects(note)) {
    // The line is widened by 1 on each side before the page is asked for its text. Lines without
    // characters are skipped, and the result stays null when no line has any.
    const pf::Ref<pf::pdf::Selection> on = page->selectionForRect(grown(line, 1, 1));
    if (!on || !hasCharacters(*on)) continue;
    if (text)
      text->addSelection(*on);
    else
      text = on;
  }
  return text;
}

void autoUpdateString(pf::pdf::Annotation& note) {
  const pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (defaults && defaults->boolForKey("OZDisableUpdateContentsFromEnclosedText")) return;
  pf::pdf::Page* page = note.page();
  if (!page) return;
  pf::Ref<pf::pdf::Selection> enclosed;
  if (isMarkup(note)) {
    enclosed = selection(note);
  } else if (note.kind() == Kind::Square || note.kind() == Kind::Circle) {
    // Inside the border; a circle reads the square inscribed in it.
    const double inset = lineWidth(note) - 1;
    pf::Rect r = grown(note.bounds(), -inset, -inset);
    if (r.width() <= 0 || (note.kind() == Kind::Square && r.height() <= 0)) return;
    if (note.kind() == Kind::Circle) {
      // For a circle 100 wide d is about 14.6, which leaves a width of about 70.7, or 100 /
      // sqrt(2), the side of the inscribed square.
      const double d = r.width() * (2 - std::sqrt(2.0)) / 4;
      r = grown(r, -d, -d);
    }
    enclosed = page->selectionForRect(r);
  } else {
    return;
  }
  if (!enclosed) return;
  const pf::String text = cleanedString(*enclosed);
  // When no text is found, the note's present contents stay.
  if (!text.empty()) note.setContents(text);
}

void registerUserName(pf::pdf::Annotation& note) {
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  // The name is written only when this setting is on. An empty stored name gives way to the USER
  // variable, and bytes that are not UTF-8 end as an empty name.
  if (defaults && defaults->boolForKey("OZUseUserName")) {
    std::string name = defaults->stringForKey("OZUserName").value_or("");
    if (name.empty())
      if (const char* user = std::getenv("USER")) name = user;
    note.setUserName(pf::String::fromUtf8(name).value_or(pf::String()));
  }
  // The date works the other way round: it is written unless switched off, so also when there is
  // no defaults store. It still needs a runtime for the clock.
  if (!(defaults && defaults->boolForKey("OZDisableModificationDate")))
    if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
      note.setModificationDate(runtime->clock().now());
}

}  // namespace Refloom
