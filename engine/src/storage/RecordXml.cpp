/*
 * Writes records as XML text, reads them back with expat, and works out what such a round trip
 * would leave of a record without making the text. One set of FieldTag tables drives all three:
 * append walks them in order, the reader looks element names up in a map built from them, and
 * carry looks field ids up in its inverse. Reading is event driven: parse hands expat a Reader,
 * and onStart, onText and onEnd share it as their only state until a finished record reaches read
 * or the caller's function. A change to what is written therefore has to be matched in the
 * callbacks and in the carried helpers.
 */
#include "engine/src/storage/RecordXml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/src/storage/ExpatText.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/XmlEscaping.h"

namespace OZ::Store {

namespace {

// Ties a field to its element. With a null `child` the text stands directly in the element;
// otherwise the value is a list of lines split at '\r', each in a child element of its own. The
// maps and the Reader keep pointers to these entries, so the tables must live as long as the
// program.
struct FieldTag {
  FieldId id;
  const char* name;
  const char* child;  // multi-value fields: the element of one value
};

// Field elements in the order they are written, grouped by container.
constexpr FieldTag kContributors[] = {{Fields::kAuthor, "authors", "author"},
                                      {Fields::kSecondaryAuthor, "secondary-authors", "author"},
                                      {Fields::kTertiaryAuthor, "tertiary-authors", "author"},
                                      {Fields::kSubsidiaryAuthor, "subsidiary-authors", "author"},
                                      {Fields::kTranslatedAuthor, "translated-authors", "author"}};
constexpr FieldTag kTitles[] = {{Fields::kTitle, "title", nullptr},
                                {Fields::kSecondaryTitle, "secondary-title", nullptr},
                                {Fields::kTertiaryTitle, "tertiary-title", nullptr},
                                {Fields::kAlternateTitle, "alt-title", nullptr},
                                {Fields::kShortTitle, "short-title", nullptr},
                                {Fields::kTranslatedTitle, "translated-title", nullptr}};
constexpr FieldTag kMiddle[] = {
    {Fields::kPages, "pages", nullptr},        {Fields::kVolume, "volume", nullptr},
    {Fields::kNumber, "number", nullptr},      {Fields::kNumberOfVolumes, "num-vols", nullptr},
    {Fields::kSection, "section", nullptr},    {Fields::kEdition, "edition", nullptr},
    {Fields::kKeywords, "keywords", "keyword"}};
// The year stands directly in "dates", while the date below goes one level deeper in "pub-dates";
// append nests the two groups by hand.
constexpr FieldTag kDates[] = {{Fields::kYear, "year", nullptr}};
constexpr FieldTag kPubDates[] = {{Fields::kDate, "date", nullptr}};
constexpr FieldTag kTail[] = {
    {Fields::kPlacePublished, "pub-location", nullptr},
    {Fields::kPublisher, "publisher", nullptr},
    {Fields::kOriginalPublication, "orig-pub", nullptr},
    {Fields::kIsbn, "isbn", nullptr},
    {Fields::kAccessionNumber, "accession-num", nullptr},
    {Fields::kCallNumber, "call-num", nullptr},
    {Fields::kAbstract, "abstract", nullptr},
    {Fields::kNotes, "notes", nullptr},
    {Fields::kResearchNotes, "research-notes", nullptr},
    {Fields::kTypeOfWork, "work-type", nullptr},
    {Fields::kReviewedItem, "reviewed-item", nullptr},
    {Fields::kReprintEdition, "reprint-edition", nullptr},
    {Fields::kLabel, "label", nullptr},
    {Fields::kCustom1, "custom1", nullptr},
    {Fields::kCustom2, "custom2", nullptr},
    {Fields::kCustom3, "custom3", nullptr},
    {Fields::kCustom4, "custom4", nullptr},
    {Fields::kCustom5, "custom5", nullptr},
    {Fields::kCustom6, "custom6", nullptr},
    {Fields::kCustom7, "custom7", nullptr},
    {Fields::kCaption, "caption", nullptr},
    {Fields::kAuthorAddress, "auth-address", nullptr},
    {Fields::kDoi, "electronic-resource-num", nullptr},
    {Fields::kNameOfDatabase, "remote-database-name", nullptr},
    {Fields::kDatabaseProvider, "remote-database-provider", nullptr},
    {Fields::kLanguage, "language", nullptr},
    {Fields::kAccessDate, "access-date", nullptr},
    {Fields::kCustom8, "modified-date", nullptr}};  // the format's name for it
// Both lists use "url" for one value, so only the outer element tells a link from an attachment.
constexpr FieldTag kUrls[] = {{Fields::kUrl, "related-urls", "url"},
                              {Fields::kFileAttachments, "pdf-urls", "url"}};

// Elements the reader looks through, treating what they hold as if it stood directly in the
// record. "periodical" and "alt-periodical" are only accepted when reading; append writes neither.
constexpr const char* kContainers[] = {"contributors", "titles",    "periodical", "alt-periodical",
                                       "dates",        "pub-dates", "urls"};

// Apostrophes stay as they are: every attribute value is quoted with '"'.
void escapeInto(std::string& out, std::string_view text) {
  pf::appendXmlEscaped(out, text, pf::XmlApostrophe::kLiteral);
}

// Writes text run by run: a plain run as bare escaped text, any other inside a "style" element.
// Run lengths count characters of the wide text, so each piece is cut before its conversion to
// UTF-8. No run may begin past the end of the text, where substr throws, and text after the last
// run is not written.
void writeStyled(std::string& out, std::wstring_view text, const std::vector<StyleRun>& runs) {
  std::size_t pos = 0;
  for (const auto& run : runs) {
    const std::wstring_view piece = text.substr(pos, run.length);
    pos += run.length;
    const std::string utf8 = TextCodec::toUtf8(piece);
    if (run.isPlain()) {
      escapeInto(out, utf8);
      continue;
    }
    out += "<style";
    // These pairs must agree with faceBits, which reads the words back, and with the mask in
    // carriedLook. A style bit without a word here is not written.
    static constexpr std::pair<std::uint16_t, const char*> kFaces[] = {
        {0x01, "bold"},
        {0x02, "italic"},
        {0x04, "underline"},
        {0x08, "smallcaps"},
        {0x20, "superscript"},
        {0x40, "subscript"},
        // A title's case marks (StyleRun::kTitleCased, kCaseProtected), kept with the record.
        {StyleRun::kTitleCased, "title-cased"},
        {StyleRun::kCaseProtected, "case-protected"}};
    std::string face;
    // Words are joined by one space, the separator faceBits splits at: style 0x03 gives "bold
    // italic".
    for (const auto& [bit, word] : kFaces)
      if (run.style & bit) face += (face.empty() ? "" : " ") + std::string(word);
    if (!face.empty()) out += " face=\"" + face + "\"";
    if (!run.font.empty()) {
      out += " font=\"";
      escapeInto(out, TextCodec::toUtf8(run.font));
      out += "\"";
    }
    // A charset or size of zero is left out. The reader then keeps the value already in force,
    // which is the default at the top of a field.
    if (run.charset) out += " charset=\"" + std::to_string(run.charset) + "\"";
    if (run.size) out += " size=\"" + std::to_string(run.size) + "\"";
    out += ">";
    escapeInto(out, utf8);
    out += "</style>";
  }
}

// Each non-empty line of a multi-value field, with the parts of its runs that cover it.
template <class Line>
void eachStyledLine(const StyledText& value, const Line& line) {
  const std::wstring& text = value.text();
  std::size_t start = 0;
  // The bound includes the text's size so that the last line, which has no '\r' after it, is still
  // handled; `start` then moves past the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\r', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) {
      std::vector<StyleRun> runs;
      std::size_t pos = 0;
      for (const auto& run : value.runs()) {
        // Cuts the run, which covers pos up to pos + length, down to the part inside this line.
        // With "ab\rcd" in one run of 5, the lines span 0 to 2 and 3 to 5, so each gets a part of
        // length 2 and the '\r' belongs to neither.
        const std::size_t a = std::max(pos, start);
        const std::size_t b = std::min<std::size_t>(pos + run.length, end);
        if (a < b) {
          StyleRun part = run;
          part.length = static_cast<std::uint32_t>(b - a);
          runs.push_back(std::move(part));
        }
        pos += run.length;
      }
      line(std::wstring_view(text).substr(start, end - start), runs);
    }
    start = end + 1;
  }
}

