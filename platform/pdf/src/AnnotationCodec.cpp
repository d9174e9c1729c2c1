/*
 * Translates between PDF annotation dictionaries and the model's Annotation objects. Reading runs
 * from a page's list through read(), which settles kind, bounds and shared properties, then leaves
 * links, borders and free-text looks to helpers. Writing runs through writeNote(), which lays the
 * model's values over a starting dictionary. The two directions must stay in step: points are
 * relative to the bounds in the model but absolute in the file, and both use the same name tables.
 * The dictionary as read stays in the annotation's Persistence, so noteDictionary() can keep keys
 * this code does not handle.
 */
#include "platform/pdf/src/AnnotationCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/pdf/src/AnnotationPersistence.h"

namespace pf::pdf::cos {

namespace {

// PDFDocEncoding where it differs from Latin-1.
char16_t pdfDocEncodingChar(unsigned char c) {
  // Both tables are indexed from the start of their range: 0x1A reads low[2], and 0xA0 reads
  // high[32], the last of its 33 entries. A byte outside the two ranges is its own code point.
  static const char16_t low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  static const char16_t high[33] = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
  if (c >= 0x18 && c <= 0x1F) return low[c - 0x18];
  if (c >= 0x80 && c <= 0xA0) return high[c - 0x80];
  return c;
}

// The position in each of these tables is the model's value: line style 2 is "Circle", border
// style 1 is "D". The reader searches by index and the writer looks up by index, so reordering a
// table changes what existing values mean, and the loop bounds and clamps below must follow the
// table sizes.
const char* kLineStyleNames[] = {"None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow"};
const char* kIconNames[] = {"Comment",      "Key",       "Note",  "Help",
                            "NewParagraph", "Paragraph", "Insert"};
const char* kBorderStyleNames[] = {"S", "D", "B", "I", "U"};

Object numbers(std::initializer_list<double> values) {
  Items a;
  for (double v : values)
    a.push_back(Object::number(v));
  return Object::array(std::move(a));
}

Object colorArray(const Rgba& c) {
  return numbers({c.red, c.green, c.blue});
}

// Keeps only letters and digits, because the name becomes one token of a /DA string and a space
// would split it: "Times New Roman" gives "TimesNewRoman". A family with nothing left falls back
// to "Helv".
std::string fontResourceName(const std::string& family) {
  std::string out;
  for (char c : family)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out.empty() ? "Helv" : out;
}

// The family a /DA resource name stands for, where it is one of the usual short names.
std::string familyOfResource(const std::string& name) {
  // The short resource name and the standard font name lead to one family. Other names pass
  // through unchanged, so "TimesNewRoman" stays without its spaces unless a /DS string supplies
  // the full name.
  if (name == "Helv" || name == "Helvetica") return "Helvetica";
  if (name == "TiRo" || name == "Times-Roman") return "Times";
  if (name == "Cour" || name == "Courier") return "Courier";
  return name;
}

}  // namespace

// Destinations name their page by object reference while the model wants an index, so the mapping
// is built once here. The file is held by pointer and must outlive the codec.
AnnotationCodec::AnnotationCodec(const CosFile& file) : file_(&file) {
  for (std::size_t i = 0; i < file.pages().size(); ++i)
    pageIndexByNum_[file.pages()[i].num] = static_cast<int>(i);
}

// Without a file a reference has nothing to point into and becomes null; a direct value passes
// through. The readers can therefore call this on every value in either mode.
Object AnnotationCodec::resolve(const Object& o) const {
  if (file_) return file_->resolve(o);
  return o.isRef() ? Object() : o;
}

// The leading bytes choose the encoding: FE FF means big-endian UTF-16, EF BB BF means UTF-8, and
// anything else is taken one byte at a time. Malformed UTF-8 yields an empty string rather than a
// partial one.
String AnnotationCodec::decodeText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    std::u16string units;
    // Pairs start after the two mark bytes, high byte first, so 20 AC becomes 0x20AC. The i + 1
    // bound drops an odd byte at the end.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                     static_cast<unsigned char>(bytes[i + 1]));
    return String(std::move(units));
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return String::fromUtf8(bytes.substr(3)).value_or(String());
  std::u16string units;
  units.reserve(bytes.size());
  for (unsigned char c : bytes)
    units += pdfDocEncodingChar(c);
  return String(std::move(units));
}

