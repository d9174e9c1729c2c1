/*
 * Forwards the engine's progress calls to the application's progress window and remembers whether
 * a run was cancelled. A run starts with one of the two Begin methods, which fetch the window
 * anew, and stops with EndProgress, which lets go of it.
 */
#include "engine/src/services/core/CProgressService.h"

#include "Refloom/IUIServicesCallback.h"
#include "engine/src/services/core/CProgressService.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"

#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"

namespace ozcore {

void CProgressService::Open() {
  m_cancelled = false;
  // Dropped first, so that without a callback the run has no window instead of the one from an
  // earlier run.
  m_window = nullptr;
  if (auto* ui = m_request.UIServices().Callback()) m_window = ui->GetProgressDialog();
}

void CProgressService::BeginProgress(std::int32_t min, std::int32_t max,
                                     const wchar_t* prompt) noexcept {
  Open();
  if (m_window) m_window->BeginProgress(min, max, prompt ? prompt : L"");
}

void CProgressService::BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                                             const wchar_t* prompt) noexcept {
  Open();
  if (m_window) m_window->BeginProgressNoCancel(min, max, prompt ? prompt : L"");
}

bool CProgressService::EndProgress() noexcept {
  bool going = !m_cancelled;
  // The window is asked first, so it is closed even when the run was already cancelled.
  if (m_window) going = m_window->EndProgress() && going;
  m_window = nullptr;
  m_cancelled = false;
  return going;
}

bool CProgressService::IncrementProgress() noexcept {
  // Cancelling sticks: once the window has answered false, later steps return false even if it
  // then answers true, until EndProgress or a new run resets it.
  if (m_window && !m_window->IncrementProgress()) m_cancelled = true;
  return !m_cancelled;
}

bool CProgressService::UpdateProgress(std::int32_t value) noexcept {
  if (m_window && !m_window->UpdateProgress(value)) m_cancelled = true;
  return !m_cancelled;
}

bool CProgressService::CheckProgress() noexcept {
  if (m_window && !m_window->CheckProgress()) m_cancelled = true;
  return !m_cancelled;
}

}  // namespace ozcore