// A multi-value field: one child element per line, each with its own runs.
void writeLines(std::string& out, const StyledText& value, const char* child) {
  eachStyledLine(value, [&](std::wstring_view line, const std::vector<StyleRun>& runs) {
    out += std::string("<") + child + ">";
    writeStyled(out, line, runs);
    out += std::string("</") + child + ">";
  });
}

// An absent and an empty field both write nothing, which is what lets writeGroup notice that a
// whole group is empty.
void writeField(std::string& out, const RecordData& record, const FieldTag& tag) {
  const StyledText* value = record.field(tag.id);
  if (!value || value->empty()) return;
  out += std::string("<") + tag.name + ">";
  if (tag.child)
    writeLines(out, *value, tag.child);
  else
    writeStyled(out, value->text(), value->runs());
  out += std::string("</") + tag.name + ">";
}

template <std::size_t N>
void writeGroup(std::string& out, const RecordData& record, const FieldTag (&tags)[N],
                const char* container) {
  // The fields are gathered apart first, so that a container is written only when at least one of
  // them has something in it.
  std::string inner;
  for (const auto& tag : tags)
    writeField(inner, record, tag);
  if (inner.empty()) return;
  if (container) out += std::string("<") + container + ">";
  out += inner;
  if (container) out += std::string("</") + container + ">";
}

