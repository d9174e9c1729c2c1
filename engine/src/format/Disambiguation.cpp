/*
 * Tells references apart by rendering their citations, grouping equal texts and trying the style's
 * remedies on groups of two or more. Decisions are written into the ReferenceState objects, which
 * the next rendering reads, so a remedy is tested by applying it and grouping again.
 */
#include "engine/src/format/Disambiguation.h"

#include <algorithm>
#include <map>

namespace OZ::Format {

namespace {

constexpr int kSwitch = 0x40;

std::map<std::wstring, std::vector<ReferenceState*>> BySignature(
    const std::vector<ReferenceState*>& references, const Disambiguation& d) {
  std::map<std::wstring, std::vector<ReferenceState*>> groups;
  for (ReferenceState* r : references)
    groups[d.Signature(*r)].push_back(r);
  return groups;
}

// Counts a to z, then aa, ab and on. Index 27 gives b (27 % 26 = 1), leaves 1, which the loop test
// lowers to 0, and a goes in front: "ab".
std::wstring Letter(std::size_t index, bool upper) {
  std::wstring letters;
  std::size_t n = index;
  do {
    letters.insert(letters.begin(), static_cast<wchar_t>((upper ? L'A' : L'a') + n % 26));
    n = n / 26;
  } while (n-- > 0);
  return letters;
}

}  // namespace

std::wstring Disambiguation::Signature(const ReferenceState& reference) const {
  return m_signature ? m_signature(reference) : Rendered(reference);
}

std::wstring Disambiguation::Rendered(const ReferenceState& reference) const {
  const Ovalith::GroupList* items = CompiledStyle::TemplateFor(m_session.Style().citation.templates,
                                                               reference.record->LocalType());
  if (!items) return {};
  return m_session.Renderer().Render(*items, m_session.CitationContext(reference)).text;
}

void Disambiguation::Resolve(const std::vector<ReferenceState*>& order) {
  // An empty signature means nothing was rendered, for example for want of a template, so those
  // references are not treated as alike.
  for (auto& [signature, alike] : BySignature(order, *this))
    if (alike.size() > 1 && !signature.empty()) Remedy(alike, 0);
}

void Disambiguation::Remedy(std::vector<ReferenceState*> alike, int step) {
  const Ovalith::CitFmtRec& c = m_session.Style().citation;
  for (; step < 4; ++step) {
    // Each remedy is kept only where it tells at least two of them apart.
    std::vector<NameListFormatter::Options> names;
    std::vector<int> titles;
    for (ReferenceState* r : alike) {
      names.push_back(r->citationNames);
      titles.push_back(r->titleAfterAuthor);
    }
    bool applied = false;
    if (step == 0 && (c.ambiguousInitialsFormat & kSwitch)) {
      // The low six bits hold the setting and 0x40 switches it on: 0x42 applies the value 2.
      for (ReferenceState* r : alike)
        r->citationNames.initials = c.ambiguousInitialsFormat & 0x3F;
      applied = true;
    } else if (step == 1 && c.ambiguousExpandAuthors) {
      for (ReferenceState* r : alike)
        r->citationNames.listAll = true;
      applied = true;
    } else if (step == 2 && (c.ambiguousTitleFormat & kSwitch)) {
      // At least 1, since 0 stands for no title added.
      for (ReferenceState* r : alike)
        r->titleAfterAuthor = std::max(1, c.ambiguousTitleFormat & 0x3F);
      applied = true;
    } else if (step == 3 && (c.ambiguousLetterFormat & kSwitch)) {
      const bool upper = (c.ambiguousLetterFormat & 0x3F) == 2;
      std::vector<ReferenceState*> ordered = alike;
      // Letters follow the bibliography number, whatever order the group came in. They end the
      // search, so no regrouping follows.
      std::sort(
          ordered.begin(), ordered.end(),
          [](const ReferenceState* a, const ReferenceState* b) { return a->number < b->number; });
      for (std::size_t i = 0; i < ordered.size(); ++i)
        ordered[i]->yearLetter = Letter(i, upper);
      return;
    }
    if (!applied) continue;
    auto groups = BySignature(alike, *this);
    // Nothing was told apart: put back the options saved at this step, which still include earlier
    // remedies that helped, and try the next.
    if (groups.size() == 1) {
      for (std::size_t i = 0; i < alike.size(); ++i) {
        alike[i]->citationNames = names[i];
        alike[i]->titleAfterAuthor = titles[i];
      }
      continue;
    }
    // Of three alike, if initials single out one, it is finished and keeps them; the other two go
    // on from the next step as a group of their own.
    for (auto& [signature, still] : groups)
      if (still.size() > 1) Remedy(still, step + 1);
    return;
  }
}

}  // namespace OZ::Format
