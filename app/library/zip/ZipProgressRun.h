#pragma once

#include <string>

#include "HVServices/IProgress.h"

// Ends a progress run however the work ends, so no progress window stays up.
class ZipProgressRun {
 public:
  ZipProgressRun(HVServices::IProgress* progress, const std::wstring& prompt)
      : m_progress(progress) {
    if (m_progress) m_progress->BeginProgress(0, 100, prompt.c_str());
  }
  ~ZipProgressRun() {
    if (m_progress) (void)m_progress->EndProgress();
  }
  ZipProgressRun(const ZipProgressRun&) = delete;
  ZipProgressRun& operator=(const ZipProgressRun&) = delete;

 private:
  HVServices::IProgress* m_progress;
};
