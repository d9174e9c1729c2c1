#include "engine/src/format/FormatJob.h"

#include "engine/src/format/Bibliography.h"
#include "engine/src/format/CitationFormatter.h"
#include "engine/src/format/Disambiguation.h"
#include "engine/src/format/FootnoteFormatter.h"
#include "engine/src/format/FormatSession.h"

namespace OZ::Format {

const FormatRecord* FormatJob::Record(const std::string& key, std::string& error) {
  if (auto it = m_records.find(key); it != m_records.end()) return it->second.get();
  std::unique_ptr<FormatRecord> record = m_loader(key, error);
  if (!record) return nullptr;
  return m_records.emplace(key, std::move(record)).first->second.get();
}

bool FormatJob::Preload(const std::vector<std::string>& keys, std::string& error) {
  for (const std::string& key : keys)
    if (!Record(key, error)) return false;
  return true;
}

bool FormatJob::Run(const FormatRequest& request, std::vector<FormattedItem>& out,
                    std::string& error) {
  std::shared_ptr<const CompiledStyle> style =
      m_styles.Load(request.style.empty() ? m_currentStyle : request.style, error);
  if (!style) return false;
  FormatSession session(style);
  const bool notesInBibliography = style->Style().footnote.includeInBibliography;
  for (const CitationRequest& group : request.citations) {
    for (const CiteRequest& cite : group.cites) {
      const FormatRecord* record = Record(cite.key, error);
      if (!record) return false;
      const bool known = session.Find(cite.key) != nullptr;
      ReferenceState& state = session.Add(record);
      // A reference only ever cited in notes goes into the bibliography as the style says.
      if (!known) state.inBibliography = !group.footnote || notesInBibliography;
      if (!group.footnote) state.inBibliography = true;
    }
  }
  for (const std::string& key : request.bibliographyKeys) {
    const FormatRecord* record = Record(key, error);
    if (!record) return false;
    session.Add(record).inBibliography = true;
  }

  Bibliography bibliography(session);
  bibliography.GroupCitedTogether(request.citations);
  if (!request.categories.empty()) bibliography.UseCategories(request.categories);
  bibliography.Arrange(request.startingNumber, false);
  Disambiguation(session).Resolve(bibliography.Ordered());

  CitationFormatter citations(session);
  FootnoteFormatter notes(session);
  for (const CitationRequest& group : request.citations) {
    FormattedItem item;
    item.kind = group.footnote ? FormattedItem::Kind::kFootnote : FormattedItem::Kind::kCitation;
    item.text = group.footnote ? notes.Render(group) : citations.Render(group);
    out.push_back(std::move(item));
  }
  if (request.bibliography) {
    std::vector<FormattedItem> entries = bibliography.Render();
    out.insert(out.end(), std::make_move_iterator(entries.begin()),
               std::make_move_iterator(entries.end()));
  }
  return true;
}

bool FormatJob::RunList(const FormatRequest& request, const std::vector<std::string>& keys,
                        std::vector<FormattedItem>& out, std::string& error) {
  std::shared_ptr<const CompiledStyle> style =
      m_styles.Load(request.style.empty() ? m_currentStyle : request.style, error);
  if (!style) return false;
  FormatSession session(style);
  for (const std::string& key : keys) {
    const FormatRecord* record = Record(key, error);
    if (!record) return false;
    session.Add(record);
  }
  Bibliography bibliography(session);
  bibliography.Arrange(request.startingNumber, !request.bibliographyOrder);
  Disambiguation(session).Resolve(bibliography.Ordered());
  out = bibliography.Render();
  return true;
}

}  // namespace OZ::Format