// ---- reading

const std::map<std::string, const FieldTag*>& fieldsByName() {
  // Built once, on first use, and shared by every later parse. It points into the tables rather
  // than copying them.
  static const std::map<std::string, const FieldTag*> map = [] {
    std::map<std::string, const FieldTag*> m;
    auto add = [&](const auto& tags) {
      for (const auto& tag : tags)
        m.emplace(tag.name, &tag);
    };
    add(kContributors);
    add(kTitles);
    add(kMiddle);
    add(kDates);
    add(kPubDates);
    add(kTail);
    add(kUrls);
    // The null entry makes onStart skip the element; tagOf has to step over it.
    m.emplace("rec-number", nullptr);  // read, never stored: the library numbers its records
    return m;
  }();
  return map;
}

bool isContainer(const std::string& name) {
  for (const char* c : kContainers)
    if (name == c) return true;
  return false;
}

// Turns the words of a "face" attribute into style bits, the reverse of kFaces: "bold italic"
// gives 0x01 | 0x02 = 0x03. Unknown words and the empty pieces between double spaces add nothing,
// so a face of unknown words alone yields 0.
std::uint16_t faceBits(const std::string& words) {
  std::uint16_t bits = 0;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string w = words.substr(start, end - start);
    if (w == "bold")
      bits |= 0x01;
    else if (w == "italic")
      bits |= 0x02;
    else if (w == "underline")
      bits |= 0x04;
    else if (w == "smallcaps")
      bits |= 0x08;
    else if (w == "superscript")
      bits |= 0x20;
    else if (w == "subscript")
      bits |= 0x40;
    else if (w == "title-cased")
      bits |= StyleRun::kTitleCased;
    else if (w == "case-protected")
      bits |= StyleRun::kCaseProtected;
    start = end + 1;
  }
  return bits;
}

// What the three expat callbacks share. At one moment the reader is outside a record, inside a
// skipped element, inside a field, inside a special element, or between fields of a record, and
// the callbacks test for these in a fixed order. `record` and `each` belong to the caller and must
// outlive the parse.
struct Reader {
  RecordData* record = nullptr;
  XML_Parser parser = nullptr;
  int depth = 0;  // element depth; the record is at 1
  bool inRecord = false;
  bool done = false;
  // The field being read.
  const FieldTag* field = nullptr;
  // Depth of the field's own element, by which onEnd tells its end tag from those of elements
  // inside it.
  int fieldDepth = 0;
  StyledText value;  // the whole field
  StyledText line;   // the current value of a multi-value field
  bool inLine = false;
  // The bottom entry is the field's default look and is never popped, so back() and front() stay
  // valid even without a "style" element.
  std::vector<StyleRun> styles{StyleRun{}};  // the style in force, innermost last
  // "ref-type" and "key".
  std::string special;  // "ref-type", "key" or empty
  std::string specialText;
  std::string keyApp, keyDb, keyStamp;
  int skipDepth = 0;  // >0 while inside an element that is passed over
  // Reading every record: called at the end of each, which is then begun afresh.
  const std::function<Status(RecordData&)>* each = nullptr;
  Status failure;
};

