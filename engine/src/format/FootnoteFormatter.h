#pragma once

#include <set>
#include <string>

#include "engine/src/format/CitationFormatter.h"
#include "engine/src/format/CitationRequest.h"
#include "engine/src/format/FormatSession.h"

namespace OZ::Format {

// Citations in notes, in document order: the full form the first time, the short form
// later (when the style has one), and the repeated-citation form ("Ibid.") for the work
// just cited. See docs/formatter/footnotes.md.
class FootnoteFormatter {
 public:
  explicit FootnoteFormatter(FormatSession& session) : m_session(session), m_citations(session) {}

  CStyledString Render(const CitationRequest& note);

 private:
  CStyledString Full(const ReferenceState& reference, const CiteRequest& cite,
                     const EntryContext& base) const;
  CStyledString Short(const ReferenceState& reference, const EntryContext& base) const;
  EntryContext Context(const ReferenceState& reference, const CiteRequest& cite) const;

  FormatSession& m_session;
  CitationFormatter m_citations;  // notes in the form of in-text citations
  std::set<std::string> m_cited;
  const ReferenceState* m_last = nullptr;
};

}  // namespace OZ::Format
