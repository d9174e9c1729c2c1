#include "app/sync/Sync/SyncBagGuard.h"

SyncBagGuard::Reading::Reading(SyncBagGuard* guard) : m_guard(guard) {
  if (!m_guard) {
    m_open = true;
    return;
  }
  std::lock_guard lock(m_guard->m_lock);
  if (m_guard->m_closed) return;
  ++m_guard->m_reading;
  m_open = true;
}

void SyncBagGuard::Reading::End() {
  if (!m_open) return;
  m_open = false;
  if (!m_guard) return;
  std::lock_guard lock(m_guard->m_lock);
  if (--m_guard->m_reading == 0) m_guard->m_ended.notify_all();
}

void SyncBagGuard::Close() {
  std::unique_lock lock(m_lock);
  m_closed = true;
  m_ended.wait(lock, [this] { return m_reading == 0; });
}

bool SyncBagGuard::Closed() const {
  std::lock_guard lock(m_lock);
  return m_closed;
}
