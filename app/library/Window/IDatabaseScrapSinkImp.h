#pragma once

#include <cstdint>

#include "pf/Value.h"

// The engine's record scrap read from or written to pasteboard data (not owned): reads
// advance a position through the data. A read asking for more than is left fails and
// copies nothing, so that a short or forged scrap never reads past its end.
class IDatabaseScrapSinkImp {
 public:
  explicit IDatabaseScrapSinkImp(pf::Value::Data& data) : m_data(data) {}

  bool Read(void* buffer, std::int64_t count);
  bool Write(const void* buffer, std::int64_t count);
  std::size_t position() const { return m_position; }

 private:
  pf::Value::Data& m_data;
  std::size_t m_position = 0;
};
