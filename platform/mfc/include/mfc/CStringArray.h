#pragma once

#include "mfc/CObject.h"
#include "mfc/CString.h"

// A growable array of strings. Growth: the larger of the wanted size and the
// allocated size plus the grow-by count; a grow-by of 0 means 4 below 40
// elements, else size / 8, at most 1024.
class CStringArray : public CObject {
 public:
  CStringArray() = default;
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;
  ~CStringArray() override;

  // Writes WriteCount of the size, then each string; loading replaces the contents.
  void Serialize(CArchive& archive) override;

  int GetSize() const { return m_nSize; }
  int GetCount() const { return m_nSize; }
  int GetUpperBound() const { return m_nSize - 1; }
  bool IsEmpty() const { return m_nSize == 0; }
  int GetAllocSize() const { return m_nMaxSize; }

  // A grow-by of -1 keeps the current one. New elements are empty, surplus
  // ones destroyed; size 0 frees everything.
  void SetSize(int newSize, int growBy = -1);
  void RemoveAll() { SetSize(0); }
  void FreeExtra();

  const CString& GetAt(int index) const;
  CString& ElementAt(int index);
  void SetAt(int index, const wchar_t* text);
  // An index past the end grows the array.
  void SetAtGrow(int index, const wchar_t* text);
  const CString& operator[](int index) const { return GetAt(index); }
  CString& operator[](int index) { return ElementAt(index); }
  const CString* GetData() const { return m_pData; }

  int Add(const CString& text);
  // Returns the index of the first appended element.
  int Append(const CStringArray& other);
  void Copy(const CStringArray& other);
  void InsertEmpty(int index, int count);
  void InsertAt(int index, const CString& text, int count = 1);
  void InsertAt(int start, const CStringArray* other);
  void RemoveAt(int index, int count = 1);

 private:
  CString* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
};

// Element helpers for arrays of strings.
void ConstructElements(CString* elements, int count);
void DestructElements(CString* elements, int count);
void CopyElements(CString* target, const CString* source, int count);
void SerializeElements(CArchive& archive, CString* elements, int count);
