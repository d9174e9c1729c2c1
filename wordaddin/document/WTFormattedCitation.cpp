/*
 * Stores citations in a document field and reads them back. Update writes the visible text to the
 * field's result and the XML to its code; SetFieldData chooses by size between inline text and
 * nested data fields, and GetXML tries the two forms in turn for GetData. Writing and reading must
 * agree on the tags, which are built from a code text learned once and cached for the process.
 * Delete and Unlink drop the field, so the object has no citation after them. The document is held
 * as a plain pointer and has to outlive the object.
 */
#include "wordaddin/document/WTFormattedCitation.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "formats/wt/UnformattedSpec.h"
#include "formats/wt/WTXml.h"
#include "pf/TextConversion.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"

namespace WT {

namespace {
std::u16string& AddinTagCache() {
  static std::u16string tag;
  return tag;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

// Finds the common start and the common end and rewrites what lies between. From "abcXdef" to
// "abcYYdef" both are 3 long, so only "X" is replaced, by "YY".
bool ReplaceChangedText(const pf::word::RangePtr& range, const std::u16string& text) {
  const std::u16string old = range->text();
  // Nested fields show only their results: such a range is not its characters.
  if (static_cast<std::int32_t>(old.size()) != range->end() - range->start()) return false;
  // A citation's code changes in a few places (its text, its record): the characters around
  // them stay, so a formatting pass over thousands of citations writes little.
  std::size_t same = 0;
  const std::size_t shorter = std::min(old.size(), text.size());
  while (same < shorter && old[same] == text[same])
    ++same;
  // The tail may use only what the common start left over, or the two would overlap. From "aa" to
  // "aaa" the start takes 2, the tail gets 0, and one "a" is inserted at the end.
  std::size_t tail = 0;
  while (tail < shorter - same && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
    ++tail;
  if (same == old.size() && same == text.size()) return true;
  auto changed = range->duplicate();
  changed->setRange(range->start() + static_cast<std::int32_t>(same),
                    range->end() - static_cast<std::int32_t>(tail));
  // Empty when the new text only leaves characters out; the range between is then removed.
  const std::u16string middle = text.substr(same, text.size() - same - tail);
  if (middle.empty())
    changed->remove();
  else
    changed->setText(middle);
  return true;
}

// Adds a probe field in a paragraph of its own at the end of the active document, reads the code
// text it was given and takes the probe out again. Throws when no document is active.
const std::u16string& GetAddinTag() {
  std::u16string& tag = AddinTagCache();
  if (!tag.empty()) return tag;
  pf::word::DocumentPtr doc = WordApp().activeDocumentOrNull();
  if (!doc) throw pf::word::com::Error(pf::word::com::E_POINTER, "no active document");
  stUndoRecord undo(22992);
  auto content = doc->content();
  content->insertParagraphAfter();
  content->collapse(pf::word::Collapse::End);
  auto field = content->addField(pf::word::FieldType::AddIn);
  field->update();
  std::u16string learned = field->code()->text();
  // Widened from the insertion point to the whole paragraph, so the removal takes the field with
  // it.
  content->expand(pf::word::Unit::Paragraph);
  content->remove();
  // The probe goes again with the record that holds it.
  if (undo.EndRecording()) doc->undo();
  // Stored last, so a failure above leaves the cache empty and the next call tries again.
  tag = std::move(learned);
  return tag;
}

const std::u16string& GetOZCitationTag() {
  static std::u16string tag;
  // The space at the end matters: without it the tag would also match the start of a data field's
  // code, which goes on with ".DATA ".
  if (tag.empty()) tag = GetAddinTag() + u"OZ.CITE ";
  return tag;
}

const std::u16string& GetCitationSubfieldTag() {
  static std::u16string tag;
  if (tag.empty()) tag = GetAddinTag() + u"OZ.CITE.DATA ";
  return tag;
}

pf::word::RangePtr GetEmptyResult(const pf::word::FieldPtr& field) {
  auto result = pf::word::com::required(field)->result();
  if (result->start() == result->end()) return result;
  result->remove();
  // Fetched anew, because the first range described text that is now gone.
  return field->result();
}

void DisableProofing(const pf::word::FieldPtr& field) {
  // The version is asked for once per process.
  static const bool canDisable = GetWordVersion() > 10;
  if (canDisable) pf::word::com::required(field)->result()->setNoProofing(true);
}

WTFormattedCitation::WTFormattedCitation(pf::word::FieldPtr field, IDocument* document,
                                         CitationFieldPredicate predicate)
    : m_field(std::move(field)), m_document(document), m_predicate(predicate) {}

Ovalith::CBasePtr<ICitation> WTFormattedCitation::Make(pf::word::FieldPtr field,
                                                       IDocument* document,
                                                       CitationFieldPredicate predicate) {
  return Ovalith::CBasePtr<ICitation>(
      new Ovalith::CBaseObject<WTFormattedCitation>(std::move(field), document, predicate));
}

// The methods here go through this before they use m_field directly, so a call after Delete or
// Unlink meets the check first.
const pf::word::FieldPtr& WTFormattedCitation::Field() const {
  return pf::word::com::required(m_field);
}

void WTFormattedCitation::Update(bool updateText, const CStyledString& text, bool storeData,
                                 const std::vector<Citation>& citations) {
  if (updateText) {
    auto result = GetEmptyResult(Field());
    // The font comes from the field's code, since the result has just been emptied.
    InsertStyledTextEx(result, text, GetFirstFont(m_field->code()), nullptr);
  }
  if (storeData) SetFieldData(StoreXML(citations));
  // Comes last, so that it covers the result text written above.
  DisableProofing(Field());
}

void WTFormattedCitation::SetFieldData(std::string_view xml) {
  // The limit counts UTF-8 bytes: 2048 still go inline, 2049 go to a data field. The small rewrite
  // is refused when the code holds nested fields, as after an earlier long store, and the code is
  // then rebuilt below.
  if (xml.size() <= kInlineCitationLimit &&
      ReplaceChangedText(Field()->code(), GetOZCitationTag() + pf::utf8ToUtf16Replacing(xml))) {
    m_field->update();
    return;
  }
  // Old data fields must not stay beside new ones, because GetAddinFieldData joins all it finds.
  Field()->code()->remove();
  if (xml.size() > kInlineCitationLimit) {
    // The tag goes in before the chunks: setting the text replaces the whole code, while
    // StoreSubfield appends to it. An XML of 70000 bytes gives chunks of 31744, 31744 and 6512.
    m_field->code()->setText(GetOZCitationTag());
    for (std::size_t at = 0; at < xml.size();) {
      const std::size_t n = std::min(xml.size() - at, kCitationChunkSize);
      StoreSubfield(xml.data() + at, n);
      at += n;
    }
  } else {
    m_field->code()->setText(GetOZCitationTag() + pf::utf8ToUtf16Replacing(xml));
  }
  m_field->update();
}

void WTFormattedCitation::StoreSubfield(const char* bytes, std::size_t length) {
  // The code is read again for each chunk, so its end lies behind the chunk before and the fields
  // stand in the order in which they are joined again.
  auto at = Field()->code();
  at->collapse(pf::word::Collapse::End);
  auto sub = at->addField(pf::word::FieldType::AddIn);
  sub->code()->remove();
  sub->code()->setText(GetCitationSubfieldTag());
  sub->update();
  // Two bytes a unit, low byte first; an odd chunk ends with the XML's terminating zero.
  std::u16string units((length + 1) / 2, u'\0');
  for (std::size_t i = 0; i < length; ++i) {
    // Without the unsigned step a byte from 0x80 up could be negative and fill the unit's high
    // bits. The bytes of "<R" become 0x523C.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    units[i / 2] = static_cast<char16_t>(units[i / 2] | (i % 2 == 0 ? byte : byte << 8));
  }
  sub->setData(units);
}

std::string WTFormattedCitation::GetAddinFieldData() {
  std::string result;
  // Width and byte order are taken from the first data field and kept for the later ones, which
  // begin in the middle of the XML and have no "<R" to judge by.
  bool first = true, wide = false, swap = false;
  const std::u16string& tag = GetCitationSubfieldTag();
  for (const auto& field : Field()->code()->fields()) {
    if (field->type() != pf::word::FieldType::AddIn) continue;
    if (!StartsWith(GetSafeText(field->code()), tag)) continue;
    const std::u16string data = field->data();
    if (data.size() < 10) return {};
    if (first) {
      first = false;
      // A unit above 255 holds two bytes. 0x523C is "<R" as StoreSubfield packs it; another value
      // means the bytes are swapped. A smaller unit holds one character, and "R<" at the start
      // then shows the swap.
      if (data[0] > 255) {
        swap = !((data[0] & 0xFF) == '<' && (data[0] >> 8) == 'R');
      } else {
        wide = true;
        swap = data[0] == u'R' && data[1] == u'<';
      }
    }
    std::string piece;
    if (wide) {
      piece = pf::utf16ToUtf8Replacing(data);
      if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    } else {
      piece.reserve(data.size() * 2);
      for (char16_t unit : data) {
        const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
        // A zero byte ends the chunk, which drops the padding of an odd length. In swapped data
        // the zero lies below the last byte, so that byte is lost here and the check after the
        // loop restores it.
        if (lo == '\0') break;
        piece.push_back(lo);
        if (hi == '\0') break;
        piece.push_back(hi);
      }
    }
    // Pairs are swapped within one piece, so an odd piece does not shift the pairs of the next.
    if (swap)
      for (std::size_t i = 0; i + 1 < piece.size(); i += 2)
        std::swap(piece[i], piece[i + 1]);
    result += piece;
  }
  // A swapped text of odd length lost its closing bracket to the pair it never had.
  if (!result.empty() && swap && result.back() != '>') result.push_back('>');
  return result;
}

std::string WTFormattedCitation::GetInlineFieldData() {
  const std::u16string& tag = GetOZCitationTag();
  auto code = Field()->code();
  std::u16string text = GetSafeText(code);
  if (!StartsWith(text, tag)) return {};
  std::u16string rest = text.substr(tag.size());
  // Code shown All Caps reads in capitals; read it once more in the case it was written.
  if (rest.find(u"Refloom") == std::u16string::npos &&
      rest.find(u"REFLOOM") != std::u16string::npos && code->font().allCaps() != 0) {
    // Reached only when the name is found in capitals and not in its mixed case, so other reads
    // leave the font alone.
    code->font().setAllCaps(false);
    text = GetSafeText(m_field->code());
    rest = StartsWith(text, tag) ? text.substr(tag.size()) : std::u16string();
    m_field->code()->font().setAllCaps(true);
  }
  return pf::utf16ToUtf8Replacing(rest);
}

std::string WTFormattedCitation::GetXML() {
  try {
    // Data fields come first, because a code with nested fields also begins with the citation tag
    // and would pass the inline test. A failure in either reader gives an empty text.
    std::string xml = GetAddinFieldData();
    if (!xml.empty()) return xml;
    return GetInlineFieldData();
  } catch (const std::exception&) {
    return {};
  }
}

bool WTFormattedCitation::GetData(std::vector<Citation>& citations) {
  const std::string xml = GetXML();
  // Read into a list of its own, so that an empty outcome shows even when the caller's list
  // already has entries. An unreadable citation becomes one warning entry made from the visible
  // text, so the caller gets at least one.
  std::vector<Citation> read;
  if (!xml.empty()) LoadXML(xml, read);
  if (read.empty()) {
    const std::wstring shown = pf::utf16ToWideReplacing(Field()->result()->text());
    citations.push_back(MakeWarningCite(shown.c_str()));
    return true;
  }
  const UnformattedSpec syntax(r_eDoRORiduzudad);
  for (Citation& c : read) {
    syntax.FixUnescapedReserved(c.Prefix);
    syntax.FixUnescapedReserved(c.Suffix);
    syntax.FixUnescapedReserved(c.Pages);
    citations.push_back(std::move(c));
  }
  return true;
}

// The new object takes over the predicate, so a walk from citation to citation keeps to the same
// choice of fields. Null ends the walk.
Ovalith::CBasePtr<ICitation> WTFormattedCitation::Next() {
  auto next = m_document->NextCitationField(Field(), m_predicate);
  if (!next) return nullptr;
  return Make(std::move(next), m_document, m_predicate);
}

void WTFormattedCitation::Delete() {
  Field()->remove();
  m_field.reset();
}

void WTFormattedCitation::Select() {
  Field()->select();
}

void WTFormattedCitation::Unlink(const CString* text) {
  auto whole = MakeFieldRange(Field());
  if (text != nullptr) {
    InsertStyledTextEx(whole, CStyledString(static_cast<const wchar_t*>(*text)),
                       GetFirstFont(m_field->code()), nullptr);
  } else {
    // The result is copied behind the field before the field is removed, since the removal takes
    // the result along.
    auto after = whole->duplicate();
    after->collapse(pf::word::Collapse::End);
    after->setFormattedText(*m_field->result());
    whole->remove();
  }
  m_field.reset();
}

bool WTFormattedCitation::GetEnclosingHyperlink(std::shared_ptr<pf::word::Hyperlink>& hyperlink) {
  const auto links = Field()->result()->hyperlinks();
  if (links.empty()) return false;
  // Set even when the answer is false: the result may merely contain a link. Callers may use it
  // only on true.
  hyperlink = links.front();
  return MakeFieldRange(m_field)->inRange(*hyperlink->range());
}

pf::word::RangePtr WTFormattedCitation::GetRange() {
  std::shared_ptr<pf::word::Hyperlink> link;
  if (GetEnclosingHyperlink(link)) return link->range();
  return MakeFieldRange(m_field);
}

std::int32_t WTFormattedCitation::GetStart() {
  std::shared_ptr<pf::word::Hyperlink> link;
  if (GetEnclosingHyperlink(link)) return link->range()->start();
  // The field's opening mark is one character before its code, as the closing mark in GetEnd is
  // one after its result: a code starting at 101 gives 100.
  return m_field->code()->start() - 1;
}

std::int32_t WTFormattedCitation::GetEnd() {
  std::shared_ptr<pf::word::Hyperlink> link;
  if (GetEnclosingHyperlink(link)) return link->range()->end();
  return m_field->result()->end() + 1;
}

// Two cases: a link that spans exactly the citation's range is dissolved around it, and otherwise
// the links inside the range are unlinked one by one.
void WTFormattedCitation::ClearHyperlinks() {
  auto range = GetRange();
  const auto links = range->hyperlinks();
  if (links.size() == 1 && links.front()->range()->isEqual(*range)) {
    // The link's own text before the citation moves into the citation's result.
    auto before = links.front()->field()->result();
    before->setEnd(MakeFieldRange(m_field)->start());
    if (before->start() < before->end()) m_field->result()->setFormattedText(*before);
    ClearDisplayText(before);
    // Unlinking rewrites the link's text, so the citation is found again where it began.
    const std::int32_t at = MakeFieldRange(links.front()->field())->start();
    // Positions count within one story, so the search stays in the story of the citation, for
    // instance the footnotes.
    auto story = std::make_shared<pf::word::Range>(range->doc(), range->storyId(), at, at);
    links.front()->remove();
    story->setRange(at, at + 1);
    const auto inside = story->fields();
    if (!inside.empty()) m_field = inside.front();
    return;
  }
  // Collected first, since unlinking changes the fields being walked.
  std::vector<pf::word::FieldPtr> inner;
  for (const auto& field : range->fields())
    if (field->type() == pf::word::FieldType::Hyperlink) inner.push_back(field);
  for (const auto& field : inner)
    field->unlink();
}

}  // namespace WT
