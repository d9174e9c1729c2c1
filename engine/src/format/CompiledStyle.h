#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/stylefile/BibStyleRec.h"

namespace OZ::Format {

// An output style ready to format with: its record and where it came from.
class CompiledStyle {
 public:
  CompiledStyle(std::wstring name, Ovalith::BibStyleRec style);

  const std::wstring& Name() const { return m_name; }
  const Ovalith::BibStyleRec& Style() const { return m_style; }

  // The template of a reference type: its own when it has items, else the generic one;
  // null when neither has items.
  static const Ovalith::GroupList* TemplateFor(const Ovalith::TemplateMap& templates,
                                               std::int32_t localType);

  // Whether the items, or any template of the map, show the field.
  static bool Shows(const Ovalith::GroupList& items, std::int32_t field);
  static bool Shows(const Ovalith::TemplateMap& templates, std::int32_t field);
  // Whether the bibliography's templates, the texts around its entries or its substitutes
  // show the field.
  static bool EntriesShow(const Ovalith::BibFmtRec& bibliography, std::int32_t field);
  // The entries show the Citation field, which costs a citation's rendering each.
  bool EntriesShowCitation() const { return m_entriesCite; }

 private:
  std::wstring m_name;
  Ovalith::BibStyleRec m_style;
  bool m_entriesCite = true;
};

}  // namespace OZ::Format
