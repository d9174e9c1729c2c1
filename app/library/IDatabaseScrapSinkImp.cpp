#include "app/library/IDatabaseScrapSinkImp.h"

#include <cstring>

#include "foundation/Common/CaughtFailure.h"

bool IDatabaseScrapSinkImp::Read(void* buffer, std::uint64_t count) noexcept {
  if (m_position > m_data.size() || count > m_data.size() - m_position) return false;
  if (count == 0) return true;
  if (!buffer) return false;
  std::memcpy(buffer, m_data.data() + m_position, static_cast<std::size_t>(count));
  m_position += static_cast<std::size_t>(count);
  return true;
}

bool IDatabaseScrapSinkImp::Write(const void* buffer, std::uint64_t count) noexcept {
  if (count == 0) return true;
  if (!buffer) return false;
  try {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    m_data.insert(m_data.end(), bytes, bytes + count);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}
