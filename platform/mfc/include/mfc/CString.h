#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "pf/ole/Types.h"

// The add-in's reference-counted wide string. The characters are zero-
// terminated and preceded by a header of three 32-bit integers: reference
// count, length and allocated length. Copies share the buffer until one of
// them changes it; a locked buffer (count -1) is never shared. Indexes and
// counts are in characters; a negative start or count counts as 0 and a range
// past the end is cut there.
class CString {
 public:
  CString();
  CString(const CString& other);
  CString(CString&& other) noexcept;
  // A pointer value of at most 0xFFFF is a string id and loads that string.
  CString(const wchar_t* text);  // NOLINT(google-explicit-constructor)
  CString(const wchar_t* text, int count);
  CString(std::wstring_view text);  // NOLINT(google-explicit-constructor)
  explicit CString(wchar_t ch, int repeat = 1);
  // UTF-8, or Windows Latin 1 when the bytes are not UTF-8.
  CString(const char* narrow);  // NOLINT(google-explicit-constructor)
  ~CString();

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const wchar_t* text);  // always text, never an id
  CString& operator=(wchar_t ch);
  CString& operator=(const char* narrow);

  int GetLength() const;
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty();
  wchar_t GetAt(int index) const;
  wchar_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, wchar_t ch);
  operator const wchar_t*() const { return m_pchData; }  // NOLINT(google-explicit-constructor)
  std::wstring_view View() const { return {m_pchData, static_cast<std::size_t>(GetLength())}; }

  CString& operator+=(const CString& other);
  CString& operator+=(const wchar_t* text);
  CString& operator+=(wchar_t ch);

  int Compare(const wchar_t* text) const;
  int CompareNoCase(const wchar_t* text) const;

  // A private buffer for at least minLength characters, to be written and
  // then released.
  wchar_t* GetBuffer(int minLength);
  wchar_t* GetBufferSetLength(int length);
  // newLength -1 measures the text up to its terminator.
  void ReleaseBuffer(int newLength = -1);
  void FreeExtra();
  wchar_t* LockBuffer();
  void UnlockBuffer();

  int Find(wchar_t ch) const { return Find(ch, 0); }
  int Find(wchar_t ch, int start) const;
  int Find(const wchar_t* text) const { return Find(text, 0); }
  int Find(const wchar_t* text, int start) const;
  int ReverseFind(wchar_t ch) const;
  int FindOneOf(const wchar_t* set) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const wchar_t* set) const;
  CString SpanExcluding(const wchar_t* set) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  // Return the new length.
  int Insert(int index, wchar_t ch);
  int Insert(int index, const wchar_t* text);
  int Delete(int index, int count = 1);
  // Return the number of replacements or removals.
  int Replace(wchar_t oldChar, wchar_t newChar);
  int Replace(const wchar_t* oldText, const wchar_t* newText);
  int Remove(wchar_t ch);
  void TrimLeft();
  void TrimLeft(wchar_t ch);
  void TrimLeft(const wchar_t* set);
  void TrimRight();
  void TrimRight(wchar_t ch);
  void TrimRight(const wchar_t* set);

  // printf-style with the platform's wide formatting: wide text is %ls.
  void Format(const wchar_t* format, ...);
  void Format(unsigned formatId, ...);
  void FormatV(const wchar_t* format, va_list args);

  // The add-in's localized string whose key is the id in decimal; false, and
  // the string unchanged, when the table has no such key.
  bool LoadString(unsigned id);

  [[nodiscard]] pf::ole::BSTR AllocSysString() const;
  // Replaces *target with a new string holding this text; returns it.
  pf::ole::BSTR SetSysString(pf::ole::BSTR* target) const;

  // The number of buffers sharing this one's (-1 locked); for tests.
  int GetRefCount() const;

 private:
  struct Data;
  Data* GetData() const;
  void Release();
  void AllocBuffer(int length);
  void AssignCopy(const wchar_t* text, int count);
  void CopyBeforeWrite();
  void ConcatInPlace(const wchar_t* text, int count);

  wchar_t* m_pchData;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const wchar_t* b);
CString operator+(const wchar_t* a, const CString& b);
CString operator+(const CString& a, wchar_t b);
CString operator+(wchar_t a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const wchar_t* b);
bool operator==(const wchar_t* a, const CString& b);
inline bool operator!=(const CString& a, const CString& b) {
  return !(a == b);
}
inline bool operator!=(const CString& a, const wchar_t* b) {
  return !(a == b);
}
inline bool operator!=(const wchar_t* a, const CString& b) {
  return !(a == b);
}
bool operator<(const CString& a, const CString& b);

// The shared empty string.
const CString& AfxGetEmptyString();
// Copies at most maxChars - 1 characters and a terminator; 0 when not found.
int AfxLoadString(unsigned id, wchar_t* buffer, unsigned maxChars);
// Skips n separators; false (and out empty) when the text ends first.
bool AfxExtractSubString(CString& out, const wchar_t* text, int n, wchar_t separator);
void AfxBSTR2CString(CString* out, pf::ole::BSTR text);
// hash = hash * 33 + character, from 0.
std::uint32_t HashKey(const wchar_t* text);
std::uint32_t HashKey(const char* text);