// Expat passes names and values in turn, closed by a null. A missing attribute comes back as an
// empty string, so callers cannot tell it from one that is present but empty.
std::string attr(const XML_Char** atts, const char* name) {
  for (int i = 0; atts[i]; i += 2)
    if (fromXml(atts[i]) == name) return fromXml(atts[i + 1]);
  return {};
}

void XMLCALL onStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
  auto& r = *static_cast<Reader*>(data);
  // Counted before any early return, because onEnd takes one off for every end tag, including
  // those it ignores.
  ++r.depth;
  if (r.done) return;
  const std::string name = fromXml(rawName);
  // Elements nested in a skipped one are only counted, so that skipping ends at the end tag of the
  // element that began it and not at an inner one.
  if (r.skipDepth) {
    ++r.skipDepth;
    return;
  }
  // The record is found by name at whatever depth it lies, so the "xml" and "records" elements
  // that wrap() puts around it need no handling.
  if (!r.inRecord) {
    if (name == "record") {
      r.inRecord = true;
      r.fieldDepth = r.depth;
    }
    return;
  }
  if (r.field) {
    if (name == "style") {
      // A nested style starts from the one around it and changes only what its attributes name. A
      // face replaces all the bits instead of adding to them: "italic" inside "bold" gives italic
      // alone.
      StyleRun look = r.styles.back();
      const std::string face = attr(atts, "face");
      if (!face.empty()) look.style = faceBits(face);
      const std::string font = attr(atts, "font");
      // "default" names no font of its own, so the font in force stays. carriedLook follows this
      // rule by clearing a font of that name.
      if (!font.empty() && font != "default") look.font = TextCodec::toWide(font);
      const std::string charset = attr(atts, "charset");
      if (!charset.empty()) look.charset = static_cast<std::uint8_t>(std::atoi(charset.c_str()));
      const std::string size = attr(atts, "size");
      // A relative size such as "100%" is passed over and the inherited size kept.
      if (!size.empty() && size.back() != '%')
        look.size = static_cast<std::uint16_t>(std::atoi(size.c_str()));
      r.styles.push_back(look);
      return;
    }
    if (r.field->child && name == r.field->child && !r.inLine) {
      r.inLine = true;
      r.line.clear();
      return;
    }
    // Any other element inside a field is dropped together with its text, while the text around it
    // is still collected.
    r.skipDepth = 1;
    return;
  }
  if (!r.special.empty()) {
    // `special` moves from "foreign-keys" to "key" and back, so a "key" element counts only inside
    // its list, and the list may hold several.
    if (r.special == "foreign-keys" && name == "key") {
      r.special = "key";
      r.specialText.clear();
      r.keyApp = attr(atts, "app");
      r.keyDb = attr(atts, "db-id");
      r.keyStamp = attr(atts, "timestamp");
      return;
    }
    r.skipDepth = 1;
    return;
  }
  // Nothing is recorded for a container, so a field is accepted in whichever container it turns
  // up, or in none.
  if (isContainer(name)) return;
  if (name == "ref-type") {
    r.special = "ref-type";
    r.specialText.clear();
    return;
  }
  if (name == "foreign-keys") {
    r.special = "foreign-keys";
    return;
  }
  const auto& map = fieldsByName();
  auto it = map.find(name);
  if (it == map.end() || !it->second) {
    r.skipDepth = 1;
    return;
  }
  r.field = it->second;
  r.fieldDepth = r.depth;
  r.value.clear();
  // Each field begins with a fresh stack; a style left over from the field before must not colour
  // this one.
  r.styles.assign(1, StyleRun{});
}