// Picks the shorter single-byte form only when every unit is printable ASCII, a tab or a line
// break, where the encodings agree. One other character switches the whole string to UTF-16 with
// its mark, since a string has a single encoding.
std::string AnnotationCodec::encodeText(const String& text) {
  bool plain = true;
  // The bound is 0x7F and not 0xFF because PDFDocEncoding and Latin-1 part ways above ASCII, and
  // decodeText() would read some of those bytes back as different characters.
  for (char16_t c : text.units())
    if (c >= 0x7F || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) plain = false;
  std::string out;
  if (plain) {
    for (char16_t c : text.units())
      out += static_cast<char>(c);
    return out;
  }
  out = "\xFE\xFF";
  for (char16_t c : text.units()) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xff);
  }
  return out;
}

// Only the four-digit year is required; each later field that is missing or not numeric takes its
// default. "D:2024" is therefore midnight UTC on 1 January 2024, while text without a leading year
// gives no date.
std::optional<Date> AnnotationCodec::decodeDate(const std::string& textIn) {
  std::string text = textIn;
  if (text.rfind("D:", 0) == 0) text = text.substr(2);
  // Reads exactly n digits at a fixed position, or returns the fallback if the text is too short
  // or holds anything else there. It sees the text after the "D:" prefix is gone, so the year is
  // at 0 and the month at 4.
  auto digits = [&](std::size_t at, std::size_t n, int fallback) {
    if (at + n > text.size()) return fallback;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return fallback;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  if (text.size() < 4 || digits(0, 4, -1) < 0) return std::nullopt;
  std::tm tm{};
  tm.tm_year = digits(0, 4, 1970) - 1900;
  // Clamping keeps each field within its own range, but not within the month: a 31st of February
  // 2023 gets through and timegm() normalizes it to 3 March.
  tm.tm_mon = std::clamp(digits(4, 2, 1), 1, 12) - 1;
  tm.tm_mday = std::clamp(digits(6, 2, 1), 1, 31);
  tm.tm_hour = std::clamp(digits(8, 2, 0), 0, 23);
  tm.tm_min = std::clamp(digits(10, 2, 0), 0, 59);
  tm.tm_sec = std::clamp(digits(12, 2, 0), 0, 59);
  long offset = 0;
  if (text.size() > 14 && (text[14] == '+' || text[14] == '-')) {
    // The offset is "+HH'mm", so the minutes start at 18, past the apostrophe at 17. A "Z", or no
    // sign at all, leaves the offset at zero.
    offset = digits(15, 2, 0) * 3600L + digits(18, 2, 0) * 60L;
    if (text[14] == '-') offset = -offset;
  }
  // The fields are local to the stated offset, so subtracting it gives UTC: 10:30 with +02'00' is
  // 08:30 UTC. timegm() is used because mktime() would apply the machine's own time zone.
  const time_t utc = timegm(&tm) - offset;
  return Date::fromUnix(static_cast<double>(utc));
}

std::string AnnotationCodec::encodeDate(Date date) {
  // floor() rounds toward the past on both sides of 1970, so -0.5 becomes -1; a bare cast would
  // give 0. Fractions of a second are not written.
  const time_t t = static_cast<time_t>(std::floor(date.secondsSince1970()));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

// The file gives two opposite corners in either order; the result has its origin at the lower one
// and sizes that are not negative. [100 700 50 650] becomes origin (50, 650), width 50, height 50.
// A missing array or fewer than four items gives nothing.
std::optional<Rect> AnnotationCodec::rectOf(const Object* o) const {
  if (!o) return std::nullopt;
  const Object a = resolve(*o);
  if (!a.isArray() || a.items().size() < 4) return std::nullopt;
  const double x1 = resolve(a.items()[0]).numberValue();
  const double y1 = resolve(a.items()[1]).numberValue();
  const double x2 = resolve(a.items()[2]).numberValue();
  const double y2 = resolve(a.items()[3]).numberValue();
  return Rect(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
}

// The number of components selects the colour space: one is gray, three RGB, four CMYK. Alpha is 1
// unless an opacity is passed, and the caller must have resolved that opacity already, as it is
// not looked up here.
std::optional<Rgba> AnnotationCodec::colorOf(const Object* o, const Object* opacity) const {
  if (!o) return std::nullopt;
  const Object a = resolve(*o);
  if (!a.isArray()) return std::nullopt;
  std::vector<double> v;
  for (const Object& item : a.items())
    v.push_back(std::clamp(resolve(item).numberValue(), 0.0, 1.0));
  Rgba c;
  if (v.size() == 1) {
    c = {v[0], v[0], v[0], 1};
  } else if (v.size() == 3) {
    c = {v[0], v[1], v[2], 1};
  } else if (v.size() == 4) {
    // Each ink, and black on top of it, takes away its share of light: CMYK 0, 0.5, 1, 0.2 becomes
    // red 0.8, green 0.4, blue 0.
    c = {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3]), 1};
  } else {
    return std::nullopt;  // an empty array: no colour
  }
  if (opacity && opacity->isNumber()) c.alpha = std::clamp(opacity->numberValue(), 0.0, 1.0);
  return c;
}

// Works in two passes, because a note may come before its pop-up in the list. The first reads
// every entry and remembers which notes name a pop-up; the second links them. The raw pointers in
// both containers stay valid because out holds the annotations until the return.
std::vector<Ref<Annotation>> AnnotationCodec::readPage(ObjectRef pageRef) {
  std::vector<Ref<Annotation>> out;
  const Object page = file_ ? file_->object(pageRef) : Object();
  const Object list = resolve(page.get("Annots") ? *page.get("Annots") : Object());
  std::map<int, Annotation*> byNum;
  std::vector<std::pair<Annotation*, ObjectRef>> popupLinks;
  for (const Object& entry : list.items()) {
    const Object dict = resolve(entry);
    Ref<Annotation> a = read(entry, dict);
    // Pop-ups are found by object number, so an entry written directly into the list cannot be
    // linked as one.
    if (entry.isRef()) byNum[entry.ref().num] = a.get();
    if (const Object* popup = dict.get("Popup"); popup && popup->isRef() && a->isNote())
      popupLinks.emplace_back(a.get(), popup->ref());
    out.push_back(std::move(a));
  }
  for (const auto& [note, popupRef] : popupLinks) {
    auto it = byNum.find(popupRef.num);
    // The reference comes from the file and may name some other annotation, so the kind is checked
    // before linking.
    if (it != byNum.end() && it->second->kind() == Annotation::Kind::Popup) {
      note->setPopup(Ref<Annotation>(it->second));
      // Linking is part of loading, not an edit. A note left marked as changed would lose its
      // appearance when written.
      note->setChanged(false);
    }
  }
  return out;
}

// Builds an annotation of any subtype. Each gets its bounds, flags, contents and Persistence; only
// notes go on to author, date, colours, border and shape. The changed mark is cleared on both
// exits, after the last setter, so that loading does not count as editing.
Ref<Annotation> AnnotationCodec::read(const Object& entry, const Object& dict) {
  const Object* subtypeObject = dict.get("Subtype");
  const std::string subtype = subtypeObject && subtypeObject->isName() ? subtypeObject->text() : "";
  Annotation::Kind kind = Annotation::Kind::Other;
  MarkupType markup = MarkupType::Highlight;
  if (subtype == "Text") kind = Annotation::Kind::Text;
  if (subtype == "FreeText") kind = Annotation::Kind::FreeText;
  if (subtype == "Square") kind = Annotation::Kind::Square;
  if (subtype == "Circle") kind = Annotation::Kind::Circle;
  if (subtype == "Line") kind = Annotation::Kind::Line;
  if (subtype == "Ink") kind = Annotation::Kind::Ink;
  if (subtype == "Popup") kind = Annotation::Kind::Popup;
  if (subtype == "Link") kind = Annotation::Kind::Link;
  if (subtype == "Widget") kind = Annotation::Kind::Widget;
  if (subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut") {
    kind = Annotation::Kind::Markup;
    markup = subtype == "Highlight"   ? MarkupType::Highlight
             : subtype == "Underline" ? MarkupType::Underline
                                      : MarkupType::StrikeOut;
  }
  const Rect bounds = rectOf(dict.get("Rect")).value_or(Rect());
  auto a = make<Annotation>(kind, bounds);
  // The subtype name goes along with the kind, because Other alone would not tell which of the
  // unlisted subtypes this was.
  a->setKind(kind, subtype);
  Annotation::Persistence& p = a->persistence();
  p.entry = entry;
  p.dict = dict;
  p.fromFile = true;
  if (entry.isRef()) p.ref = entry.ref();

  const Object* flagsObject = dict.get("F");
  const long long flags = flagsObject ? resolve(*flagsObject).intValue() : 0;
  // In the format's annotation flags, 2 is hidden, 32 is no view and 4 is print. Either of the
  // first two keeps the annotation off the screen, and printing is separate: a value of 6 is
  // hidden yet printed.
  a->setShouldDisplay(!(flags & 2) && !(flags & 32));
  a->setShouldPrint(flags & 4);
  // A missing key and a value that is not a string both give an empty text, so callers need not
  // test for the key.
  auto text = [&](const char* key) {
    const Object* o = dict.get(key);
    const Object v = o ? resolve(*o) : Object();
    return v.isString() ? decodeText(v.text()) : String();
  };
  a->setContents(text("Contents"));

  if (kind == Annotation::Kind::Popup) {
    const Object* open = dict.get("Open");
    a->setOpen(open && resolve(*open).boolValue());
  }
  if (kind == Annotation::Kind::Link) readLink(dict, *a);
  if (!a->isNote()) {
    a->setChanged(false);
    return a;
  }

  a->setUserName(text("T"));
  if (const Object* m = dict.get("M")) {
    const Object v = resolve(*m);
    if (v.isString()) a->setModificationDate(decodeDate(v.text()));
  }
  const Object* opacity = dict.get("CA");
  const Object ca = opacity ? resolve(*opacity) : Object();
  if (kind != Annotation::Kind::FreeText) {
    // The model keeps opacity as the colour's alpha, taken from CA. Free text is left out here
    // just as writeNote() leaves it out when writing CA.
    a->setColor(colorOf(dict.get("C"), ca.isNumber() ? &ca : nullptr));
  } else {
    a->setColor(colorOf(dict.get("C"), nullptr));
  }
  a->setInteriorColor(colorOf(dict.get("IC"), nullptr));

  readBorder(dict, *a);

  // Every point below is stored relative to this corner: with bounds starting at (100, 200), a
  // file point (110, 220) becomes (10, 20). writeNote() adds the corner back.
  const Point origin = bounds.origin;
  switch (kind) {
    case Annotation::Kind::Text: {
      if (const Object* n = dict.get("Name"); n && n->isName()) {
        for (int i = 0; i < 7; ++i)
          if (n->text() == kIconNames[i]) a->setIconType(i);
      }
      const Object* open = dict.get("Open");
      a->setOpen(open && resolve(*open).boolValue());
      break;
    }
    case Annotation::Kind::Line: {
      const Object l = resolve(dict.get("L") ? *dict.get("L") : Object());
      if (l.items().size() >= 4) {
        a->setStartPoint({resolve(l.items()[0]).numberValue() - origin.x,
                          resolve(l.items()[1]).numberValue() - origin.y});
        a->setEndPoint({resolve(l.items()[2]).numberValue() - origin.x,
                        resolve(l.items()[3]).numberValue() - origin.y});
      }
      const Object le = resolve(dict.get("LE") ? *dict.get("LE") : Object());
      // An ending that is not in the table counts as None, so the cast only ever sees an index
      // from 0 to 5.
      auto styleOf = [](const Object& o) {
        for (int i = 0; i < 6; ++i)
          if (o.isName(kLineStyleNames[i])) return static_cast<LineStyle>(i);
        return LineStyle::None;
      };
      if (le.items().size() >= 2) {
        a->setStartLineStyle(styleOf(le.items()[0]));
        a->setEndLineStyle(styleOf(le.items()[1]));
      }
      break;
    }
    case Annotation::Kind::Markup: {
      a->setMarkupType(markup);
      const Object q = resolve(dict.get("QuadPoints") ? *dict.get("QuadPoints") : Object());
      std::vector<Point> points;
      // The numbers are x, y pairs, four pairs to a quadrilateral in the format. They are kept as
      // one flat list of points, and a lone number at the end is dropped.
      for (std::size_t i = 0; i + 1 < q.items().size(); i += 2)
        points.push_back({resolve(q.items()[i]).numberValue() - origin.x,
                          resolve(q.items()[i + 1]).numberValue() - origin.y});
      a->setQuadrilateralPoints(std::move(points));
      break;
    }
    case Annotation::Kind::Ink: {
      const Object list = resolve(dict.get("InkList") ? *dict.get("InkList") : Object());
      std::vector<std::vector<Point>> paths;
      for (const Object& strokeObject : list.items()) {
        const Object stroke = resolve(strokeObject);
        std::vector<Point> path;
        for (std::size_t i = 0; i + 1 < stroke.items().size(); i += 2)
          path.push_back({resolve(stroke.items()[i]).numberValue() - origin.x,
                          resolve(stroke.items()[i + 1]).numberValue() - origin.y});
        // A stroke without a complete pair has nothing to draw and is left out, so the stored
        // paths each have at least one point.
        if (!path.empty()) paths.push_back(std::move(path));
      }
      a->setPaths(std::move(paths));
      break;
    }
    case Annotation::Kind::FreeText:
      readFreeTextLook(dict, *a);
      break;
    default:
      break;
  }
  a->setChanged(false);
  return a;
}

// An action takes precedence over a plain destination. When A is present, Dest is not consulted,
// even if the action is neither a URI nor a GoTo; such a link stays without a target.
void AnnotationCodec::readLink(const Object& dict, Annotation& a) const {
  if (const Object* action = dict.get("A")) {
    const Object act = resolve(*action);
    const Object* s = act.get("S");
    if (s && s->isName("URI")) {
      const Object* uri = act.get("URI");
      const Object u = uri ? resolve(*uri) : Object();
      if (u.isString()) a.setLinkTarget(std::nullopt, u.text());
    } else if (s && s->isName("GoTo") && act.get("D")) {
      readDestination(resolve(*act.get("D")), a);
    }
  } else if (const Object* dest = dict.get("Dest")) {
    readDestination(resolve(*dest), a);
  }
}

// The border: its style dictionary, else the older border array.
void AnnotationCodec::readBorder(const Object& dict, Annotation& a) const {
  if (const Object* bsObject = dict.get("BS")) {
    const Object bs = resolve(*bsObject);
    Border border;
    const Object* w = bs.get("W");
    // The format's default width is 1, so a style dictionary without W still means a visible
    // border.
    border.lineWidth = w ? resolve(*w).numberValue() : 1;
    // A width of 0 alone is how a note without a border says so (we write it that way).
    if (border.lineWidth == 0 && !bs.get("S") && !bs.get("D")) return;
    if (const Object* s = bs.get("S"); s && s->isName()) {
      for (int i = 0; i < 5; ++i)
        if (s->text() == kBorderStyleNames[i]) border.style = i;
    }
    if (const Object* d = bs.get("D")) {
      const Object dash = resolve(*d);
      for (const Object& v : dash.items())
        border.dashPattern.push_back(resolve(v).numberValue());
    }
    a.setBorder(border);
  } else if (const Object* arrayObject = dict.get("Border")) {
    const Object arr = resolve(*arrayObject);
    if (arr.items().size() >= 3) {
      Border border;
      // The older array is horizontal radius, vertical radius, width and an optional dash list, so
      // [0 0 2 [3 1]] is a dashed border 2 wide. The radii are not kept.
      border.lineWidth = resolve(arr.items()[2]).numberValue();
      if (arr.items().size() >= 4 && arr.items()[3].isArray()) {
        // Index 1 is "D", dashed, in kBorderStyleNames. The array has no style name, so the dash
        // list alone implies it.
        border.style = 1;
        for (const Object& v : arr.items()[3].items())
          border.dashPattern.push_back(v.numberValue());
      }
      if (border.lineWidth > 0) a.setBorder(border);
    }
  }
}

// A free-text note's font, colour and alignment, from its appearance strings.
void AnnotationCodec::readFreeTextLook(const Object& dict, Annotation& a) const {
  const Object da = resolve(dict.get("DA") ? *dict.get("DA") : Object());
  // These defaults hold for whatever the strings below do not say, so a note with neither string
  // is black 12-point Helvetica.
  std::string family = "Helvetica";
  double size = 12;
  Rgba fontColor{0, 0, 0, 1};
  if (da.isString()) {
    // Operands, then the operator: "/Helv 12 Tf 1 0 0 rg".
    std::vector<std::string> tokens;
    std::string word;
    // The added space ends the last word, which would otherwise never reach the token list.
    for (char c : da.text() + " ") {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!word.empty()) tokens.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    auto num = [&](std::size_t i) { return std::atof(tokens[i].c_str()); };
    // Each operator looks back at its operands. In "/Helv 12 Tf 1 0 0 rg", Tf is token 2 and takes
    // the font from token 0 and the size from token 1; rg is token 6 and takes tokens 3 to 5. The
    // index tests keep an operator without enough operands from reading before the list, and a
    // later operator overrides an earlier one.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] == "Tf" && i >= 2) {
        // rfind() gives npos when there is no slash, and npos + 1 wraps to 0, so the whole token
        // is then used as the name.
        family = familyOfResource(tokens[i - 2].substr(tokens[i - 2].rfind('/') + 1));
        size = num(i - 1);
      } else if (tokens[i] == "rg" && i >= 3) {
        fontColor = {num(i - 3), num(i - 2), num(i - 1), 1};
      } else if (tokens[i] == "g" && i >= 1) {
        fontColor = {num(i - 1), num(i - 1), num(i - 1), 1};
      }
    }
  }
  // The default style string names the family in full when the note was ours.
  const Object ds = resolve(dict.get("DS") ? *dict.get("DS") : Object());
  // Takes the text between the first two apostrophes, as in "font: 12pt 'Times New Roman'; ...".
  // It runs after the DA string on purpose: this name overrides the resource name, which has lost
  // its spaces.
  if (ds.isString()) {
    const std::string& s = ds.text();
    const std::size_t quote = s.find('\'');
    if (quote != std::string::npos) {
      const std::size_t end = s.find('\'', quote + 1);
      if (end != std::string::npos) family = s.substr(quote + 1, end - quote - 1);
    }
  }
  // A size of 0 in DA asks the viewer to choose one; the model needs a real size, so 12 stands in
  // for it.
  a.setFont(family, size > 0 ? size : 12);
  a.setFontColor(fontColor);
  const Object* q = dict.get("Q");
  const long long quadding = q ? resolve(*q).intValue() : 0;
  a.setAlignment(quadding == 1   ? TextAlignment::Center
                 : quadding == 2 ? TextAlignment::Right
                                 : TextAlignment::Left);
}

