#pragma once

#include <string>
#include <vector>

#include "engine/src/format/FormatSession.h"

namespace OZ::Format {

// References whose citations would read alike ("Smith, 2020" for two works) are told
// apart by the style's remedies, in this order, each only where it helps: the authors'
// initials, more authors, the title, a letter after the year (a, b, ... in bibliography
// order; the letter shows in the bibliography too). See docs/formatter/citations.md.
class Disambiguation {
 public:
  explicit Disambiguation(FormatSession& session) : m_session(session) {}

  void Resolve(const std::vector<ReferenceState*>& bibliographyOrder);
  // How a reference cites, as plain text, with what has been decided for it so far.
  std::wstring Signature(const ReferenceState& reference) const;

 private:
  void Remedy(std::vector<ReferenceState*> alike, int step);

  FormatSession& m_session;
};

}  // namespace OZ::Format
