#pragma once

#include <cstddef>
#include <cstdint>

#include "mfc/CFile.h"

// A file in memory. Memory it allocates comes from malloc, so a buffer taken
// with Detach is released with free.
class CMemFile : public CFile {
 public:
  // Empty, owning its memory, growing in steps of growBytes.
  explicit CMemFile(unsigned growBytes = 1024);
  // The caller's memory, not owned: with growBytes 0 a buffer to read from
  // (length = size), otherwise a buffer to write into (length 0).
  CMemFile(std::uint8_t* buffer, unsigned size, unsigned growBytes = 0);
  ~CMemFile() override;
  CMemFile(const CMemFile&) = delete;
  CMemFile& operator=(const CMemFile&) = delete;

  void Attach(std::uint8_t* buffer, unsigned size, unsigned growBytes = 0);
  // Hands the memory over and forgets it.
  std::uint8_t* Detach();

  std::uint64_t GetPosition() const override { return m_nPosition; }
  std::uint64_t Seek(std::int64_t offset, unsigned from) override;
  void SetLength(std::uint64_t length) override;
  std::uint64_t GetLength() const override { return m_nFileSize; }
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  void Abort() override { Close(); }
  void Flush() override {}
  void Close() override;

 protected:
  virtual std::uint8_t* Alloc(std::size_t bytes);
  virtual std::uint8_t* Realloc(std::uint8_t* block, std::size_t bytes);
  virtual std::uint8_t* Memcpy(std::uint8_t* target, const std::uint8_t* source, std::size_t bytes);
  virtual void Free(std::uint8_t* block);
  // Raises the buffer size in steps of grow-by to at least newLength; the
  // memory exception when it cannot grow.
  virtual void GrowFile(std::uint64_t newLength);

 private:
  unsigned m_nGrowBytes;
  std::uint64_t m_nPosition = 0;
  std::uint64_t m_nBufferSize = 0;
  std::uint64_t m_nFileSize = 0;
  std::uint8_t* m_lpBuffer = nullptr;
  bool m_bAutoDelete = true;
};