// Unwraps a destination in steps: a name is looked up, a dictionary gives its D entry, and the
// array left over starts with the page. The rest of the array, which says how to show the page, is
// not used. A form that does not fit leaves the link without a target.
void AnnotationCodec::readDestination(const Object& destIn, Annotation& link) const {
  Object dest = destIn;
  if (dest.isName() || dest.isString()) dest = namedDestination(dest.text());
  if (dest.isDict() && dest.get("D")) dest = resolve(*dest.get("D"));
  if (!dest.isArray() || dest.items().empty()) return;
  const Object& target = dest.items()[0];
  // A reference is translated through the page map, and one that is not a page of this file sets
  // nothing. A plain integer is already a page index and is passed on as it stands.
  if (target.isRef()) {
    auto it = pageIndexByNum_.find(target.ref().num);
    if (it != pageIndexByNum_.end()) link.setLinkTarget(it->second, {});
  } else if (target.isInt()) {
    link.setLinkTarget(static_cast<int>(target.intValue()), {});
  }
}

// Looks in the catalog's Dests dictionary first, then in the name tree under Names. A name found
// in neither gives null, which readDestination() turns into no target.
Object AnnotationCodec::namedDestination(const std::string& name) const {
  if (!file_) return Object();
  const Object* rootRef = file_->trailer().get("Root");
  const Object root = rootRef ? resolve(*rootRef) : Object();
  if (const Object* dests = root.get("Dests")) {
    const Object d = resolve(*dests);
    if (const Object* found = d.get(name)) return resolve(*found);
  }
  const Object names = resolve(root.get("Names") ? *root.get("Names") : Object());
  Object node = resolve(names.get("Dests") ? *names.get("Dests") : Object());
  // A name tree: leaves list names and values; inner nodes list kids with their limits.
  for (int depth = 0; depth < 32 && node.isDict(); ++depth) {
    if (const Object* pairs = node.get("Names")) {
      const Object list = resolve(*pairs);
      for (std::size_t i = 0; i + 1 < list.items().size(); i += 2)
        if (resolve(list.items()[i]).text() == name) return resolve(list.items()[i + 1]);
      return Object();
    }
    const Object kids = resolve(node.get("Kids") ? *node.get("Kids") : Object());
    Object next;
    for (const Object& kidRef : kids.items()) {
      // Takes the first kid whose limits enclose the name, comparing bytes; a kid without limits
      // is tried as well. With limits (a) to (f) and (g) to (m), "home" goes to the second. If no
      // kid fits, next stays null and the loop ends.
      const Object kid = resolve(kidRef);
      const Object limits = resolve(kid.get("Limits") ? *kid.get("Limits") : Object());
      if (limits.items().size() >= 2 &&
          (name < resolve(limits.items()[0]).text() || name > resolve(limits.items()[1]).text()))
        continue;
      next = kid;
      break;
    }
    node = next;
  }
  return Object();
}

