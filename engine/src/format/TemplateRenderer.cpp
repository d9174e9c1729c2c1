#include "engine/src/format/TemplateRenderer.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "engine/src/format/PageRange.h"
#include "engine/src/format/PlainText.h"
#include "engine/src/format/TextCase.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

using namespace Ovalith::StyleFields;
using Ovalith::GroupList;
using Ovalith::GroupRec;
using Ovalith::FieldIDs::kBibliographyNumber;
using Ovalith::FieldIDs::kCitation;
using Ovalith::FieldIDs::kCitedPages;
using Ovalith::FieldIDs::kNewParagraph;
using Ovalith::FieldIDs::kNoField;
using Ovalith::FieldIDs::kNone;
using Ovalith::FieldIDs::kRecordNumber;
using Ovalith::FieldIDs::kReferenceType;
using Ovalith::FieldIDs::kTab;

namespace LocalTypes = Ovalith::LocalTypes;

// The item's character style laid over the value's own: italic turns roman inside an
// italic item (a species name in an italic title), every other face bit is added.
CStyledString WithItemStyle(CStyledString value, const Ovalith::TextStyle& style) {
  const auto face = static_cast<std::uint16_t>(style.face);
  for (int i = 0; i < value.runs.GetSize(); ++i) {
    CStyleRunElement& run = value.runs[i];
    run.face = static_cast<std::uint16_t>(((run.face ^ (face & kStyleItalic)) & kStyleItalic) |
                                          ((run.face | face) & ~kStyleItalic));
    if (style.size > 0) run.size = static_cast<std::uint16_t>(std::min<int>(style.size, 255));
    if (!style.fontName.empty()) {
      run.SetFontName(style.fontName);
      run.charSet = style.charset;
    }
  }
  return value;
}

bool EndsSentence(const CStyledString& text) {
  if (text.IsEmpty()) return false;
  const wchar_t c = text.text.back();
  return c == L'.' || c == L'?' || c == L'!';
}

// Appends a piece; a period after a sentence mark and a space after a space are dropped.
void AppendPiece(CStyledString& out, CStyledString piece) {
  if (piece.IsEmpty()) return;
  if (piece.text.front() == L'.' && EndsSentence(out)) piece = piece.Mid(1, piece.GetLength() - 1);
  if (!piece.IsEmpty() && piece.text.front() == L' ' && !out.IsEmpty() && out.text.back() == L' ')
    piece = piece.Mid(1, piece.GetLength() - 1);
  if (!piece.IsEmpty()) out = out + piece;
}

bool IsChoiceChar(wchar_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == L'.';
}

// Periods and commas inside closing quotation marks.
void PunctuationInsideQuotes(CStyledString& text) {
  std::wstring& s = text.text;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const bool quote = s[i] == 0x201D || s[i] == L'"';
    if (quote && (s[i + 1] == L'.' || s[i + 1] == L',')) std::swap(s[i], s[i + 1]);
  }
}