// Expat may deliver one stretch of text in several calls, so each piece is appended and nothing is
// judged complete before the end tag.
void XMLCALL onText(void* data, const XML_Char* s, int len) {
  auto& r = *static_cast<Reader*>(data);
  if (r.done || r.skipDepth || len <= 0) return;
  if (!r.special.empty()) {
    if (r.special == "ref-type" || r.special == "key")
      r.specialText += fromXml(s, static_cast<std::size_t>(len));
    return;
  }
  if (!r.field) return;
  if (r.field->child && !r.inLine) return;  // white space between the values
  const std::wstring piece = TextCodec::toWide(fromXml(s, static_cast<std::size_t>(len)));
  (r.inLine ? r.line : r.value).append(piece, r.styles.back());
}

void XMLCALL onEnd(void* data, const XML_Char* rawName) {
  auto& r = *static_cast<Reader*>(data);
  // The depth of the element now closing, taken before the count drops, so that it compares with
  // the `fieldDepth` set when the element opened.
  const int depth = r.depth--;
  if (r.done) return;
  if (r.skipDepth) {
    --r.skipDepth;
    return;
  }
  if (!r.inRecord) return;
  const std::string name = fromXml(rawName);
  if (r.field) {
    if (name == "style" && r.styles.size() > 1) {
      r.styles.pop_back();
      return;
    }
    if (r.inLine && r.field->child && name == r.field->child) {
      r.inLine = false;
      // Values are joined by '\r' in the field's default look, the form writeLines splits again:
      // the authors "A" and "B" become "A\rB". The line's runs are then added one at a time so
      // that each keeps its own style.
      if (!r.value.empty()) r.value.append(L"\r", r.styles.front());
      for (std::size_t pos = 0; const auto& run : r.line.runs()) {
        r.value.append(std::wstring_view(r.line.text()).substr(pos, run.length), run);
        pos += run.length;
      }
      return;
    }
    // Only the field's own end tag stores the value; until then the record does not have it.
    if (depth == r.fieldDepth) {
      r.record->setField(r.field->id, r.value);
      r.field = nullptr;
      r.value.clear();
    }
    return;
  }
  if (r.special == "ref-type" && name == "ref-type") {
    // Text that does not start with a number gives type 0.
    r.record->refType = std::atoi(r.specialText.c_str());
    r.special.clear();
    return;
  }
  if (r.special == "key" && name == "key") {
    // Keys of another application are read through and dropped. With several "OZ" keys the last
    // one stands.
    if (r.keyApp == "OZ") {
      r.record->foreignKey.key = r.specialText;
      r.record->foreignKey.dbId = r.keyDb;
      r.record->foreignKey.stamp = r.keyStamp;
    }
    r.special = "foreign-keys";
    return;
  }
  if (r.special == "foreign-keys" && name == "foreign-keys") {
    r.special.clear();
    return;
  }
  if (name != "record") return;
  // For a single record, `done` makes the callbacks ignore whatever follows, while `inRecord`
  // stays true: read() takes that as the sign that a record was found.
  if (!r.each) {
    r.done = true;
    return;
  }
  // The function gets the record itself and may change it or move from it, since a new one is put
  // in its place right after. Clearing `inRecord` lets the next "record" element start.
  r.failure = (*r.each)(*r.record);
  *r.record = RecordData();
  r.inRecord = false;
  if (!r.failure) {
    // Set before the stop because expat may still make a few callbacks afterwards, and because
    // parse() must not report the deliberate stop as a syntax error.
    r.done = true;
    XML_StopParser(r.parser, XML_FALSE);
  }
}

}  // namespace

