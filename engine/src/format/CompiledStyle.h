#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/stylefile/BibStyleRec.h"

namespace OZ::Format {

// An output style ready to format with: its record and where it came from.
class CompiledStyle {
 public:
  CompiledStyle(std::wstring name, Ovalith::BibStyleRec style)
      : m_name(std::move(name)), m_style(std::move(style)) {}

  const std::wstring& Name() const { return m_name; }
  const Ovalith::BibStyleRec& Style() const { return m_style; }

  // The template of a reference type: its own when it has items, else the generic one;
  // null when neither has items.
  static const Ovalith::GroupList* TemplateFor(const Ovalith::TemplateMap& templates,
                                               std::int32_t localType);

 private:
  std::wstring m_name;
  Ovalith::BibStyleRec m_style;
};

}  // namespace OZ::Format