std::wstring JoinLines(const std::wstring& text) {
  std::wstring out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) {
      if (!out.empty()) out += L"; ";
      out += text.substr(start, end - start);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

CStyledString TemplateRenderer::ChooseNumber(const CStyledString& text, bool plural) {
  CStyledString out = text;
  std::size_t at = out.text.rfind(L'^');
  while (at != std::wstring::npos) {
    std::size_t start = at;
    while (start > 0 && IsChoiceChar(out.text[start - 1]))
      --start;
    std::size_t end = at + 1;
    while (end < out.text.size() && IsChoiceChar(out.text[end]))
      ++end;
    if (plural) {
      out.Delete(static_cast<int>(start), static_cast<int>(at + 1 - start));
    } else {
      out.Delete(static_cast<int>(at), static_cast<int>(end - at));
    }
    at = start == 0 ? std::wstring::npos : out.text.rfind(L'^', start - 1);
  }
  return out;
}

bool TemplateRenderer::IsPeriodical(const FormatRecord& record) const {
  switch (record.LocalType()) {
    case 0:   // journal article
    case 9:   // electronic article
    case 11:  // magazine article
    case 12:  // newspaper article
      return true;
    default:
      return false;
  }
}

CStyledString TemplateRenderer::Title(const EntryContext& context, std::int32_t field) const {
  const FormatRecord& record = *context.record;
  std::optional<CStyledString> value = record.Field(field);
  if (!value && field == kShortTitle && context.shortTitleFallback) value = record.Field(kTitle);
  if (!value) return {};
  if (field == kSecondaryTitle && IsPeriodical(record)) {
    const Ovalith::JournalAbbRec& journal = m_style.journalNames;
    const bool applies = !journal.articlesOnly || record.LocalType() == LocalTypes::kJournalArticle;
    if (applies && journal.stripPeriods) {
      for (std::size_t i = value->text.size(); i-- > 0;)
        if (value->text[i] == L'.') value->Delete(static_cast<int>(i), 1);
    }
    return *value;
  }
  // The secondary title is a title of its own only for a book section (the book's).
  if (field != kSecondaryTitle || record.LocalType() == LocalTypes::kBookSection)
    TextCase::ApplyTitleCapitalization(*value, context.titleCapitalization);
  return *value;
}

CStyledString TemplateRenderer::Authors(const EntryContext& context) const {
  if (context.omitAuthor) return {};
  if (context.authorReplacement) return *context.authorReplacement;
  const FormatRecord& record = *context.record;
  const std::vector<PersonName>& names = record.Names(kAuthor);
  CStyledString out;
  if (!names.empty()) {
    out = NameListFormatter(*context.authorFormat).Format(names, context.authorOptions);
  } else {
    switch (m_style.anonymousWorks.authorFormat) {
      case 1:
        out = Title(context, kTitle);
        break;
      case 2:
        out = Title(context, kSecondaryTitle);
        break;
      case 3:
        out = m_style.anonymousWorks.anonymousText;
        break;
      case 4: {
        const std::int32_t field =
            record.Has(kSecondaryAuthor) ? kSecondaryAuthor : kSubsidiaryAuthor;
        out = NameListFormatter(*context.authorFormat)
                  .Format(record.Names(field), context.authorOptions);
        break;
      }
      default:
        break;
    }
  }
  if (context.titleAfterAuthor > 0 && !out.IsEmpty()) {
    EntryContext shortTitle = context;
    shortTitle.shortTitleFallback = true;
    CStyledString title = Title(shortTitle, context.titleAfterAuthor == 2 ? kShortTitle : kTitle);
    if (!title.IsEmpty()) {
      if (context.titleAfterAuthor == 3) title = CStyledString(L"\u201C") + title + L"\u201D";
      out = out + L", " + title;
    }
  }
  return out;
}

bool TemplateRenderer::IsPlural(std::int32_t fieldId, const EntryContext& context) const {
  const FormatRecord& record = *context.record;
  if (fieldId == kPages) return PagesArePlural(record.Text(kPages));
  if (fieldId == kCitedPages) return PagesArePlural(context.citedPages);
  if (fieldId == kNumberOfVolumes)
    return std::wcstol(record.Text(fieldId).c_str(), nullptr, 10) > 1;
  if (const StyleField* f = FindStyleField(fieldId); f && f->names)
    return record.Names(fieldId).size() > 1;
  return false;
}

std::optional<CStyledString> TemplateRenderer::Value(std::int32_t fieldId,
                                                     const EntryContext& context) const {
  const FormatRecord& record = *context.record;
  auto nonEmpty = [](CStyledString s) -> std::optional<CStyledString> {
    if (s.IsEmpty()) return std::nullopt;
    return s;
  };
  switch (fieldId) {
    case kReferenceType:
      return nonEmpty(Plain(record.TypeName()));
    case kCitation:
      return nonEmpty(context.citation);
    case kBibliographyNumber:
      return context.number > 0 ? nonEmpty(Plain(std::to_wstring(context.number))) : std::nullopt;
    case kRecordNumber:
      return nonEmpty(Plain(std::to_wstring(record.RecordNumber())));
    case kTab:
      return Plain(L"\t");
    case kNewParagraph:
      return Plain(L"\r");
    case kCitedPages:
      return nonEmpty(Plain(FormatPages(context.citedPages, m_style.pageNumberFormat)));
    case kAuthor:
      return nonEmpty(Authors(context));
    case kYear: {
      std::wstring year = record.Text(kYear);
      if (year.empty() || context.omitYear) return std::nullopt;
      if (context.twoDigitYear && year.size() == 4) year = year.substr(2);
      return Plain(year + context.yearLetter);
    }
    case kPages:
      return nonEmpty(Plain(FormatPages(record.Text(kPages), m_style.pageNumberFormat)));
    case kTitle:
      if (m_style.anonymousWorks.authorFormat == 1 && record.Names(kAuthor).empty() &&
          !context.omitAuthor && !context.authorReplacement)
        return std::nullopt;  // it stands in the author's place
      return nonEmpty(Title(context, kTitle));
    case kSecondaryTitle:
      if (context.sourceReplacement) return *context.sourceReplacement;
      return nonEmpty(Title(context, kSecondaryTitle));
    case kShortTitle:
    case kTertiaryTitle:
    case kTranslatedTitle:
      return nonEmpty(Title(context, fieldId));
    default:
      break;
  }
  if (const StyleField* f = FindStyleField(fieldId); f && f->names) {
    const std::vector<PersonName>& names = record.Names(fieldId);
    if (names.empty()) return std::nullopt;
    return NameListFormatter(*context.editorFormat).Format(names);
  }
  std::optional<CStyledString> value = record.Field(fieldId);
  if (value && value->text.find_first_of(L"\r\n") != std::wstring::npos)
    return Plain(JoinLines(value->text));
  return value;
}

GroupList TemplateRenderer::Substituted(const GroupList& items, const EntryContext& context) const {
  const Ovalith::FieldSubstitutions* subs = context.substitutions;
  if (!subs) return items;
  const FormatRecord& record = *context.record;
  GroupList out;
  auto replace = [&](const GroupList& source, std::int32_t field, const GroupList& with) {
    GroupList result;
    for (const GroupRec& item : source) {
      if (item.fieldId == field)
        result.insert(result.end(), with.begin(), with.end());
      else
        result.push_back(item);
    }
    return result;
  };
  out = items;
  if (subs->volumePagesEnabled && !record.Has(kVolume) && !record.Has(kPages))
    out = replace(out, kPages, subs->volumePagesGroups);
  if (subs->pmcidEnabled && !record.Has(kPmcid)) out = replace(out, kPmcid, subs->pmcidGroups);
  if (subs->doiEnabled && !record.Has(kDoi)) out = replace(out, kDoi, subs->doiGroups);
  if (subs->editorTranslatorEnabled) {
    auto editor = std::find_if(out.begin(), out.end(), [](const GroupRec& g) {
      return g.fieldId == kEditor || g.fieldId == kSecondaryAuthor;
    });
    auto translator = std::find_if(out.begin(), out.end(),
                                   [](const GroupRec& g) { return g.fieldId == kTranslator; });
    if (editor != out.end() && translator != out.end()) {
      const std::wstring editors = record.Text(editor->fieldId);
      if (!editors.empty() && editors == record.Text(kTranslator)) {
        const std::size_t first =
            static_cast<std::size_t>(std::min(editor, translator) - out.begin());
        const std::size_t second =
            static_cast<std::size_t>(std::max(editor, translator) - out.begin());
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(second));
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(first));
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(first),
                   subs->editorTranslatorGroups.begin(), subs->editorTranslatorGroups.end());
      }
    }
  }
  return out;
}

CStyledString TemplateRenderer::Render(const GroupList& template_,
                                       const EntryContext& context) const {
  const GroupList items = Substituted(template_, context);
  CStyledString out;
  bool previousPrinted = true;
  for (const GroupRec& item : items) {
    const bool literal = item.fieldId == kNone || item.fieldId == kNoField;
    if (literal) {
      if (item.linked && !previousPrinted) continue;  // stays unprinted with its neighbour
      AppendPiece(out, ChooseNumber(item.prefix, false));
      AppendPiece(out, ChooseNumber(item.suffix, false));
      previousPrinted = true;
      continue;
    }
    std::optional<CStyledString> value = Value(item.fieldId, context);
    if (!value) {
      previousPrinted = false;
      continue;
    }
    const bool plural = IsPlural(item.fieldId, context);
    AppendPiece(out, ChooseNumber(item.prefix, plural));
    AppendPiece(out, WithItemStyle(*value, item.style));
    AppendPiece(out, ChooseNumber(item.suffix, plural));
    previousPrinted = true;
  }
  if (m_style.punctuationLanguage == 1) PunctuationInsideQuotes(out);
  return out;
}

}  // namespace OZ::Format
