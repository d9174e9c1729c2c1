/*
 * Keeps a growable array of CString objects in one raw buffer: the first m_nSize slots hold
 * constructed strings, and the slots from there up to m_nMaxSize are uninitialised memory. Growth
 * runs through SetSize, which constructs, destroys and reallocates, while RemoveAt and FreeExtra
 * adjust the buffer themselves. Add, SetAtGrow and InsertAt copy their text before resizing,
 * because the source may live in the buffer that is about to be freed.
 */
#include "mfc/CStringArray.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "mfc/CArchive.h"
#include "mfc/CMemoryException.h"

namespace {

// Returns raw memory with no CString constructed in it, to be released with ::operator delete. The
// nothrow form lets a failure surface as the MFC memory exception instead of std::bad_alloc.
CString* AllocateStrings(int count) {
  void* raw = ::operator new(static_cast<std::size_t>(count) * sizeof(CString), std::nothrow);
  if (raw == nullptr) AfxThrowMemoryException();
  return static_cast<CString*>(raw);
}

void CheckIndex(int index, int size) {
  if (index < 0 || index >= size) throw std::out_of_range("string array index");
}

}  // namespace

void ConstructElements(CString* elements, int count) {
  for (int i = 0; i < count; ++i)
    new (&elements[i]) CString;
}

void DestructElements(CString* elements, int count) {
  for (int i = 0; i < count; ++i)
    elements[i].~CString();
}

// Assigns rather than constructs, so the target slots must already hold live strings.
void CopyElements(CString* target, const CString* source, int count) {
  for (int i = 0; i < count; ++i)
    target[i] = source[i];
}

void SerializeElements(CArchive& archive, CString* elements, int count) {
  for (int i = 0; i < count; ++i) {
    if (archive.IsStoring()) {
      archive << elements[i];
    } else {
      archive >> elements[i];
    }
  }
}

CStringArray::~CStringArray() {
  SetSize(0);
}

void CStringArray::SetSize(int newSize, int growBy) {
  if (newSize < 0) throw std::length_error("negative string array size");
  // A growBy of -1 keeps the current step.
  if (growBy != -1) m_nGrowBy = growBy;
  // Size 0 gives the buffer back, whereas shrinking to any other size keeps the capacity.
  if (newSize == 0) {
    if (m_pData != nullptr) {
      DestructElements(m_pData, m_nSize);
      ::operator delete(m_pData);
    }
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return;
  }
  if (newSize <= m_nMaxSize) {
    if (newSize > m_nSize) {
      ConstructElements(m_pData + m_nSize, newSize - m_nSize);
    } else {
      // An unchanged size also lands here, with a count of 0, and destroys nothing.
      DestructElements(m_pData + newSize, m_nSize - newSize);
    }
    m_nSize = newSize;
    return;
  }
  int step = m_nGrowBy;
  // The automatic step is an eighth of the size, held between 4 and 1024: a full array of 100
  // grows by 12 to 112, and the first Add to an empty one reserves 4.
  if (step == 0) step = std::min(1024, std::max(4, m_nSize / 8));
  // Taking the larger value covers a request beyond one step, and 64-bit arithmetic keeps the sum
  // from overflowing int.
  const long long wanted = std::max<long long>(newSize, static_cast<long long>(m_nMaxSize) + step);
  if (wanted > std::numeric_limits<int>::max() / static_cast<long long>(sizeof(CString)))
    AfxThrowMemoryException();
  const int capacity = static_cast<int>(wanted);
  CString* fresh = AllocateStrings(capacity);
  // CString is one pointer: moving the elements is a bitwise move.
  for (int i = 0; i < m_nSize; ++i)
    new (&fresh[i]) CString(std::move(m_pData[i]));
  // Moved-from strings are still objects, so they need their destructors before the memory goes.
  DestructElements(m_pData, m_nSize);
  ConstructElements(fresh + m_nSize, newSize - m_nSize);
  ::operator delete(m_pData);
  m_pData = fresh;
  m_nSize = newSize;
  m_nMaxSize = capacity;
}

void CStringArray::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  if (m_nSize == 0) {
    SetSize(0);
    return;
  }
  // Allocating first means a failure throws while the array is still unchanged.
  CString* fresh = AllocateStrings(m_nSize);
  for (int i = 0; i < m_nSize; ++i)
    new (&fresh[i]) CString(std::move(m_pData[i]));
  DestructElements(m_pData, m_nSize);
  ::operator delete(m_pData);
  m_pData = fresh;
  m_nMaxSize = m_nSize;
}

