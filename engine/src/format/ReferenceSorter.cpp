#include "engine/src/format/ReferenceSorter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cwctype>

#include "engine/src/format/NameListFormatter.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/WordListStore.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

using namespace Ovalith::StyleFields;

wchar_t FoldedLetter(wchar_t c) {
  return static_cast<wchar_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The text without its first word when that word is one of the list's (in any case) and
// more follows it.
std::wstring WithoutLeadingWord(std::wstring_view text, const std::vector<std::wstring>& words) {
  for (const std::wstring& word : words) {
    if (word.empty() || text.size() <= word.size() + 1 || !std::iswspace(text[word.size()]))
      continue;
    bool same = true;
    for (std::size_t i = 0; same && i < word.size(); ++i)
      same = FoldedLetter(text[i]) == FoldedLetter(word[i]);
    if (!same) continue;
    std::size_t rest = word.size();
    while (rest < text.size() && std::iswspace(text[rest]))
      ++rest;
    return std::wstring(text.substr(rest));
  }
  return std::wstring(text);
}

// A style that writes initials sorts by them: "Mokin, M." is one author however the record
// spells the given names ("Maxim", "M").
std::wstring NameKey(const PersonName& name, const std::vector<std::wstring>& stops,
                     int initialsCode) {
  std::wstring key = WithoutLeadingWord(name.SortFamily(), stops);
  const std::wstring family = WithoutLeadingWord(name.family, stops);
  if (key != family && family.size() >= key.size())
    key += L" " + family.substr(0, family.size() - key.size());
  // Initials sort alike however they are spaced and stopped: "P.J.", "P. J.", "P J".
  std::wstring initials;
  bool onlyInitials = true;
  std::size_t run = 0;
  const std::wstring shown = initialsCode >= 1 && initialsCode <= 4
                                 ? NameListFormatter::Initials(name.given, 3)
                                 : name.given;
  for (wchar_t c : shown) {
    if (c == L'.' || c == L' ') {
      if (run) initials += L' ';
      run = 0;
      continue;
    }
    initials += c;
    onlyInitials = onlyInitials && ++run == 1;
  }
  while (!initials.empty() && initials.back() == L' ')
    initials.pop_back();
  const std::wstring& given = onlyInitials ? initials : shown;
  if (!given.empty()) key += L" " + given;
  if (!name.particle.empty()) key += L" " + name.particle;
  if (!name.suffix.empty()) key += L" " + name.suffix;
  return key;
}

}  // namespace

ReferenceSorter::ReferenceSorter(const Ovalith::BibStyleRec& style,
                                 const Ovalith::StyleSortRec& sort)
    : m_style(style), m_lists(Store::WordListStore::current()) {
  const int count = std::clamp(sort.fields.count, 0, Ovalith::SortFieldsRec::kMaxKeys);
  for (int i = 0; i < count; ++i) {
    const Ovalith::SortByRec& key = sort.fields.keys[static_cast<std::size_t>(i)];
    if (key.fieldId != 0) m_keys.push_back(key);
  }
  const std::string locale =
      sort.fields.sortText.empty() ? "en" : Store::TextCodec::toUtf8(sort.fields.sortText);
  if (!Query::SortKeyMaker::create(locale, m_collator).isOk())
    (void)Query::SortKeyMaker::create("en", m_collator);
}

ReferenceSorter::~ReferenceSorter() = default;

std::wstring ReferenceSorter::KeyText(const FormatRecord& record, std::int32_t field) const {
  switch (field) {
    case kSortFirstAuthor:
    case kAuthor: {
      // A work listed under its translators sorts under them.
      const std::int32_t translators =
          m_style.anonymousWorks.authorFormat == 5 ? record.TranslatorsOnlyField() : 0;
      const std::vector<PersonName>& names = record.Names(translators ? translators : kAuthor);
      if (names.empty()) {
        // Works without author sort where their replacement stands.
        switch (m_style.anonymousWorks.authorFormat) {
          case 1:
          case 5:
            return WithoutLeadingWord(record.Text(record.ListedTitleField()), m_lists->titleStops);
          case 2:
            return WithoutLeadingWord(record.Text(kSecondaryTitle), m_lists->titleStops);
          case 3:
            return m_style.anonymousWorks.anonymousText.text;
          default:
            return WithoutLeadingWord(record.Text(kTitle), m_lists->titleStops);
        }
      }
      std::wstring key;
      const std::size_t count = field == kSortFirstAuthor ? 1 : names.size();
      for (std::size_t i = 0; i < count; ++i) {
        if (i) key += L'\n';
        key += NameKey(names[i], m_lists->authorStops,
                       m_style.bibliography.authorFormat.initialsFormat);
      }
      return key;
    }
    case kSortUndatedLast:
      return record.Text(kYear).empty() ? L"1" : L"0";
    case kSortAuthorCount:
      return std::to_wstring(std::min<std::size_t>(record.Names(kAuthor).size(), 3));
    case kTitle:
    case kShortTitle:
      return WithoutLeadingWord(
          record.Text(field == kShortTitle && !record.Has(kShortTitle) ? kTitle : field),
          m_lists->titleStops);
    case Ovalith::FieldIDs::kRecordNumber:
      return std::to_wstring(record.RecordNumber());
    default:
      return std::wstring(record.Text(field));
  }
}

void ReferenceSorter::Sort(std::vector<ReferenceState*>& references) const {
  if (m_keys.empty() || !m_collator) return;
  struct Keyed {
    ReferenceState* reference;
    std::vector<std::string> keys;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(references.size());
  for (ReferenceState* r : references) {
    Keyed k{r, {}};
    for (const Ovalith::SortByRec& key : m_keys)
      k.keys.push_back(m_collator->textKey(KeyText(*r->record, key.fieldId)));
    keyed.push_back(std::move(k));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
      const int c = a.keys[i].compare(b.keys[i]);
      if (c != 0) return m_keys[i].descending ? c > 0 : c < 0;
    }
    return false;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    references[i] = keyed[i].reference;
}

}  // namespace OZ::Format
