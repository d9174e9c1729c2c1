/*
 * Keeps the current output style's name in one object per runtime, and lets a scope replace it for
 * a while; nested scopes must end in reverse order.
 */
#include "app/styles/CGlobalStyleSettings.h"

#include <memory>

#include "pf/Runtime.h"

namespace Ovalith {

CGlobalStyleSettings& CGlobalStyleSettings::GetInstance() {
  return pf::Runtime::current().obtain<CGlobalStyleSettings>(
      [] { return std::make_shared<CGlobalStyleSettings>(); });
}

void CGlobalStyleSettings::SetOutputStyle(const std::wstring& name) {
  if (name != m_currentStyle) m_currentStyle = name;
}

// The old name is copied before SetOutputStyle overwrites it.
ScopedOutputStyle::ScopedOutputStyle(const std::wstring& name)
    : m_previous(CGlobalStyleSettings::GetInstance().CurrentStyle()) {
  CGlobalStyleSettings::GetInstance().SetOutputStyle(name);
}

ScopedOutputStyle::~ScopedOutputStyle() {
  CGlobalStyleSettings::GetInstance().SetOutputStyle(m_previous);
}

}  // namespace Ovalith
