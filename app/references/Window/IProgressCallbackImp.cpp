/*
 * Tracks a progress run as plain numbers and displays nothing. BeginProgress opens a run at its
 * minimum and EndProgress closes it; between the two, the other calls answer true, and outside a
 * run they answer false and change nothing.
 */
#include "app/references/Window/IProgressCallbackImp.h"

#include <new>

namespace Refloom {

IProgressCallbackImp* IProgressCallbackImp::CreateInstance() noexcept {
  // A failed allocation gives null instead of throwing, which the noexcept requires.
  return new (std::nothrow) IProgressCallbackImp();
}

void IProgressCallbackImp::BeginProgress(std::int32_t min, std::int32_t max,
                                         const wchar_t*) noexcept {
  m_running = true;
  m_min = min;
  m_max = max;
  m_value = min;
}

void IProgressCallbackImp::BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                                                 const wchar_t* prompt) noexcept {
  BeginProgress(min, max, prompt);
}

bool IProgressCallbackImp::EndProgress() noexcept {
  m_running = false;
  return true;
}

bool IProgressCallbackImp::IncrementProgress() noexcept {
  if (!m_running) return false;
  if (m_value < m_max) ++m_value;
  return true;
}

bool IProgressCallbackImp::UpdateProgress(std::int32_t value) noexcept {
  if (!m_running) return false;
  // In a range of 0 to 10, 12 is kept as 10 and -3 as 0.
  m_value = value < m_min ? m_min : value > m_max ? m_max : value;
  return true;
}

bool IProgressCallbackImp::CheckProgress() noexcept {
  return m_running;
}

}  // namespace Refloom
