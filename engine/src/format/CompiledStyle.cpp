/*
 * Picks the template a reference type formats with, and tells whether a field appears in a style's
 * item lists. The constructor searches the bibliography's lists once for the Citation field and
 * keeps the answer for later queries.
 */
#include "engine/src/format/CompiledStyle.h"

#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

CompiledStyle::CompiledStyle(std::wstring name, Ovalith::BibStyleRec style)
    : m_name(std::move(name)), m_style(std::move(style)) {
  // Reads m_style because the parameter has been moved from by now.
  m_entriesCite = EntriesShow(m_style.bibliography, Ovalith::FieldIDs::kCitation);
}

const Ovalith::GroupList* CompiledStyle::TemplateFor(const Ovalith::TemplateMap& templates,
                                                     std::int32_t localType) {
  auto own = templates.find(static_cast<std::int16_t>(localType));
  // A template present but without items counts as missing, so the generic one gets its turn. The
  // pointer returned points into the map and lasts no longer than it.
  if (own != templates.end() && !own->second.groups.empty()) return &own->second.groups;
  auto generic = templates.find(Ovalith::kGenericTemplate);
  if (generic != templates.end() && !generic->second.groups.empty()) return &generic->second.groups;
  return nullptr;
}

bool CompiledStyle::Shows(const Ovalith::GroupList& items, std::int32_t field) {
  for (const Ovalith::GroupRec& item : items)
    if (item.fieldId == field) return true;
  return false;
}

bool CompiledStyle::Shows(const Ovalith::TemplateMap& templates, std::int32_t field) {
  for (const auto& [type, format] : templates)
    if (Shows(format.groups, field)) return true;
  return false;
}

bool CompiledStyle::EntriesShow(const Ovalith::BibFmtRec& b, std::int32_t field) {
  const Ovalith::FieldSubstitutions& s = b.fieldSubstitutions;
  return Shows(b.templates, field) || Shows(b.startWith, field) || Shows(b.endWith, field) ||
         Shows(s.volumePagesGroups, field) || Shows(s.pmcidGroups, field) ||
         Shows(s.doiGroups, field) || Shows(s.editorTranslatorGroups, field);
}

}  // namespace OZ::Format
