/*
 * Loads a bundle and looks up its functions through short-lived native helpers; the state that
 * lasts between calls is m_bundle.
 */
#include "app/core/Services/CDLL.h"

#include "app/core/Services/_CNativeDLL.h"

namespace Ovalith::CP {

bool CDLL::load() {
  Private::_CNativeDLL native;
  return native.load(m_path, m_bundle);
}

void* CDLL::get_function(const char* name) const {
  Private::_CNativeDLL native;
  return native.get_function(m_bundle.get(), name);
}

std::string CDLL::load_error() const {
  if (m_bundle) return {};
  pf::Ref<pf::Bundle> probe = Private::_path_to_bundle(m_path);
  if (!probe) return "no bundle at this path";
  // Tries the load again to obtain its message; if it succeeds this time, there is none.
  if (probe->load()) return {};
  return probe->loadError();
}

}  // namespace Ovalith::CP
