/*
 * Copies bytes between a caller's buffer and borrowed data: reads advance a position, while writes
 * append at the end without moving it.
 */
#include "app/library/Window/IDatabaseScrapSinkImp.h"

#include <cstring>

bool IDatabaseScrapSinkImp::Read(void* buffer, std::int64_t count) {
  // Comparing with the remainder avoids a sum that could overflow. At position 8 of 10, a count of
  // 3 fails.
  if (count < 0 || m_position > m_data.size() ||
      static_cast<std::uint64_t>(count) > m_data.size() - m_position)
    return false;
  if (count == 0) return true;
  if (!buffer) return false;
  std::memcpy(buffer, m_data.data() + m_position, static_cast<std::size_t>(count));
  m_position += static_cast<std::size_t>(count);
  return true;
}

bool IDatabaseScrapSinkImp::Write(const void* buffer, std::int64_t count) {
  if (count < 0 || (count > 0 && !buffer)) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  m_data.insert(m_data.end(), bytes, bytes + count);
  return true;
}
