/*
 * Implements a file in a block of memory, with a position, a logical size and a capacity. The
 * block is either allocated here or attached by the caller; m_bAutoDelete tells which, and only an
 * owned block is freed or reallocated. Seek, SetLength and Write ask GrowFile for capacity when
 * they need more, while the logical size changes separately.
 */
#include "mfc/CMemFile.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "mfc/CFileException.h"
#include "mfc/CMemoryException.h"

namespace {
constexpr int kBadSeek = 9;
}

CMemFile::CMemFile(unsigned growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(std::uint8_t* buffer, unsigned size, unsigned growBytes)
    : m_nGrowBytes(growBytes) {
  Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile() {
  if (m_lpBuffer != nullptr) Close();
}

void CMemFile::Attach(std::uint8_t* buffer, unsigned size, unsigned growBytes) {
  Close();
  m_lpBuffer = buffer;
  m_nGrowBytes = growBytes;
  m_nBufferSize = size;
  // With growth off, the block counts as existing contents and can be read at once. With growth
  // on, it is an empty buffer waiting for writes.
  m_nFileSize = growBytes == 0 ? size : 0;
  m_nPosition = 0;
  m_bAutoDelete = false;
}

// Hands the block to the caller without freeing it, including one allocated here, and leaves the
// object empty and ready for use.
std::uint8_t* CMemFile::Detach() {
  std::uint8_t* buffer = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = true;
  return buffer;
}

std::uint8_t* CMemFile::Alloc(std::size_t bytes) {
  return static_cast<std::uint8_t*>(std::malloc(bytes));
}

std::uint8_t* CMemFile::Realloc(std::uint8_t* block, std::size_t bytes) {
  return static_cast<std::uint8_t*>(std::realloc(block, bytes));
}

std::uint8_t* CMemFile::Memcpy(std::uint8_t* target, const std::uint8_t* source,
                               std::size_t bytes) {
  return static_cast<std::uint8_t*>(std::memcpy(target, source, bytes));
}

void CMemFile::Free(std::uint8_t* block) {
  std::free(block);
}

void CMemFile::GrowFile(std::uint64_t newLength) {
  if (newLength <= m_nBufferSize) return;
  // A growth step of zero means a fixed size, so running out of room is reported as lack of
  // memory.
  if (m_nGrowBytes == 0) AfxThrowMemoryException();
  // Rounds up to whole steps. Going from 100 bytes to 250 in steps of 64, the missing 150 need 3
  // steps, and the capacity becomes 292.
  const std::uint64_t steps = (newLength - m_nBufferSize + m_nGrowBytes - 1) / m_nGrowBytes;
  const std::uint64_t size = m_nBufferSize + steps * m_nGrowBytes;
  // Caps the capacity at 2^40 bytes, or at half the range of size_t where that is smaller, before
  // the narrowing casts below.
  if (size > std::numeric_limits<std::size_t>::max() / 2 || size > (std::uint64_t{1} << 40))
    AfxThrowMemoryException();
  std::uint8_t* fresh;
  if (m_lpBuffer == nullptr) {
    fresh = Alloc(static_cast<std::size_t>(size));
  } else if (m_bAutoDelete) {
    fresh = Realloc(m_lpBuffer, static_cast<std::size_t>(size));
  } else {
    // The caller's memory is not ours to reallocate: move into our own.
    fresh = Alloc(static_cast<std::size_t>(size));
    if (fresh != nullptr && m_nFileSize > 0)
      Memcpy(fresh, m_lpBuffer, static_cast<std::size_t>(m_nFileSize));
  }
  // The members change only after this test. A failed realloc leaves the old block valid, so the
  // file is still intact when the exception leaves.
  if (fresh == nullptr) AfxThrowMemoryException();
  m_lpBuffer = fresh;
  m_bAutoDelete = true;
  m_nBufferSize = size;
}

// Any origin other than current or end counts from the start. Moving past the end raises the
// capacity if needed but not the file size, and a later Write fills the gap with zeros.
std::uint64_t CMemFile::Seek(std::int64_t offset, unsigned from) {
  std::int64_t base = 0;
  if (from == current) base = static_cast<std::int64_t>(m_nPosition);
  if (from == end) base = static_cast<std::int64_t>(m_nFileSize);
  // The sum is checked before it is used: it must not be negative, and the upper limit is compared
  // by subtraction so that the test itself cannot overflow.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
    AfxThrowFileException(kBadSeek);
  const auto position = static_cast<std::uint64_t>(base + offset);
  if (position > m_nFileSize) GrowFile(position);
  m_nPosition = position;
  return m_nPosition;
}

void CMemFile::SetLength(std::uint64_t length) {
  if (length > m_nBufferSize) GrowFile(length);
  if (length > m_nFileSize)  // no stale memory shows through
    std::memset(m_lpBuffer + m_nFileSize, 0, static_cast<std::size_t>(length - m_nFileSize));
  if (m_nPosition > length) m_nPosition = length;
  m_nFileSize = length;
}

unsigned CMemFile::Read(void* buffer, unsigned count) {
  if (count == 0 || m_nPosition >= m_nFileSize) return 0;
  const std::uint64_t available = m_nFileSize - m_nPosition;
  const unsigned n = available < count ? static_cast<unsigned>(available) : count;
  Memcpy(static_cast<std::uint8_t*>(buffer), m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return n;
}

void CMemFile::Write(const void* buffer, unsigned count) {
  if (count == 0) return;
  // Room is made first, so if GrowFile throws, the position, size and contents are unchanged.
  if (m_nPosition + count > m_nBufferSize) GrowFile(m_nPosition + count);
  if (m_nPosition > m_nFileSize)  // a gap left by a seek past the end reads as zeros
    std::memset(m_lpBuffer + m_nFileSize, 0, static_cast<std::size_t>(m_nPosition - m_nFileSize));
  Memcpy(m_lpBuffer + m_nPosition, static_cast<const std::uint8_t*>(buffer), count);
  m_nPosition += count;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::Close() {
  if (m_lpBuffer != nullptr && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = true;
}