const CString& CStringArray::GetAt(int index) const {
  CheckIndex(index, m_nSize);
  return m_pData[index];
}

CString& CStringArray::ElementAt(int index) {
  CheckIndex(index, m_nSize);
  return m_pData[index];
}

void CStringArray::SetAt(int index, const wchar_t* text) {
  CheckIndex(index, m_nSize);
  m_pData[index] = text;
}

// A null text is stored as an empty string, and slots between the old end and index become empty
// strings.
void CStringArray::SetAtGrow(int index, const wchar_t* text) {
  if (index < 0) throw std::out_of_range("string array index");
  const CString copy(text == nullptr ? CString() : CString(std::wstring_view(text)));
  if (index >= m_nSize) SetSize(index + 1);
  m_pData[index] = copy;
}

int CStringArray::Add(const CString& text) {
  const CString copy(text);  // text may be an element
  const int index = m_nSize;
  SetSize(m_nSize + 1);
  m_pData[index] = copy;
  return index;
}

int CStringArray::Append(const CStringArray& other) {
  const int start = m_nSize;
  // Read before SetSize, which would change other.m_nSize when the array is appended to itself.
  const int count = other.m_nSize;
  if (&other == this) {
    SetSize(start + count);
    CopyElements(m_pData + start, m_pData, count);
  } else {
    SetSize(start + count);
    CopyElements(m_pData + start, other.m_pData, count);
  }
  return start;
}

void CStringArray::Copy(const CStringArray& other) {
  if (&other == this) return;
  SetSize(other.m_nSize);
  CopyElements(m_pData, other.m_pData, other.m_nSize);
}

void CStringArray::InsertEmpty(int index, int count) {
  if (index < 0 || count < 0) throw std::out_of_range("string array index");
  if (count == 0) return;
  // At or past the end there is nothing to shift; SetSize fills the gap and the new slots with
  // empty strings.
  if (index >= m_nSize) {
    SetSize(index + count);
    return;
  }
  const int oldSize = m_nSize;
  SetSize(oldSize + count);
  // Works from the back because the ranges may overlap. With 5 strings, index 1 and count 2, slots
  // 1 to 4 move to 3 to 6, and slots 1 and 2 are then emptied.
  std::move_backward(m_pData + index, m_pData + oldSize, m_pData + oldSize + count);
  for (int i = index; i < index + count; ++i)
    m_pData[i].Empty();
}

void CStringArray::InsertAt(int index, const CString& text, int count) {
  const CString copy(text);
  InsertEmpty(index, count);
  for (int i = index; i < index + count; ++i)
    m_pData[i] = copy;
}

void CStringArray::InsertAt(int start, const CStringArray* other) {
  if (other == nullptr || other->m_nSize == 0) return;
  // A copy first, in case other is this array.
  std::vector<CString> copies(other->m_pData, other->m_pData + other->m_nSize);
  InsertEmpty(start, static_cast<int>(copies.size()));
  for (std::size_t i = 0; i < copies.size(); ++i)
    m_pData[start + static_cast<int>(i)] = copies[i];
}

void CStringArray::RemoveAt(int index, int count) {
  // Comparing count with m_nSize - index avoids the overflow that index + count could cause.
  if (index < 0 || count < 0 || index > m_nSize || count > m_nSize - index)
    throw std::out_of_range("string array index");
  std::move(m_pData + index + count, m_pData + m_nSize, m_pData + index);
  // The tail has moved down, so the surplus slots are at the end: removing 2 of 5 at index 1
  // destroys slots 3 and 4. The capacity stays as it was.
  DestructElements(m_pData + m_nSize - count, count);
  m_nSize -= count;
}

void CStringArray::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive.WriteCount(static_cast<std::uint32_t>(m_nSize));
    SerializeElements(archive, m_pData, m_nSize);
  } else {
    // The count is read before the old strings are dropped, so a read that throws here leaves the
    // array intact.
    const std::uint32_t count = archive.ReadCount();
    RemoveAll();
    // Grows with the elements read, so a hostile count reserves nothing.
    for (std::uint32_t i = 0; i < count; ++i) {
      CString text;
      archive >> text;
      Add(text);
    }
  }
}
