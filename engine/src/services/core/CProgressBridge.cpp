/*
 * Ties the life of one progress run to an object: the constructor takes a reference and begins the
 * run, the destructor ends it and gives the reference back.
 */
#include "engine/src/services/core/CProgressBridge.h"

#include <algorithm>
#include <climits>

namespace ozcore {

CProgressBridge::CProgressBridge(HVServices::IProgress* progress, std::wstring prompt,
                                 std::size_t total)
    : m_progress(progress), m_prompt(std::move(prompt)), m_total(total) {
  if (m_progress) {
    m_progress->AddRef();
    // Sizes beyond INT32_MAX are capped, as the progress object counts in 32 bits.
    m_progress->BeginProgress(
        0, static_cast<std::int32_t>(std::min<std::size_t>(m_total, INT32_MAX)), m_prompt.c_str());
    m_begun = true;
  }
}

CProgressBridge::~CProgressBridge() {
  if (m_progress) {
    if (m_begun && !m_progress->EndProgress()) m_cancelled = true;
    m_progress->Release();
  }
}

OZ::Store::ProgressFn CProgressBridge::Fn() {
  if (!m_progress) return {};
  // The function captures this, so the bridge must outlive every call the store makes to it.
  return [this](std::size_t done, std::size_t) {
    if (!m_progress->UpdateProgress(
            static_cast<std::int32_t>(std::min<std::size_t>(done, INT32_MAX)))) {
      m_cancelled = true;
      return false;
    }
    return true;
  };
}

}  // namespace ozcore
