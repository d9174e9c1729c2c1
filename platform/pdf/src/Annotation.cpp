/*
 * Keeps an annotation's properties, reports their changes, and turns notes into serialized
 * dictionaries and back. Property setters ignore an equal value; otherwise they store it, mark the
 * annotation changed and call didChange with the property's key. The kind and the link target are
 * stored without either step. Serialized data is checked for size, form and number range before
 * the codec builds a note from it.
 */
#include "pf/pdf/Annotation.h"

#include <cmath>

#include "pf/Value.h"
#include "pf/pdf/Page.h"
#include "platform/pdf/src/AnnotationCodec.h"
#include "platform/pdf/src/AnnotationPersistence.h"
#include "platform/pdf/src/CosParser.h"

namespace pf::pdf {

namespace {

// A note's data are small: a larger buffer is not one.
constexpr std::size_t kMaxNoteDataSize = 4u << 20;
// Far beyond any page (the format's own limit is 14,400 units).
constexpr double kMaxNoteNumber = 1e7;

// Whether every number of the object is one a note could hold; streams have no place in a
// note's own data.
bool holdsNoteNumbers(const cos::Object& o, int depth) {
  // The outermost object is at depth 0, so nesting down to depth 8 is accepted and anything deeper
  // refuses the whole note.
  if (depth > 8) return false;
  switch (o.type()) {
    case cos::Object::Type::Integer:
    case cos::Object::Type::Real:
      // The limit itself passes; infinities and NaN do not, in either sign.
      return std::isfinite(o.numberValue()) && std::fabs(o.numberValue()) <= kMaxNoteNumber;
    case cos::Object::Type::Array:
      for (const cos::Object& item : o.items())
        if (!holdsNoteNumbers(item, depth + 1)) return false;
      return true;
    case cos::Object::Type::Dictionary:
      // One unfit value at any level makes the whole dictionary unfit.
      for (const auto& entry : o.entries())
        if (!holdsNoteNumbers(entry.second, depth + 1)) return false;
      return true;
    case cos::Object::Type::Stream:
      return false;
    default:
      return true;
  }
}

}  // namespace

// The print flag is set in the body because isNote reads kind_, which must be in place first.
// Links, popups and widgets do not get it here.
Annotation::Annotation(Kind kind, Rect bounds)
    : kind_(kind), bounds_(bounds), persistence_(std::make_unique<Persistence>()) {
  // A new note prints, as notes made by a reader do.
  shouldPrint_ = isNote();
}

// Defined here because the unique_ptr needs the full type of Persistence to destroy it.
Annotation::~Annotation() = default;

// The subtype matters for Kind::Other, where type() returns it as the name; the known kinds have
// fixed names.
void Annotation::setKind(Kind kind, std::string subtype) {
  kind_ = kind;
  subtype_ = std::move(subtype);
}

std::string Annotation::type() const {
  switch (kind_) {
    case Kind::Text:
      return "Text";
    case Kind::FreeText:
      return "FreeText";
    case Kind::Square:
      return "Square";
    case Kind::Circle:
      return "Circle";
    case Kind::Line:
      return "Line";
    case Kind::Markup:
      // A markup that is neither highlight nor underline is reported as struck out.
      return markupType_ == MarkupType::Highlight   ? "Highlight"
             : markupType_ == MarkupType::Underline ? "Underline"
                                                    : "StrikeOut";
    case Kind::Ink:
      return "Ink";
    case Kind::Popup:
      return "Popup";
    case Kind::Link:
      return "Link";
    case Kind::Widget:
      return "Widget";
    case Kind::Other:
      return subtype_;
  }
  // Reached only if kind_ holds a value outside the cases above.
  return subtype_;
}

// Decides which kinds print by default and which dictionaryData will serialize, so a new kind of
// note must be added here for both.
bool Annotation::isNote() const {
  switch (kind_) {
    case Kind::Text:
    case Kind::FreeText:
    case Kind::Square:
    case Kind::Circle:
    case Kind::Line:
    case Kind::Markup:
    case Kind::Ink:
      return true;
    default:
      return false;
  }
}

// The mark is set before the call, so code run by didChange already sees the annotation as
// changed.
void Annotation::touched(const char* key) {
  changed_ = true;
  didChange(key);
}

// Forms a setter's whole body: it returns from the setter on an equal value and expects the
// parameter to be called value. It is several statements, so it cannot stand under an if without
// braces.
#define PF_PDF_SETTER(member, key) \
  if (member == value) return;     \
  member = value;                  \
  touched(key);

void Annotation::setBounds(Rect value) {
  PF_PDF_SETTER(bounds_, "bounds")
}
void Annotation::setContents(const String& value) {
  PF_PDF_SETTER(contents_, "contents")
}
void Annotation::setColor(std::optional<Rgba> value) {
  PF_PDF_SETTER(color_, "color")
}
void Annotation::setInteriorColor(std::optional<Rgba> value) {
  PF_PDF_SETTER(interiorColor_, "interiorColor")
}
void Annotation::setBorder(std::optional<Border> value) {
  PF_PDF_SETTER(border_, "border")
}
void Annotation::setModificationDate(std::optional<Date> value) {
  PF_PDF_SETTER(modificationDate_, "modificationDate")
}
void Annotation::setUserName(const String& value) {
  PF_PDF_SETTER(userName_, "userName")
}
void Annotation::setShouldDisplay(bool value) {
  PF_PDF_SETTER(shouldDisplay_, "shouldDisplay")
}
void Annotation::setShouldPrint(bool value) {
  PF_PDF_SETTER(shouldPrint_, "shouldPrint")
}
void Annotation::setStartPoint(Point value) {
  PF_PDF_SETTER(startPoint_, "startPoint")
}
void Annotation::setEndPoint(Point value) {
  PF_PDF_SETTER(endPoint_, "endPoint")
}
void Annotation::setStartLineStyle(LineStyle value) {
  PF_PDF_SETTER(startLineStyle_, "startLineStyle")
}
void Annotation::setEndLineStyle(LineStyle value) {
  PF_PDF_SETTER(endLineStyle_, "endLineStyle")
}
void Annotation::setMarkupType(MarkupType value) {
  PF_PDF_SETTER(markupType_, "markupType")
}
void Annotation::setQuadrilateralPoints(std::vector<Point> value) {
  PF_PDF_SETTER(quadPoints_, "quadrilateralPoints")
}
void Annotation::setPaths(std::vector<std::vector<Point>> value) {
  PF_PDF_SETTER(paths_, "paths")
}
void Annotation::setFontColor(Rgba value) {
  PF_PDF_SETTER(fontColor_, "fontColor")
}
void Annotation::setAlignment(TextAlignment value) {
  PF_PDF_SETTER(alignment_, "alignment")
}
void Annotation::setIconType(int value) {
  PF_PDF_SETTER(iconType_, "iconType")
}
void Annotation::setOpen(bool value) {
  PF_PDF_SETTER(open_, "open")
}

#undef PF_PDF_SETTER

// There is no comparison here: each added path counts as a change, even an empty one, and is
// reported under the same key as setPaths.
void Annotation::addPath(std::vector<Point> path) {
  paths_.push_back(std::move(path));
  touched("paths");
}

// Name and size share one key, so changing both gives a single notification.
void Annotation::setFont(const std::string& name, double size) {
  if (name == fontName_ && size == fontSize_) return;
  fontName_ = name;
  fontSize_ = size;
  touched("font");
}

void Annotation::setPopup(const Ref<Annotation>& popup) {
  if (popup_ == popup) return;
  popup_ = popup;
  touched("popup");
}

void Annotation::setLinkTarget(std::optional<int> page, std::string uri) {
  linkPage_ = page;
  linkURI_ = std::move(uri);
}

// Only records the request in the persistence state and marks the annotation changed; didChange is
// not called.
void Annotation::removeAllAppearanceStreams() {
  persistence_->dropAppearance = true;
  changed_ = true;
}

// Anything but a note gives an empty string, which noteWithDictionaryData in turn answers with a
// null reference.
std::string Annotation::dictionaryData() const {
  if (!isNote()) return {};
  return cos::serialize(cos::AnnotationCodec().standaloneDictionary(*this));
}

Ref<Annotation> Annotation::noteWithDictionaryData(std::string_view data) {
  // Tested before parsing, so oversized input costs nothing; exactly 4 MiB (4 << 20 bytes) is
  // still accepted.
  if (data.empty() || data.size() > kMaxNoteDataSize) return {};
  cos::Parser parser(data, 0);
  const cos::Object dict = parser.parseObject();
  // The data must be one undamaged dictionary with nothing after it, and atEnd can tell that only
  // once the object has been parsed. Any failed test gives a null reference, never a partly filled
  // note.
  if (!dict.isDict() || parser.sawDamage() || !parser.atEnd() || !holdsNoteNumbers(dict, 0))
    return {};
  return cos::AnnotationCodec().readStandalone(dict);
}

// Strings are returned as UTF-8 for display. An unknown key and a missing modification date both
// give the empty Value, so a caller cannot tell them apart.
Value Annotation::valueForKey(const std::string& key) const {
  if (key == "contents") return Value(contents_.displayUtf8());
  if (key == "userName") return Value(userName_.displayUtf8());
  if (key == "type") return Value(type());
  if (key == "modificationDate" && modificationDate_) return Value(*modificationDate_);
  return {};
}

}  // namespace pf::pdf
