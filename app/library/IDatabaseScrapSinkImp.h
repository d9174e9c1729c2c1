#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Refloom/IDatabaseScrap.h"

// The clipboard's bytes for the engine's scrap: writes append to the data, reads
// take the next bytes from a position that starts at 0. A read past the end
// copies nothing and answers false, so that data from the clipboard (which any
// program may write) can never be read beyond its end.
class IDatabaseScrapSinkImp : public Refloom::IDatabaseScrapSink {
 public:
  // The data is not owned and must outlive the sink.
  explicit IDatabaseScrapSinkImp(std::vector<std::uint8_t>& data) : m_data(data) {}

  bool Read(void* buffer, std::uint64_t count) noexcept override;
  bool Write(const void* buffer, std::uint64_t count) noexcept override;

 private:
  std::vector<std::uint8_t>& m_data;
  std::size_t m_position = 0;
};
