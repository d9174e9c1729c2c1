/*
 * Holds a progress window from beginProgress to endProgress. If the window cannot be initialised
 * it is dropped, and each step then answers true, so the gathering runs on without one.
 */
#include "app/library/Window/SubjectBib/SubjectBibProgressWindow.h"

#include <algorithm>

#include "pf/String.h"

void SubjectBibProgressWindow::beginProgress(std::int64_t maximum) {
  m_window = pf::make<OZProgressWindowController>();
  if (!m_window->initWithPrompt_min_max(
          pf::String(), 0,
          static_cast<std::int32_t>(std::clamp<std::int64_t>(maximum, 0, INT32_MAX)))) {
    m_window = nullptr;
    return;
  }
  m_window->beginProgress();
}

bool SubjectBibProgressWindow::incrementProgress() {
  return !m_window || m_window->incrementProgress();
}

void SubjectBibProgressWindow::endProgress() {
  if (m_window) m_window->endProgress();
  m_window = nullptr;
}
