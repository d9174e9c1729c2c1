/*
 * Keeps the message and running state of one shared group's opening, and tells its owner when it
 * is destroyed.
 */
#include "app/groups/CSharedGroupsProgress.h"

#include "foundation/Common/CaughtFailure.h"

CSharedGroupsProgress::~CSharedGroupsProgress() {
  if (m_onRelease) m_onRelease(this);
}

void CSharedGroupsProgress::BeginProgress(std::int32_t, std::int32_t,
                                          const wchar_t* message) noexcept {
  try {
    m_message = message ? message : L"";
  } catch (...) {
    Common::LogCaught();
  }
  // Set outside the try, so the opening counts as active even if copying the message failed.
  m_active = true;
  m_cancelled = false;
}

bool CSharedGroupsProgress::EndProgress() noexcept {
  m_active = false;
  return !m_cancelled;
}