// Starting from the dictionary as read is what preserves foreign keys; a note that did not come
// from a file starts from an empty one.
Object AnnotationCodec::noteDictionary(const Annotation& note, ObjectRef pageRef) const {
  const Annotation::Persistence& p = note.persistence();
  return writeNote(note, p.fromFile && p.dict.isDict() ? p.dict : Object::dict(), pageRef, true);
}

Object AnnotationCodec::standaloneDictionary(const Annotation& note) const {
  return writeNote(note, Object::dict(), ObjectRef{}, false);
}

Ref<Annotation> AnnotationCodec::readStandalone(const Object& dict) {
  // A note has a place: four numbers.
  const Object* rect = dict.isDict() ? dict.get("Rect") : nullptr;
  // Checked on the dictionary itself, before anything is built, because rectOf() would accept more
  // than four items and read() would replace a missing rectangle with an empty one.
  if (!rect || !rect->isArray() || rect->items().size() != 4 ||
      !std::all_of(rect->items().begin(), rect->items().end(),
                   [](const Object& n) { return n.isNumber(); }))
    return {};
  Ref<Annotation> note = read(Object(), dict);
  if (!note->isNote()) return {};
  // A new note: what the dictionary held besides its properties is not carried on.
  note->persistence() = Annotation::Persistence{};
  // read() leaves its result marked as unchanged, which would be wrong for a note that no file
  // holds yet.
  note->setChanged(true);
  return note;
}

