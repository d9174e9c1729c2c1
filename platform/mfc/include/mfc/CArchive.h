#pragma once

#include <cstdint>

#include "mfc/CString.h"

class CFile;

// A buffered reader or writer of little-endian binary data over a CFile. The
// data carries no header, tags or padding. Failures throw CArchiveException*:
// cause 2 when storing into a loading archive, 4 when loading from a storing
// one, 3 when the data ends before an item does.
class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // A buffer size below 128 is raised to 128 with a buffer of its own; from
  // 128 on the caller's buffer is used when given. The file is not owned.
  CArchive(CFile* file, unsigned mode, int bufferSize = 4096, void* buffer = nullptr);
  // Flushes unless bNoFlushOnDelete is set or the archive was closed; a failure
  // of that flush is dropped, so call Close to see it.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  // Flushes, then detaches the file.
  void Close();
  // Detaches without flushing.
  void Abort();

  bool IsLoading() const { return (m_nMode & load) != 0; }
  bool IsStoring() const { return (m_nMode & load) == 0; }
  CFile* GetFile() const { return m_pFile; }

  // The count delivered; less than count only when the data ends.
  unsigned Read(void* buffer, unsigned count);
  void Write(const void* buffer, unsigned count);
  // Storing: writes the buffered bytes. Loading: gives unread buffered bytes
  // back to the file, so its position matches what was consumed.
  void Flush();
  // Makes at least count bytes available in the buffer, or throws cause 3.
  void FillBuffer(unsigned count);

  // Below 0xFFFF a 16-bit count; else 0xFFFF and a 32-bit count.
  void WriteCount(std::uint32_t count);
  std::uint32_t ReadCount();

  CArchive& operator<<(std::int8_t value);
  CArchive& operator<<(std::uint8_t value);
  CArchive& operator<<(std::int16_t value);
  CArchive& operator<<(std::uint16_t value);
  CArchive& operator<<(std::int32_t value);
  CArchive& operator<<(std::uint32_t value);
  CArchive& operator>>(std::int8_t& value);
  CArchive& operator>>(std::uint8_t& value);
  CArchive& operator>>(std::int16_t& value);
  CArchive& operator>>(std::uint16_t& value);
  CArchive& operator>>(std::int32_t& value);
  CArchive& operator>>(std::uint32_t& value);

  CString m_strFileName;  // named in exception reports

 private:
  void CheckStoring() const;
  void CheckLoading() const;
  void Put(std::uint32_t value, unsigned bytes);
  std::uint32_t Take(unsigned bytes);

  unsigned m_nMode;
  CFile* m_pFile;
  unsigned m_nBufSize;
  bool m_bUserBuf;
  std::uint8_t* m_lpBufStart;
  std::uint8_t* m_lpBufCur;
  std::uint8_t* m_lpBufMax;
};

// An int32 byte count, then the text as UTF-8 without a terminator.
CArchive& operator<<(CArchive& archive, const CString& text);
// Reads an int32 byte count and that many bytes as UTF-8 (Windows Latin 1 when
// they are not UTF-8). A negative count, or fewer bytes than announced, is the
// end of data (cause 3); memory grows only with the bytes actually read.
CArchive& operator>>(CArchive& archive, CString& text);
