#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/src/format/CompiledStyle.h"
#include "engine/src/format/FormatRecord.h"
#include "engine/src/format/NameListFormatter.h"
#include "engine/src/format/TemplateRenderer.h"

namespace OZ::Format {

// What the formatter decided for one reference of a job.
struct ReferenceState {
  const FormatRecord* record = nullptr;
  std::int64_t number = 0;                   // its bibliography number
  std::size_t firstCited = 0;                // order of its first citation (or of the list)
  std::wstring yearLetter;                   // telling apart works that would cite alike
  int titleAfterAuthor = 0;                  // the same, by the title (its form; 0 none)
  NameListFormatter::Options citationNames;  // the same, by initials or more names
  bool inBibliography = true;
  // Grouped references: the first reference of the group this one was first cited in
  // (null for none and for that first one), the others after the first, and the place in
  // the group (0 for the first).
  ReferenceState* groupLead = nullptr;
  std::vector<ReferenceState*> groupMembers;
  int groupIndex = 0;
};

// The style and the references of one formatting job.
class FormatSession {
 public:
  explicit FormatSession(std::shared_ptr<const CompiledStyle> style)
      : m_style(std::move(style)), m_renderer(*m_style) {}

  const CompiledStyle& Compiled() const { return *m_style; }
  const Ovalith::BibStyleRec& Style() const { return m_style->Style(); }
  const TemplateRenderer& Renderer() const { return m_renderer; }

  // Adds a reference once (by key); later calls answer the same state.
  ReferenceState& Add(const FormatRecord* record);
  ReferenceState* Find(const std::string& key);
  const std::vector<ReferenceState*>& InOrder() const { return m_order; }

  // A context for rendering in the citation part of the style.
  EntryContext CitationContext(const ReferenceState& reference) const;
  // The letter of a reference inside its group of references (a, b... or A, B...), empty
  // when the style letters no groups or the reference is in none.
  std::wstring GroupLetter(const ReferenceState& reference) const;

 private:
  std::shared_ptr<const CompiledStyle> m_style;
  TemplateRenderer m_renderer;
  std::unordered_map<std::string, std::unique_ptr<ReferenceState>> m_references;
  std::vector<ReferenceState*> m_order;
};

}  // namespace OZ::Format