namespace {

// Finds the element of a field id, or null when the format has none. It is derived from
// fieldsByName, so a table added there is known here as well.
const FieldTag* tagOf(FieldId id) {
  static const std::map<FieldId, const FieldTag*> byId = [] {
    std::map<FieldId, const FieldTag*> m;
    for (const auto& [name, tag] : fieldsByName())
      if (tag) m.emplace(tag->id, tag);
    return m;
  }();
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

// Plain text of characters XML carries, in one run, without empty lines when it is
// a multi-value field: what the format gives back unchanged.
bool carriedAsIs(const StyledText& value, bool lines) {
  const std::wstring& text = value.text();
  const auto& runs = value.runs();
  // Several runs fail this test even when all are plain; they take the slower path, which rebuilds
  // the value.
  if (text.empty() || runs.size() != 1 || !runs[0].isPlain() || runs[0].length != text.size())
    return false;
  // Empty lines write no element and so disappear: "a\r\rb" would come back as "a\rb".
  if (lines &&
      (text.front() == L'\r' || text.back() == L'\r' || text.find(L"\r\r") != std::wstring::npos))
    return false;
  for (wchar_t c : text) {
    const auto code = static_cast<char32_t>(c);
    // Codes from 0x20 to 0xD7FF are all legal in XML 1.0, so isXmlChar is asked only about those
    // outside that range.
    if (code < 0x20 ? !pf::isXmlChar(code) : (code >= 0xD800 && !pf::isXmlChar(code))) return false;
  }
  return true;
}

// A piece of text as escaping and reading it back give it: what XML cannot carry
// is a space, and what UTF-8 cannot, the replacement character.
std::wstring carriedText(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    const auto code = static_cast<char32_t>(c);
    // Surrogates are tested first, because they are no XML characters either and would otherwise
    // become spaces. Each character is replaced by exactly one, so run lengths still fit the text.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      c = L'\uFFFD';
    else if (!pf::isXmlChar(code))
      c = L' ';
  }
  return out;
}

// A run's look as its "style" element gives it back.
StyleRun carriedLook(const StyleRun& run) {
  StyleRun look;
  if (run.isPlain()) return look;
  // 0x6F is the sum of the face bits that have a word in kFaces (0x01, 0x02, 0x04, 0x08, 0x20,
  // 0x40). A bit outside the mask, such as 0x10, is lost in the text and so is dropped here too.
  look.style = run.style & (0x6F | StyleRun::kCaseMarks);
  if (!run.font.empty()) {
    look.font = carriedText(run.font);
    if (look.font == L"default") look.font.clear();
  }
  look.charset = run.charset;
  look.size = run.size;
  return look;
}

void appendCarried(StyledText& into, std::wstring_view text, const std::vector<StyleRun>& runs) {
  std::size_t pos = 0;
  for (const auto& run : runs) {
    // The offset is held to the text's size because substr throws beyond it; runs that reach past
    // the end yield empty pieces.
    const std::wstring_view piece = text.substr(std::min(pos, text.size()), run.length);
    pos += run.length;
    into.append(carriedText(piece), carriedLook(run));
  }
}

}  // namespace

// Changes the record in place into what writing it without a number and reading it back would
// give. Its type is kept, while number, dates, trash mark, GUID and foreign key are reset, as
// append() writes no key when the identity has no number.
void RecordXml::carry(RecordData& record) {
  record.recno = 0;
  record.added = record.modified = 0;
  record.trashed = false;
  record.guid.clear();
  record.foreignKey = {};
  for (auto it = record.fields.begin(); it != record.fields.end();) {
    const FieldTag* tag = tagOf(it->first);
    if (!tag) {
      // erase() returns the next entry, so the loop must not advance again on this path; the same
      // holds for the erase below.
      it = record.fields.erase(it);
      continue;
    }
    const StyledText& value = it->second;
    if (carriedAsIs(value, tag->child != nullptr)) {
      ++it;
      continue;
    }
    StyledText carried;
    if (!tag->child) {
      appendCarried(carried, value.text(), value.runs());
    } else {
      // One element per non-empty line, joined again by plain line ends.
      eachStyledLine(value, [&](std::wstring_view line, const std::vector<StyleRun>& runs) {
        if (!carried.empty()) carried.append(L"\r", StyleRun{});
        appendCarried(carried, line, runs);
      });
    }
    // Nothing is left of, for example, a list made only of line ends. The field is removed, not
    // kept as an empty value.
    if (carried.empty()) {
      it = record.fields.erase(it);
    } else {
      it->second = std::move(carried);
      ++it;
    }
  }
}

// Tells whether the format has an element for the field. The tables are listed by hand here, in
// fieldsByName and in append(), so a new table has to be added in all three places.
bool RecordXml::carries(FieldId id) {
  auto in = [id](const auto& tags) {
    return std::any_of(std::begin(tags), std::end(tags),
                       [id](const FieldTag& tag) { return tag.id == id; });
  };
  return in(kContributors) || in(kTitles) || in(kMiddle) || in(kDates) || in(kPubDates) ||
         in(kTail) || in(kUrls);
}

std::string RecordXml::write(const RecordData& record, const Identity& identity) {
  std::string out;
  append(out, record, identity);
  return out;
}

