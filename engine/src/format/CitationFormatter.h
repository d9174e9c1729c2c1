#pragma once

#include <set>
#include <string>

#include "engine/src/format/CitationRequest.h"
#include "engine/src/format/FormatSession.h"

namespace OZ::Format {

// In-text citations: one citation group at a time, in document order, so that later
// citations of a reference can be abbreviated. See docs/formatter/citations.md.
class CitationFormatter {
 public:
  explicit CitationFormatter(FormatSession& session) : m_session(session) {}

  CStyledString Render(const CitationRequest& group);

 private:
  FormatSession& m_session;
  std::set<std::string> m_cited;
};

}  // namespace OZ::Format
