/*
 * Puts the references of a list in the order a style's sort fields ask for. The constructor
 * gathers the sort keys in use and makes a collator for the style's sort language. Sort then asks
 * KeyText for the text a reference sorts by under one key, has the collator turn it into a byte
 * string, and compares those strings. KeyText builds author keys through NameKey, and falls back
 * to a title or the style's anonymous text for works without names. Later keys are worked out just
 * for references that the earlier ones leave equal.
 */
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

// Simple case folding maps one character to one character, so two words can be compared position
// by position.
wchar_t FoldedLetter(wchar_t c) {
  return static_cast<wchar_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The text without its first word when that word is one of the list's (in any case) and
// more follows it.
std::wstring WithoutLeadingWord(std::wstring_view text, const std::vector<std::wstring>& words) {
  for (const std::wstring& word : words) {
    // The size test asks for at least one character beyond the space after the word, so a title
    // that is just "The" keeps it. The test also keeps the index into text within range.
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
  // Particles that SortFamily took off go behind the family name: "van Berg" has the key "Berg"
  // and gets "van " after it. It files under B, yet still differs from a plain "Berg" before the
  // given names are compared.
  if (key != family && family.size() >= key.size())
    key += L" " + family.substr(0, family.size() - key.size());
  // Initials sort alike however they are spaced and stopped: "P.J.", "P. J.", "P J".
  std::wstring initials;
  // Stays true while no run between periods and spaces is longer than one character. "P.J."
  // becomes "P J"; "Maxim" has a run of five, so the given names are used as shown.
  bool onlyInitials = true;
  std::size_t run = 0;
  // Code 3 writes initials with spaces and no periods, whichever of the codes 1 to 4 the style
  // has. Other codes leave the given names as entered.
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
  // The count comes from the style record, so it is held to the size of the key array before it is
  // used as an index bound. Entries with field 0 are skipped.
  const int count = std::clamp(sort.fields.count, 0, Ovalith::SortFieldsRec::kMaxKeys);
  for (int i = 0; i < count; ++i) {
    const Ovalith::SortByRec& key = sort.fields.keys[static_cast<std::size_t>(i)];
    if (key.fieldId != 0) m_keys.push_back(key);
  }
  const std::string locale =
      sort.fields.sortText.empty() ? "en" : Store::TextCodec::toUtf8(sort.fields.sortText);
  // A locale the collator cannot be made for falls back to English. The second result is not
  // checked here because Sort tests m_collator itself.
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
      // The replacement must follow authorFormat, so that a work files under the text that stands
      // in its author's place.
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
      // Sorting by first author takes one name; sorting by author takes them all, a line break
      // between them.
      const std::size_t count = field == kSortFirstAuthor ? 1 : names.size();
      for (std::size_t i = 0; i < count; ++i) {
        if (i) key += L'\n';
        key += NameKey(names[i], m_lists->authorStops,
                       m_style.bibliography.authorFormat.initialsFormat);
      }
      return key;
    }
    case kSortUndatedLast:
      // In ascending order "0" comes before "1", which puts references without a year after the
      // dated ones.
      return record.Text(kYear).empty() ? L"1" : L"0";
    case kSortAuthorCount:
      // Three authors or more count alike, so the key runs from "0" to "3" and larger groups are
      // left to the next sort key.
      return std::to_wstring(std::min<std::size_t>(record.Names(kAuthor).size(), 3));
    case kTitle:
    case kShortTitle:
      // A record without a short title sorts by its full title under the short title key.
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
  // Without keys or a collator the references keep the order they came in.
  if (m_keys.empty() || !m_collator) return;
  struct Keyed {
    ReferenceState* reference;
    std::string key;  // of the key being sorted by
  };
  std::vector<Keyed> keyed;
  keyed.reserve(references.size());
  for (ReferenceState* r : references)
    keyed.push_back({r, {}});
  // Sorted by the first key, then each run alike by the next: the same order as comparing
  // every key in turn, with a later key made only for references the keys before tie.
  const auto sortBy = [&](auto& self, std::size_t from, std::size_t to, std::size_t k) -> void {
    // k is always a valid index: Sort returns early when there are no keys, and the recursion
    // stops at the last one.
    const Ovalith::SortByRec& by = m_keys[k];
    for (std::size_t i = from; i < to; ++i)
      keyed[i].key = m_collator->textKey(KeyText(*keyed[i].reference->record, by.fieldId));
    const auto begin = keyed.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = keyed.begin() + static_cast<std::ptrdiff_t>(to);
    // A stable sort leaves references with equal keys in their incoming order. Descending swaps
    // the test to c > 0 and not to "not less", since equal elements must compare false both ways.
    std::stable_sort(begin, end, [&](const Keyed& a, const Keyed& b) {
      const int c = a.key.compare(b.key);
      return by.descending ? c > 0 : c < 0;
    });
    if (k + 1 == m_keys.size()) return;
    // Finds runs with equal keys: keys A, A, B, C, C send 0 to 2 and 3 to 5 on to the next key,
    // while B is already placed. The recursion overwrites the keys of its own run alone, so those
    // from j on still hold for this scan.
    for (std::size_t i = from; i < to;) {
      std::size_t j = i + 1;
      while (j < to && keyed[j].key == keyed[i].key)
        ++j;
      if (j - i > 1) self(self, i, j, k + 1);
      i = j;
    }
  };
  sortBy(sortBy, 0, keyed.size(), 0);
  // Written back once the order is final; the vector keeps its size and the same pointers.
  for (std::size_t i = 0; i < keyed.size(); ++i)
    references[i] = keyed[i].reference;
}

}  // namespace OZ::Format
