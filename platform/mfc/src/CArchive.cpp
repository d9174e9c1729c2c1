/*
 * Buffers a byte stream between typed values and a CFile, in one direction set by the mode. While
 * storing, the bytes from start to current wait to be written and those from current to max are
 * free room; while loading, current to max holds bytes read from the file but not yet consumed.
 * The typed operators go through Put and Take, which keep integers in little-endian order, and
 * bulk data goes through Read and Write. Flush empties the buffer or gives unread bytes back to
 * the file. Once Close or Abort has dropped the file, Flush does nothing.
 */
#include "mfc/CArchive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "mfc/CArchiveException.h"
#include "mfc/CFile.h"
#include "mfc/CMemoryException.h"
#include "platform/mfc/src/TextCodec.h"

CArchive::CArchive(CFile* file, unsigned mode, int bufferSize, void* buffer)
    : m_nMode(mode), m_pFile(file), m_bUserBuf(false) {
  // A size below 128 is raised to 128, and the caller's buffer is dropped with it because it is
  // too small for the new size. A request for 64 bytes with a buffer therefore ends with 128 bytes
  // allocated here.
  if (bufferSize < 128) {
    bufferSize = 128;
    buffer = nullptr;
  }
  m_nBufSize = static_cast<unsigned>(bufferSize);
  if (buffer != nullptr) {
    m_lpBufStart = static_cast<std::uint8_t*>(buffer);
    m_bUserBuf = true;
  } else {
    m_lpBufStart = new std::uint8_t[m_nBufSize];
  }
  // Storing starts with an empty buffer to fill, loading with nothing buffered.
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

CArchive::~CArchive() {
  // No exception may leave a destructor, so a failure of this last flush is swallowed. A caller
  // that needs to know about it must call Close first.
  if (m_pFile != nullptr && (m_nMode & bNoFlushOnDelete) == 0) {
    try {
      Flush();
    } catch (MacMFC::CException* e) {
      e->Delete();
    } catch (...) {
    }
  }
  if (!m_bUserBuf) delete[] m_lpBufStart;
}

void CArchive::Close() {
  if (m_pFile == nullptr) return;
  // Flush may throw, and then the file is still attached when the exception leaves.
  Flush();
  m_pFile = nullptr;
}

// Drops the file along with the buffered bytes: nothing is written, and the file position is not
// moved back.
void CArchive::Abort() {
  m_pFile = nullptr;
  if (IsLoading()) {
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
  } else {
    m_lpBufCur = m_lpBufStart;
  }
}

void CArchive::CheckStoring() const {
  if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
}

void CArchive::CheckLoading() const {
  if (IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
}

void CArchive::Flush() {
  if (m_pFile == nullptr) return;
  if (IsStoring()) {
    if (m_lpBufCur != m_lpBufStart) {
      const auto n = static_cast<unsigned>(m_lpBufCur - m_lpBufStart);
      m_lpBufCur = m_lpBufStart;  // emptied first, so a failed write is not repeated
      m_pFile->Write(m_lpBufStart, n);
    }
    m_pFile->Flush();
  } else {
    // The file position is ahead of the reader by the unread bytes. After reading 4096 and
    // consuming 100, it moves back by 3996, so the next user of the file continues where the
    // archive stopped.
    if (m_lpBufCur != m_lpBufMax) {
      const auto unread = static_cast<std::int64_t>(m_lpBufMax - m_lpBufCur);
      (void)m_pFile->Seek(-unread, CFile::current);
    }
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
  }
}

// Makes at least count contiguous bytes available at the current pointer or throws endOfFile.
// Unread bytes move to the front first, because a value may begin in the old buffer and end in the
// next read.
void CArchive::FillBuffer(unsigned count) {
  CheckLoading();
  if (count > m_nBufSize) AfxThrowArchiveException(CArchiveException::endOfFile);
  const auto unread = static_cast<unsigned>(m_lpBufMax - m_lpBufCur);
  if (unread >= count) return;
  if (m_pFile == nullptr) AfxThrowArchiveException(CArchiveException::endOfFile);
  std::memmove(m_lpBufStart, m_lpBufCur, unread);
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = m_lpBufStart + unread;
  // A read may deliver less than asked, so it repeats until count is reached. It asks for all the
  // free room to spare later calls.
  while (static_cast<unsigned>(m_lpBufMax - m_lpBufCur) < count) {
    const auto room = static_cast<unsigned>(m_lpBufStart + m_nBufSize - m_lpBufMax);
    const unsigned got = m_pFile->Read(m_lpBufMax, room);
    if (got == 0) break;
    m_lpBufMax += got;
  }
  if (static_cast<unsigned>(m_lpBufMax - m_lpBufCur) < count)
    AfxThrowArchiveException(CArchiveException::endOfFile);
}

// Returns the number of bytes delivered. The end of the file gives a short count and no exception,
// so callers have to compare it with what they asked for.
unsigned CArchive::Read(void* buffer, unsigned count) {
  CheckLoading();
  if (count == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  unsigned remaining = count;

  unsigned take = std::min(remaining, static_cast<unsigned>(m_lpBufMax - m_lpBufCur));
  std::memcpy(out, m_lpBufCur, take);
  m_lpBufCur += take;
  out += take;
  remaining -= take;
  if (remaining == 0 || m_pFile == nullptr) return count - remaining;

  // Whole buffers go straight from the file.
  unsigned direct = remaining - remaining % m_nBufSize;
  // With a buffer of 4096 and 10000 bytes still wanted, 8192 are read directly and the last 1808
  // go through the buffer below.
  while (direct > 0) {
    const unsigned got = m_pFile->Read(out, direct);
    if (got == 0) return count - remaining;
    out += got;
    direct -= got;
    remaining -= got;
  }
  if (remaining == 0) return count;

  // The buffer has been used up, so it restarts. Whatever arrives beyond the remaining bytes stays
  // there for the next call.
  m_lpBufCur = m_lpBufMax = m_lpBufStart;
  while (static_cast<unsigned>(m_lpBufMax - m_lpBufStart) < remaining) {
    const auto room = static_cast<unsigned>(m_lpBufStart + m_nBufSize - m_lpBufMax);
    const unsigned got = m_pFile->Read(m_lpBufMax, room);
    if (got == 0) break;
    m_lpBufMax += got;
  }
  take = std::min(remaining, static_cast<unsigned>(m_lpBufMax - m_lpBufCur));
  std::memcpy(out, m_lpBufCur, take);
  m_lpBufCur += take;
  remaining -= take;
  return count - remaining;
}

void CArchive::Write(const void* buffer, unsigned count) {
  CheckStoring();
  if (count == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  unsigned take = std::min(count, static_cast<unsigned>(m_lpBufMax - m_lpBufCur));
  std::memcpy(m_lpBufCur, in, take);
  m_lpBufCur += take;
  in += take;
  count -= take;
  if (count == 0) return;
  if (m_pFile == nullptr)
    AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
  // The buffer is full here and must go out before the direct write, or the bytes would reach the
  // file out of order.
  Flush();
  const unsigned direct = count - count % m_nBufSize;
  if (direct > 0) {
    m_pFile->Write(in, direct);
    in += direct;
    count -= direct;
  }
  // What is left is smaller than the buffer, and Flush has just emptied that, so it fits.
  std::memcpy(m_lpBufCur, in, count);
  m_lpBufCur += count;
}

// Stores the low bytes of value, lowest first: 0x1234 in two bytes becomes 34 12. At most four
// bytes are asked for, and a buffer has at least 128, so there is room after a Flush.
void CArchive::Put(std::uint32_t value, unsigned bytes) {
  CheckStoring();
  if (static_cast<unsigned>(m_lpBufMax - m_lpBufCur) < bytes) {
    if (m_pFile == nullptr)
      AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    Flush();
  }
  for (unsigned i = 0; i < bytes; ++i)
    m_lpBufCur[i] = static_cast<std::uint8_t>(value >> (8 * i));
  m_lpBufCur += bytes;
}

// The reverse of Put. If the data runs out, FillBuffer throws before any byte of the value is
// consumed.
std::uint32_t CArchive::Take(unsigned bytes) {
  CheckLoading();
  if (static_cast<unsigned>(m_lpBufMax - m_lpBufCur) < bytes) FillBuffer(bytes);
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i)
    value |= std::uint32_t{m_lpBufCur[i]} << (8 * i);
  m_lpBufCur += bytes;
  return value;
}

// Counts below 65535 take two bytes. From 65535 on, the marker 0xFFFF comes first and four bytes
// follow; 65535 itself needs the long form because ReadCount takes it for the marker.
void CArchive::WriteCount(std::uint32_t count) {
  if (count < 0xFFFF) {
    *this << static_cast<std::uint16_t>(count);
  } else {
    *this << static_cast<std::uint16_t>(0xFFFF) << count;
  }
}

std::uint32_t CArchive::ReadCount() {
  std::uint16_t small;
  *this >> small;
  if (small != 0xFFFF) return small;
  std::uint32_t count;
  *this >> count;
  return count;
}

// Signed values pass through the unsigned type of the same width, so -1 is stored as FF, and the
// cast after Take brings the sign back.
CArchive& CArchive::operator<<(std::int8_t v) {
  Put(static_cast<std::uint8_t>(v), 1);
  return *this;
}
CArchive& CArchive::operator<<(std::uint8_t v) {
  Put(v, 1);
  return *this;
}
CArchive& CArchive::operator<<(std::int16_t v) {
  Put(static_cast<std::uint16_t>(v), 2);
  return *this;
}
CArchive& CArchive::operator<<(std::uint16_t v) {
  Put(v, 2);
  return *this;
}
CArchive& CArchive::operator<<(std::int32_t v) {
  Put(static_cast<std::uint32_t>(v), 4);
  return *this;
}
CArchive& CArchive::operator<<(std::uint32_t v) {
  Put(v, 4);
  return *this;
}
CArchive& CArchive::operator>>(std::int8_t& v) {
  v = static_cast<std::int8_t>(Take(1));
  return *this;
}
CArchive& CArchive::operator>>(std::uint8_t& v) {
  v = static_cast<std::uint8_t>(Take(1));
  return *this;
}
CArchive& CArchive::operator>>(std::int16_t& v) {
  v = static_cast<std::int16_t>(Take(2));
  return *this;
}
CArchive& CArchive::operator>>(std::uint16_t& v) {
  v = static_cast<std::uint16_t>(Take(2));
  return *this;
}
CArchive& CArchive::operator>>(std::int32_t& v) {
  v = static_cast<std::int32_t>(Take(4));
  return *this;
}
CArchive& CArchive::operator>>(std::uint32_t& v) {
  v = Take(4);
  return *this;
}

CArchive& operator<<(CArchive& archive, const CString& text) {
  if (archive.IsLoading())
    AfxThrowArchiveException(CArchiveException::readOnly, archive.m_strFileName);
  const std::string bytes = TextCodec::ToUtf8(text.View());
  // The byte count is stored as a signed 32-bit number ahead of the UTF-8 text, and the loading
  // operator rejects negative counts, so a longer text cannot be represented.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    AfxThrowArchiveException(CArchiveException::badIndex, archive.m_strFileName);
  archive << static_cast<std::int32_t>(bytes.size());
  archive.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  return archive;
}

CArchive& operator>>(CArchive& archive, CString& text) {
  std::int32_t count;
  archive >> count;
  if (count < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
  // Read in pieces, so a hostile count cannot reserve memory the data does not back.
  constexpr unsigned kPiece = 64 * 1024;
  std::string bytes;
  auto remaining = static_cast<unsigned>(count);
  while (remaining > 0) {
    const unsigned piece = std::min(remaining, kPiece);
    const std::size_t at = bytes.size();
    bytes.resize(at + piece);
    if (archive.Read(bytes.data() + at, piece) != piece)
      AfxThrowArchiveException(CArchiveException::endOfFile);
    remaining -= piece;
  }
  // Assigned only once all bytes have arrived, so an archive that ends early throws and leaves
  // text as it was.
  text = CString(std::wstring_view(TextCodec::FromUtf8OrLatin1(bytes)));
  return archive;
}
