/*
 * Recovers a story's w:sdt elements as spans of atom indexes from the open and close decorations
 * around its atoms, and reads their role and properties from the w:sdtPr child. sdtSpans lists
 * spans in the order they close, so an inner one comes before the one around it. innermostSdt
 * takes such a list and uses sdtRole to consider only spans of the role asked for.
 */
#include "platform/word/src/ContentControls.h"

#include <string_view>
#include <utility>

#include "pf/word/Range.h"
#include "platform/word/src/Text.h"

namespace pf::word {

bool ContentControl::valid() const {
  return range_ && range_->valid();
}

}  // namespace pf::word

namespace pf::word::detail {

std::vector<SdtSpan> sdtSpans(const Story& s) {
  std::vector<SdtSpan> spans;
  struct Opened {
    const Deco* deco;
    std::int32_t at;
  };
  std::vector<Opened> open;
  // Decorations stand before the atom at index at, so that index is the first atom inside for an
  // open and one past the last for a close.
  auto visit = [&](const std::vector<Deco>& decos, std::int32_t at) {
    for (const Deco& d : decos) {
      if (d.kind == DecoKind::Open) {
        // Every open is stacked, not just w:sdt ones, so that each close pairs with its own open.
        // A close with nothing open is ignored, and an open never closed gives no span.
        open.push_back({&d, at});
      } else if (d.kind == DecoKind::Close && !open.empty()) {
        const Opened o = open.back();
        open.pop_back();
        if (o.deco->node && o.deco->node->name == "w:sdt")
          spans.push_back({o.at, at, o.deco->block, o.deco->node});
      }
    }
  };
  for (std::int32_t i = 0; i < s.size(); ++i) {
    const AtomRef a = s.atoms[i];
    if (a.extra && !a.extra->before.empty()) visit(a.extra->before, i);
  }
  // The tail's decorations follow the last atom; without this visit, controls that close at the
  // story's end would be lost.
  visit(s.tail, s.size());
  return spans;
}

SdtRole sdtRole(const xml::Node& sdt) {
  const xml::Node* pr = sdt.child("w:sdtPr");
  if (!pr) return SdtRole::Control;
  if (pr->child("w:citation")) return SdtRole::Citation;
  if (pr->child("w:bibliography")) return SdtRole::Bibliography;
  // A building block counts as a bibliography only when its gallery is "Bibliographies"; with
  // another gallery it is a plain control.
  if (const xml::Node* part = pr->child("w:docPartObj"))
    if (const xml::Node* gallery = part->child("w:docPartGallery");
        gallery && gallery->attrOr("w:val") == "Bibliographies")
      return SdtRole::Bibliography;
  return SdtRole::Control;
}

ContentControl::Properties sdtProperties(const xml::Node& sdt) {
  ContentControl::Properties p;
  const xml::Node* pr = sdt.child("w:sdtPr");
  if (!pr) return p;
  static constexpr std::pair<std::string_view, ContentControlType> kTypes[] = {
      {"w:richText", ContentControlType::RichText},
      {"w:text", ContentControlType::Text},
      {"w:picture", ContentControlType::Picture},
      {"w:comboBox", ContentControlType::ComboBox},
      {"w:dropDownList", ContentControlType::DropdownList},
      {"w:docPartObj", ContentControlType::BuildingBlockGallery},
      {"w:docPartList", ContentControlType::BuildingBlockGallery},
      {"w:date", ContentControlType::Date},
      {"w:group", ContentControlType::Group},
      {"w14:checkbox", ContentControlType::Checkbox},
      {"w15:repeatingSection", ContentControlType::RepeatingSection},
  };
  // If several children name a type, the last one wins; if none does, the default type stays.
  for (const auto& c : pr->children) {
    if (c->kind != xml::Node::Kind::Element) continue;
    for (const auto& [name, type] : kTypes)
      if (c->name == name) p.type = type;
  }
  if (const xml::Node* lock = pr->child("w:lock")) {
    const std::string v = lock->attrOr("w:val");
    // "sdtContentLocked" sets both flags, the other two values one each.
    p.lockContents = v == "contentLocked" || v == "sdtContentLocked";
    p.lockContentControl = v == "sdtLocked" || v == "sdtContentLocked";
  }
  if (const xml::Node* alias = pr->child("w:alias")) p.title = toUtf16(alias->attrOr("w:val"));
  if (const xml::Node* tag = pr->child("w:tag")) p.tag = toUtf16(tag->attrOr("w:val"));
  return p;
}

const SdtSpan* innermostSdt(const std::vector<SdtSpan>& spans, std::int32_t start, std::int32_t end,
                            SdtRole role) {
  const SdtSpan* found = nullptr;
  for (const SdtSpan& c : spans) {
    // An empty range at a control's first index is inside a block control but outside an inline
    // one: for a span from 5 to 9, position 5 counts only for a block, 6 to 8 for both, and 9 for
    // neither. A non-empty range must lie wholly within the span.
    const bool holds = start == end
                           ? (c.block ? c.start <= start : c.start < start) && start < c.end
                           : c.start <= start && end <= c.end;
    if (!holds || sdtRole(*c.node) != role) continue;
    // Spans close inner first: a later one that holds the range too is an outer one.
    if (!found || c.end - c.start < found->end - found->start) found = &c;
  }
  // Points into the caller's vector, so it lasts only as long as that vector is unchanged; null
  // when no span of the role holds the range.
  return found;
}

}  // namespace pf::word::detail