// Adds one "record" element to the end of `out` without clearing it, so that many records can be
// gathered in one string and then passed to wrap().
void RecordXml::append(std::string& out, const RecordData& record, const Identity& identity) {
  out += "<record>";
  // Without a positive number neither the record number nor the key is written. The key repeats
  // the number as its text, with the library's id and the record's added date as attributes.
  if (identity.recno > 0) {
    out += "<rec-number>" + std::to_string(identity.recno) + "</rec-number>";
    out += "<foreign-keys><key app=\"OZ\" db-id=\"";
    escapeInto(out, identity.libraryId);
    out += "\" timestamp=\"" + std::to_string(record.added) + "\">" +
           std::to_string(identity.recno) + "</key></foreign-keys>";
  }
  // The type's name is there for other readers of the format; onStart takes only the number inside
  // the element.
  out += "<ref-type name=\"";
  escapeInto(out, identity.typeName);
  out += "\">" + std::to_string(record.refType) + "</ref-type>";
  writeGroup(out, record, kContributors, "contributors");
  writeGroup(out, record, kTitles, "titles");
  writeGroup(out, record, kMiddle, nullptr);
  {
    // "pub-dates" lies inside "dates", so both groups are built first and the outer element is
    // written when either has content. A record with a date but no year still gets "dates" around
    // its "pub-dates".
    std::string dates;
    writeGroup(dates, record, kDates, nullptr);
    writeGroup(dates, record, kPubDates, "pub-dates");
    if (!dates.empty()) out += "<dates>" + dates + "</dates>";
  }
  writeGroup(out, record, kTail, nullptr);
  writeGroup(out, record, kUrls, "urls");
  out += "</record>";
}

// `records` must already be XML as append() makes it: it is inserted without escaping.
std::string RecordXml::wrap(const std::string& records, bool declaration) {
  std::string out = declaration ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" : "";
  out += "<xml><records>" + records + "</records></xml>";
  return out;
}

namespace {

// Runs a reader over the whole text; the parser's failure, unless the reader had its
// answer before it.
Status parse(Reader& reader, std::string_view xml) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return Status::error(HVServices::kErrMemory, "Out of memory.");
  // onEnd needs the parser to stop it. The pointer is good only during this call, as the parser is
  // freed on return.
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  // Record text never names outside files.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // XML_Parse takes the length as an int, so a longer text is refused before the cast below could
  // cut its size.
  if (xml.size() > static_cast<std::size_t>(INT32_MAX))
    return Status::error(HVServices::kErrMemory, "The record text is too long.");
  // The text goes in as one final piece, so input that breaks off in the middle of an element is
  // an error.
  const auto rc = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  // Once `done` is set a failure no longer counts: either the single record was complete before
  // the faulty place, or onEnd stopped the parser itself.
  if (rc != XML_STATUS_OK && !reader.done)
    return Status::error(HVServices::kErrMemory,
                         std::string("The record text cannot be read: ") +
                             XML_ErrorString(XML_GetErrorCode(parser.get())) + " (line " +
                             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ").");
  return Status::ok();
}

}  // namespace

// Reads the first record of the text. It is built in a local and moved out at the end, so `out` is
// untouched when the text is malformed or has no record.
Status RecordXml::read(std::string_view xml, RecordData& out) {
  RecordData record;
  Reader reader;
  reader.record = &record;
  if (Status parsed = parse(reader, xml); !parsed) return parsed;
  if (!reader.inRecord) return Status::error(HVServices::kErrMemory, "The text holds no record.");
  out = std::move(record);
  return Status::ok();
}

// Hands over each record as soon as its end tag is read. A syntax error further on is returned
// after earlier records have already been delivered, so a caller that wants all or nothing must
// undo them itself. A text without records succeeds with no calls.
Status RecordXml::readEach(std::string_view xml, const std::function<Status(RecordData&)>& each) {
  RecordData record;
  Reader reader;
  reader.record = &record;
  reader.each = &each;
  const Status parsed = parse(reader, xml);
  // The function's own failure comes first: parse() reports success after a deliberate stop, and
  // the reason would otherwise be lost.
  return !reader.failure ? reader.failure : parsed;
}

}  // namespace OZ::Store
