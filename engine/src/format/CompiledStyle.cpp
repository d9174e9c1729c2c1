#include "engine/src/format/CompiledStyle.h"

namespace OZ::Format {

const Ovalith::GroupList* CompiledStyle::TemplateFor(const Ovalith::TemplateMap& templates,
                                                     std::int32_t localType) {
  auto own = templates.find(static_cast<std::int16_t>(localType));
  if (own != templates.end() && !own->second.groups.empty()) return &own->second.groups;
  auto generic = templates.find(Ovalith::kGenericTemplate);
  if (generic != templates.end() && !generic->second.groups.empty()) return &generic->second.groups;
  return nullptr;
}

}  // namespace OZ::Format
