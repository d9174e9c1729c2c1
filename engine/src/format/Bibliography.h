#pragma once

#include <cstdint>
#include <vector>

#include "engine/src/format/CitationRequest.h"
#include "engine/src/format/FormatRequest.h"
#include "engine/src/format/FormatSession.h"
#include "engine/src/format/FormattedItem.h"

namespace OZ::Format {

// The bibliography of a job's references: their order (the style's sort, or the order of
// first citation), their numbers, categories with headings, repeated authors, the layout
// texts around each entry and the hanging indent. See docs/formatter/bibliography.md.
class Bibliography {
 public:
  explicit Bibliography(FormatSession& session) : m_session(session) {}

  // Grouped references (when the style groups them): the references first cited together
  // in one citation share the number of the first of them and one entry. Call before
  // Arrange.
  void GroupCitedTogether(const std::vector<CitationRequest>& citations);
  // The writer's categories in place of the style's. Call before Arrange.
  void UseCategories(const std::vector<BibliographyCategory>& categories);
  // Orders and numbers the references that go into the bibliography (from `start`); the
  // order is kept when `keepOrder` is set (a record list formatted as it is listed).
  void Arrange(std::int64_t start, bool keepOrder);
  // The references in bibliography order, after Arrange.
  const std::vector<ReferenceState*>& Ordered() const { return m_ordered; }
  // The entries (and headings) in order, after Arrange.
  std::vector<FormattedItem> Render() const;
  // One entry, as it stands alone (no repeated-author replacement), or after `previous` as
  // Render writes it. An entry depends on the one before only through their authors: the
  // entries of record lists are kept on that (ListEntryCache).
  CStyledString RenderEntry(const ReferenceState& reference,
                            const ReferenceState* previous = nullptr) const;

 private:
  struct Section {
    const Ovalith::ReferenceGroup* category = nullptr;  // null: references of no category
    std::vector<ReferenceState*> references;
    std::int32_t own = -1;  // the writer's category's index, or -1
  };
  struct OwnCategory {
    Ovalith::ReferenceGroup group;  // the heading
    std::vector<const ReferenceState*> members;
  };
  EntryContext Context(const ReferenceState& reference) const;
  CStyledString Entry(const ReferenceState& reference, const ReferenceState* previous) const;
  // The template part of an entry (a grouped member's letter before it).
  CStyledString Body(const ReferenceState& reference, const ReferenceState* previous) const;

  FormatSession& m_session;
  std::vector<Section> m_sections;
  std::vector<ReferenceState*> m_ordered;
  std::vector<OwnCategory> m_own;
  bool m_useOwn = false;
};

}  // namespace OZ::Format
