#include "engine/src/format/FormatSession.h"

namespace OZ::Format {

ReferenceState& FormatSession::Add(const FormatRecord* record) {
  auto it = m_references.find(record->Key());
  if (it != m_references.end()) return *it->second;
  auto state = std::make_unique<ReferenceState>();
  state->record = record;
  state->firstCited = m_order.size();
  ReferenceState* raw = state.get();
  m_references.emplace(record->Key(), std::move(state));
  m_order.push_back(raw);
  return *raw;
}

ReferenceState* FormatSession::Find(const std::string& key) {
  auto it = m_references.find(key);
  return it == m_references.end() ? nullptr : it->second.get();
}

EntryContext FormatSession::CitationContext(const ReferenceState& reference) const {
  const Ovalith::CitFmtRec& citation = Style().citation;
  EntryContext context;
  context.record = reference.record;
  context.authorFormat = &citation.authorFormat;
  context.editorFormat = &citation.authorFormat;
  context.titleCapitalization = Style().bibliography.titleCapitalization;
  context.twoDigitYear = citation.useTwoDigitYear;
  context.number = reference.number;
  context.yearLetter = reference.yearLetter;
  const std::wstring letter = GroupLetter(reference);
  if (!letter.empty()) {
    const Ovalith::GroupedRefsRec& grouped = citation.groupedRefs;
    switch (grouped.letterNumberFormat) {
      case 0:
        context.numberLetter = letter;
        break;
      case 1:
        context.numberLetter = grouped.letterPrefix.text + letter + grouped.letterSuffix.text;
        break;
      case 3:
        context.numberLetter = L"." + letter;
        break;
      default:  // the number alone
        break;
    }
  }
  context.titleAfterAuthor = reference.titleAfterAuthor;
  context.authorOptions = reference.citationNames;
  // The initials rule of citation names: bit 0x40 keeps initials for the first author.
  if (citation.namesInitialsFormat & 0x40) context.authorOptions.initialsFirstOnly = true;
  return context;
}

std::wstring FormatSession::GroupLetter(const ReferenceState& reference) const {
  const Ovalith::GroupedRefsRec& grouped = Style().citation.groupedRefs;
  if (!grouped.useGroupedRefs || !grouped.useLetters) return {};
  if (!reference.groupLead && reference.groupMembers.empty()) return {};
  // a to z, then aa, ab...
  const wchar_t first = grouped.letterStyle == 1 ? L'A' : L'a';
  std::wstring letter;
  for (int n = reference.groupIndex; n >= 0; n = n / 26 - 1)
    letter.insert(letter.begin(), static_cast<wchar_t>(first + n % 26));
  return letter;
}

}  // namespace OZ::Format