// Since d may be a copy of the file's dictionary, a property the note no longer has must be
// erased, not merely left unset, or the old value would survive. The order of the keys does not
// matter, but the appearance is dropped according to the note's state, not by comparing values.
Object AnnotationCodec::writeNote(const Annotation& note, Object d, ObjectRef pageRef,
                                  bool withPopup) const {
  const Annotation::Persistence& p = note.persistence();
  const Rect b = note.bounds();
  d.set("Type", Object::name("Annot"));
  d.set("Subtype", Object::name(note.type()));
  // The array holds corners, not a size: origin (50, 650) with a width and height of 50 is written
  // as [50 650 100 700].
  d.set("Rect", numbers({b.minX(), b.minY(), b.maxX(), b.maxY()}));
  if (pageRef.isSet()) d.set("P", Object::reference(pageRef));
  if (note.contents().empty())
    d.erase("Contents");
  else
    d.set("Contents", Object::string(encodeText(note.contents())));
  if (note.userName().empty())
    d.erase("T");
  else
    d.set("T", Object::string(encodeText(note.userName())));
  if (note.modificationDate()) d.set("M", Object::string(encodeDate(*note.modificationDate())));
  const Object* flagsObject = d.get("F");
  long long flags = flagsObject ? flagsObject->intValue() : 0;
  // Only the bits the model controls are cleared; others survive. A value of 134 (128 + 4 + 2) on
  // a note now shown and printed becomes 132.
  flags &= ~(2LL | 4LL | 32LL);
  if (!note.shouldDisplay()) flags |= 2;
  if (note.shouldPrint()) flags |= 4;
  d.set("F", Object::integer(flags));

  const std::optional<Rgba> color = note.color();
  if (color && !color->isClear()) {
    d.set("C", colorArray(*color));
  } else {
    // An empty array is the format's way to say no colour, and colorOf() reads it back as such.
    d.set("C", Object::array());
  }
  // CA is written only when it says something, because colorOf() takes a missing one as opaque.
  // Erasing it matters when the file's copy held an older opacity.
  if (note.kind() != Annotation::Kind::FreeText && color && color->alpha < 1 && !color->isClear())
    d.set("CA", Object::number(color->alpha));
  else
    d.erase("CA");
  const bool hasInterior = note.kind() == Annotation::Kind::Square ||
                           note.kind() == Annotation::Kind::Circle ||
                           note.kind() == Annotation::Kind::Line;
  if (hasInterior && note.interiorColor() && !note.interiorColor()->isClear())
    d.set("IC", colorArray(*note.interiorColor()));
  else
    d.erase("IC");

  // The older array would contradict the style dictionary written below, so it goes in every case.
  d.erase("Border");
  if (const std::optional<Border>& border = note.border()) {
    Dict bs;
    bs.emplace_back("Type", Object::name("Border"));
    bs.emplace_back("W", Object::number(border->lineWidth));
    // The clamp keeps a style outside 0 to 4 from indexing past the name table; the icon and line
    // ending lookups below do the same.
    bs.emplace_back("S", Object::name(kBorderStyleNames[std::clamp(border->style, 0, 4)]));
    if (!border->dashPattern.empty()) {
      Items dash;
      for (double v : border->dashPattern)
        dash.push_back(Object::number(v));
      bs.emplace_back("D", Object::array(std::move(dash)));
    }
    d.set("BS", Object::dict(std::move(bs)));
  } else if (note.kind() != Annotation::Kind::Text && note.kind() != Annotation::Kind::Markup) {
    // No border: other readers must not draw their default one.
    d.set("BS", Object::dict({{"W", Object::integer(0)}}));
  } else {
    d.erase("BS");
  }

  // Adds back the corner that read() subtracted, so moving the bounds moves the whole drawing with
  // them.
  const Point o = b.origin;
  switch (note.kind()) {
    case Annotation::Kind::Text:
      d.set("Name", Object::name(kIconNames[std::clamp(note.iconType(), 0, 6)]));
      break;
    case Annotation::Kind::Line: {
      d.set("L", numbers({note.startPoint().x + o.x, note.startPoint().y + o.y,
                          note.endPoint().x + o.x, note.endPoint().y + o.y}));
      const int s = std::clamp(static_cast<int>(note.startLineStyle()), 0, 5);
      const int e = std::clamp(static_cast<int>(note.endLineStyle()), 0, 5);
      d.set("LE",
            Object::array({Object::name(kLineStyleNames[s]), Object::name(kLineStyleNames[e])}));
      break;
    }
    case Annotation::Kind::Markup: {
      Items q;
      for (const Point& pt : note.quadrilateralPoints()) {
        q.push_back(Object::number(pt.x + o.x));
        q.push_back(Object::number(pt.y + o.y));
      }
      d.set("QuadPoints", Object::array(std::move(q)));
      break;
    }
    case Annotation::Kind::Ink: {
      Items list;
      for (const auto& path : note.paths()) {
        Items stroke;
        for (const Point& pt : path) {
          stroke.push_back(Object::number(pt.x + o.x));
          stroke.push_back(Object::number(pt.y + o.y));
        }
        list.push_back(Object::array(std::move(stroke)));
      }
      d.set("InkList", Object::array(std::move(list)));
      break;
    }
    case Annotation::Kind::FreeText: {
      const Rgba c = note.fontColor();
      // The look is written twice. DA uses a font resource name and is what readers must
      // understand; DS carries the family in full, quoted, for readFreeTextLook() to find.
      const std::string da = "/" + fontResourceName(note.fontName()) + " " +
                             formatNumber(note.fontSize()) + " Tf " + formatNumber(c.red) + " " +
                             formatNumber(c.green) + " " + formatNumber(c.blue) + " rg";
      d.set("DA", Object::string(da));
      const int q = note.alignment() == TextAlignment::Center  ? 1
                    : note.alignment() == TextAlignment::Right ? 2
                                                               : 0;
      d.set("Q", Object::integer(q));
      char colour[16];
      // Each component is clamped and then rounded to a byte, so it takes exactly two hex digits:
      // 1, 0.5, 0 gives #ff8000. The seven characters and the terminator fit in the buffer.
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x",
                    static_cast<int>(std::lround(std::clamp(c.red, 0.0, 1.0) * 255)),
                    static_cast<int>(std::lround(std::clamp(c.green, 0.0, 1.0) * 255)),
                    static_cast<int>(std::lround(std::clamp(c.blue, 0.0, 1.0) * 255)));
      const char* align = q == 1 ? "center" : q == 2 ? "right" : "left";
      d.set("DS",
            Object::string("font: " + formatNumber(note.fontSize()) + "pt '" + note.fontName() +
                           "'; color: " + colour + "; text-align: " + align));
      break;
    }
    default:
      break;
  }
  // A pop-up can only be named by its object number, so it must have one before its note is
  // written. Until then the entry in d stays as it was.
  if (withPopup && note.popup() && note.popup()->persistence().ref.isSet())
    d.set("Popup", Object::reference(note.popup()->persistence().ref));
  // The stored appearance is a finished drawing of the old state, and viewers prefer it to the
  // properties, so an edited note would still look as before. AS only selects among the states of
  // AP and goes with it.
  if (p.dropAppearance || note.isChanged()) {
    d.erase("AP");
    d.erase("AS");
  }
  return d;
}

}  // namespace pf::pdf::cos
