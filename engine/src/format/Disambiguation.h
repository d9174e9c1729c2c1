#pragma once

#include <functional>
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
  // How a reference cites, when another than the session's rendering answers it (one that
  // knows it from before, for a reference not read).
  using SignatureFn = std::function<std::wstring(const ReferenceState&)>;

  explicit Disambiguation(FormatSession& session, SignatureFn signature = {})
      : m_session(session), m_signature(std::move(signature)) {}

  void Resolve(const std::vector<ReferenceState*>& bibliographyOrder);
  // How a reference cites, as plain text, with what has been decided for it so far.
  std::wstring Signature(const ReferenceState& reference) const;
  // The same, always rendered from its record.
  std::wstring Rendered(const ReferenceState& reference) const;

 private:
  void Remedy(std::vector<ReferenceState*> alike, int step);

  FormatSession& m_session;
  SignatureFn m_signature;
};

}  // namespace OZ::Format
