#pragma once

#include <cstdint>

#include "mfc/CObject.h"

// The byte file that an archive drives.
class CFile : public CObject {
 public:
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  ~CFile() override = default;
  virtual std::uint64_t GetPosition() const = 0;
  // Throws CFileException (cause badSeek) for a position before the start.
  virtual std::uint64_t Seek(std::int64_t offset, unsigned from) = 0;
  virtual void SetLength(std::uint64_t length) = 0;
  virtual std::uint64_t GetLength() const = 0;
  // The count read; 0 at the end.
  virtual unsigned Read(void* buffer, unsigned count) = 0;
  virtual void Write(const void* buffer, unsigned count) = 0;
  virtual void Abort() = 0;
  virtual void Flush() = 0;
  virtual void Close() = 0;

  void SeekToBegin() { (void)Seek(0, begin); }
};
