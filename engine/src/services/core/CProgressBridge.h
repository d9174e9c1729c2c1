#pragma once

#include <cstddef>
#include <string>

#include "HVServices/IProgress.h"
#include "engine/src/storage/RecordTable.h"

namespace ozcore {

// Drives an application progress object through a store operation: begins it
// before the first step, steps it as records are done (false from it cancels
// the operation), and always ends it.
class CProgressBridge {
 public:
  CProgressBridge(HVServices::IProgress* progress, std::wstring prompt, std::size_t total);
  ~CProgressBridge();
  CProgressBridge(const CProgressBridge&) = delete;
  CProgressBridge& operator=(const CProgressBridge&) = delete;

  // For the store; empty when there is no progress object.
  OZ::Store::ProgressFn Fn();
  bool Cancelled() const { return m_cancelled; }

 private:
  HVServices::IProgress* m_progress;
  std::wstring m_prompt;
  std::size_t m_total;
  bool m_begun = false;
  bool m_cancelled = false;
};

}  // namespace ozcore
