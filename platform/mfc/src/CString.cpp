/*
 * Implements a wide string whose copies share one counted block until one of them changes.
 * m_pchData points at the characters, which follow a Data header in the same block; strings
 * without a block point at a static empty one. Changes first secure a private block, through
 * CopyBeforeWrite, AssignCopy, ConcatInPlace or GetBuffer, so other owners never see them. A count
 * of -1 marks a locked buffer, which is copied and not shared. Texts loaded by id come from
 * CAddinStringTable, and formatted texts are built apart before they are assigned.
 */
#include "mfc/CString.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <vector>

#include "mfc/CAddinStringTable.h"
#include "mfc/CMemoryException.h"
#include "pf/ole/Bstr.h"
#include "platform/mfc/src/TextCodec.h"

// Header of a character block. The text starts right behind it, which is why chars() is this + 1.
// Both lengths are in characters and leave out the terminator, for which AllocBuffer adds one
// more.
struct CString::Data {
  std::atomic<std::int32_t> refs;
  std::int32_t length;
  std::int32_t allocLength;
  wchar_t* chars() { return reinterpret_cast<wchar_t*>(this + 1); }
};

namespace {

// A larger atomic would change the layout of the header, which EmptyBlock repeats field by field.
static_assert(sizeof(std::atomic<std::int32_t>) == 4);

// Has the fields of Data followed by a terminator, so GetData and GetLength work on a string
// without a block and need no special case. Length 0 does not imply this block: after Delete, a
// string can keep a block of its own with no text in it.
struct EmptyBlock {
  std::atomic<std::int32_t> refs{-1};
  std::int32_t length = 0;
  std::int32_t allocLength = 0;
  wchar_t terminator = L'\0';
};
EmptyBlock gEmpty;

wchar_t* EmptyChars() {
  return &gEmpty.terminator;
}

// Does not cut anything: a length above 268435455, an eighth of the int range, throws. The limit
// leaves room to count the four-byte characters in bytes.
int Clamp(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max() / 8)) AfxThrowMemoryException();
  return static_cast<int>(n);
}

bool InSet(wchar_t ch, const wchar_t* set) {
  if (set == nullptr) return false;
  for (const wchar_t* p = set; *p != L'\0'; ++p) {
    if (*p == ch) return true;
  }
  return false;
}

}  // namespace

// --- storage -------------------------------------------------------------------

CString::Data* CString::GetData() const {
  return reinterpret_cast<Data*>(m_pchData) - 1;
}

// Points m_pchData at a new block with a count of 1, without releasing the old one, so callers
// start from an empty string or keep the old pointer. Only the terminator is set; the characters
// are left for the caller to fill.
void CString::AllocBuffer(int length) {
  if (length == 0) {
    m_pchData = EmptyChars();
    return;
  }
  if (length < 0 || length > std::numeric_limits<int>::max() / 8) AfxThrowMemoryException();
  void* block =
      std::malloc(sizeof(Data) + (static_cast<std::size_t>(length) + 1) * sizeof(wchar_t));
  if (block == nullptr) AfxThrowMemoryException();
  Data* data = new (block) Data;
  data->refs.store(1);
  data->length = length;
  data->allocLength = length;
  data->chars()[length] = L'\0';
  m_pchData = data->chars();
}

void CString::Release() {
  if (m_pchData != EmptyChars()) {
    Data* data = GetData();
    // A locked buffer (-1) is private and goes with its string.
    if (data->refs.load() < 0 || data->refs.fetch_sub(1) <= 1) {
      data->~Data();
      std::free(data);
    }
  }
  m_pchData = EmptyChars();
}

void CString::AssignCopy(const wchar_t* text, int count) {
  if (count <= 0) {
    Release();
    return;
  }
  // Reuses the block if nobody shares it and the text fits. A locked buffer counts as private here
  // and stays locked in place. The text may overlap the block, hence memmove.
  if (m_pchData != EmptyChars() && GetData()->refs.load() <= 1 && count <= GetData()->allocLength) {
    std::memmove(m_pchData, text, static_cast<std::size_t>(count) * sizeof(wchar_t));
    GetData()->length = count;
    m_pchData[count] = L'\0';
    return;
  }
  // text may lie in the old buffer, which goes only after the copy.
  CString fresh;
  fresh.AllocBuffer(count);
  std::memcpy(fresh.m_pchData, text, static_cast<std::size_t>(count) * sizeof(wchar_t));
  // After the swap, fresh holds the old block and releases it on return.
  std::swap(m_pchData, fresh.m_pchData);
}

// Gives this string its own block if others share the present one; callers do this before writing
// through m_pchData. The new block is only as large as the text, so spare room is not carried
// over.
void CString::CopyBeforeWrite() {
  if (m_pchData == EmptyChars()) return;
  Data* data = GetData();
  if (data->refs.load() > 1) {
    const wchar_t* old = m_pchData;
    const int length = data->length;
    AllocBuffer(length);
    std::memcpy(m_pchData, old, static_cast<std::size_t>(length) * sizeof(wchar_t));
    // The old share is given up only after the copy, so the block cannot disappear while it is
    // being read.
    if (data->refs.fetch_sub(1) <= 1) {  // the other owner went meanwhile
      data->~Data();
      std::free(data);
    }
  }
}

// --- construction ---------------------------------------------------------------

CString::CString() : m_pchData(EmptyChars()) {}

CString::CString(const CString& other) : m_pchData(EmptyChars()) {
  if (other.m_pchData == EmptyChars()) return;
  Data* data = other.GetData();
  // Sharing needs only a higher count. A locked source is copied, because its holder may still
  // write through the raw pointer.
  if (data->refs.load() >= 0) {
    data->refs.fetch_add(1);
    m_pchData = other.m_pchData;
  } else {
    AssignCopy(other.m_pchData, data->length);
  }
}

CString::CString(CString&& other) noexcept : m_pchData(other.m_pchData) {
  other.m_pchData = EmptyChars();
}

CString::CString(const wchar_t* text) : m_pchData(EmptyChars()) {
  if (text == nullptr) return;
  // A pointer value up to 65535 is a string id in the style of MAKEINTRESOURCE, not an address,
  // and must not be read as text. An id that is not found leaves the string empty.
  if (reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF) {
    LoadString(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text)));
    return;
  }
  AssignCopy(text, Clamp(std::wcslen(text)));
}

CString::CString(const wchar_t* text, int count) : m_pchData(EmptyChars()) {
  if (text == nullptr || count <= 0) return;
  AssignCopy(text, count);
}

CString::CString(std::wstring_view text) : m_pchData(EmptyChars()) {
  if (!text.empty()) AssignCopy(text.data(), Clamp(text.size()));
}

CString::CString(wchar_t ch, int repeat) : m_pchData(EmptyChars()) {
  if (repeat <= 0) return;
  AllocBuffer(repeat);
  std::wmemset(m_pchData, ch, static_cast<std::size_t>(repeat));
}

CString::CString(const char* narrow) : m_pchData(EmptyChars()) {
  *this = narrow;
}

CString::~CString() {
  Release();
}

CString& CString::operator=(const CString& other) {
  if (m_pchData == other.m_pchData) return *this;
  const bool otherLocked = other.m_pchData != EmptyChars() && other.GetData()->refs.load() < 0;
  const bool selfLocked = m_pchData != EmptyChars() && GetData()->refs.load() < 0;
  // If either side is locked, the characters are copied: a locked source must not be shared, and a
  // locked target keeps its own block when the text fits.
  if (otherLocked || selfLocked) {
    AssignCopy(other.m_pchData, other.GetLength());
  } else {
    // The new share is taken before the old one goes, which happens when copy is destroyed with
    // the swapped pointer.
    CString copy(other);
    std::swap(m_pchData, copy.m_pchData);
  }
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    Release();
    m_pchData = other.m_pchData;
    other.m_pchData = EmptyChars();
  }
  return *this;
}

CString& CString::operator=(const wchar_t* text) {
  if (text == nullptr) {
    Release();
  } else {
    AssignCopy(text, Clamp(std::wcslen(text)));
  }
  return *this;
}

CString& CString::operator=(wchar_t ch) {
  AssignCopy(&ch, 1);
  return *this;
}

CString& CString::operator=(const char* narrow) {
  if (narrow == nullptr) {
    Release();
    return *this;
  }
  const std::wstring wide = TextCodec::FromUtf8OrLatin1(narrow);
  AssignCopy(wide.data(), Clamp(wide.size()));
  return *this;
}

// --- access ---------------------------------------------------------------------

int CString::GetLength() const {
  return GetData()->length;
}

// Gives 0 for a string without a block, -1 for a locked buffer, and otherwise the number of
// strings that share the block.
int CString::GetRefCount() const {
  return m_pchData == EmptyChars() ? 0 : GetData()->refs.load();
}

void CString::Empty() {
  Release();
}

// An index outside the text gives a null character here and is ignored by SetAt, so neither
// reaches past the text.
wchar_t CString::GetAt(int index) const {
  return (index < 0 || index >= GetLength()) ? L'\0' : m_pchData[index];
}

void CString::SetAt(int index, wchar_t ch) {
  if (index < 0 || index >= GetLength()) return;
  CopyBeforeWrite();
  m_pchData[index] = ch;
}

void CString::ConcatInPlace(const wchar_t* text, int count) {
  if (count <= 0) return;
  const int length = GetLength();
  // Written as a subtraction so that adding the two lengths cannot overflow.
  if (count > std::numeric_limits<int>::max() / 8 - length) AfxThrowMemoryException();
  // A new block gets exactly the combined length, so repeated appends allocate each time unless an
  // earlier step left spare room. The text is copied before the old block goes, so it may lie
  // inside that block.
  if (m_pchData == EmptyChars() || GetData()->refs.load() > 1 ||
      length + count > GetData()->allocLength) {
    CString fresh;
    fresh.AllocBuffer(length + count);
    std::memcpy(fresh.m_pchData, m_pchData, static_cast<std::size_t>(length) * sizeof(wchar_t));
    std::memcpy(fresh.m_pchData + length, text, static_cast<std::size_t>(count) * sizeof(wchar_t));
    std::swap(m_pchData, fresh.m_pchData);
  } else {
    std::memmove(m_pchData + length, text, static_cast<std::size_t>(count) * sizeof(wchar_t));
    GetData()->length = length + count;
    m_pchData[length + count] = L'\0';
  }
}

CString& CString::operator+=(const CString& other) {
  const CString keep(other);  // other may be this string
  // For s += s, keep holds a second share of the block. That forces ConcatInPlace into a new block
  // and leaves the source untouched while it is copied.
  ConcatInPlace(keep.m_pchData, keep.GetLength());
  return *this;
}

CString& CString::operator+=(const wchar_t* text) {
  if (text != nullptr) ConcatInPlace(text, Clamp(std::wcslen(text)));
  return *this;
}

CString& CString::operator+=(wchar_t ch) {
  ConcatInPlace(&ch, 1);
  return *this;
}

int CString::Compare(const wchar_t* text) const {
  const std::wstring_view other = text == nullptr ? std::wstring_view() : std::wstring_view(text);
  const int c = View().compare(other);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(const wchar_t* text) const {
  const std::wstring_view a = View();
  const std::wstring_view b = text == nullptr ? std::wstring_view() : std::wstring_view(text);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Simple case folding maps one character to one character, so the German sharp s does not
    // match "ss". If the common part is equal, the shorter text comes first.
    const UChar32 ca = u_foldCase(static_cast<UChar32>(a[i]), U_FOLD_CASE_DEFAULT);
    const UChar32 cb = u_foldCase(static_cast<UChar32>(b[i]), U_FOLD_CASE_DEFAULT);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// --- buffer ---------------------------------------------------------------------

wchar_t* CString::GetBuffer(int minLength) {
  // Gives a writable private buffer with room for minLength characters and a terminator, keeping
  // the present text. The stored length does not follow what is written through the pointer, so
  // ReleaseBuffer has to set it afterwards.
  minLength = std::max(minLength, 0);
  // The static empty block has no room at all, so any positive length needs a new one. A real
  // block is replaced only if it is shared or too small.
  if (m_pchData == EmptyChars()
          ? minLength > 0
          : (GetData()->refs.load() > 1 || minLength > GetData()->allocLength)) {
    const int length = GetLength();
    CString fresh;
    fresh.AllocBuffer(std::max(minLength, length));
    std::memcpy(fresh.m_pchData, m_pchData, static_cast<std::size_t>(length) * sizeof(wchar_t));
    fresh.GetData()->length = length;
    fresh.m_pchData[length] = L'\0';
    std::swap(m_pchData, fresh.m_pchData);
  }
  return m_pchData;
}

// Sets the length at once, so a smaller value cuts the text. Characters beyond the old text have
// no defined content until the caller writes them.
wchar_t* CString::GetBufferSetLength(int length) {
  GetBuffer(length);
  if (m_pchData != EmptyChars()) {
    GetData()->length = std::max(length, 0);
    m_pchData[GetData()->length] = L'\0';
  }
  return m_pchData;
}

void CString::ReleaseBuffer(int newLength) {
  if (m_pchData == EmptyChars()) return;
  CopyBeforeWrite();
  Data* data = GetData();
  // A negative length asks for a search for the terminator, which stops at the end of the
  // allocated room if there is none. A length that is too large is cut to that room below.
  if (newLength < 0) newLength = static_cast<int>(::wcsnlen(m_pchData, data->allocLength));
  newLength = std::min(newLength, data->allocLength);
  data->length = newLength;
  m_pchData[newLength] = L'\0';
}

void CString::FreeExtra() {
  if (m_pchData == EmptyChars() || GetLength() == GetData()->allocLength) return;
  CString fresh(m_pchData, GetLength());
  std::swap(m_pchData, fresh.m_pchData);
}

wchar_t* CString::LockBuffer() {
  // GetBuffer makes the block private first, so -1 replaces a count of 1 and no other owner's
  // share is lost.
  wchar_t* p = GetBuffer(0);
  if (m_pchData != EmptyChars()) GetData()->refs.store(-1);
  return p;
}

// Returns the block to a single owner, after which copies may share it again.
void CString::UnlockBuffer() {
  if (m_pchData != EmptyChars()) GetData()->refs.store(1);
}

// --- search ---------------------------------------------------------------------

int CString::Find(wchar_t ch, int start) const {
  start = std::max(start, 0);
  if (start >= GetLength()) return -1;
  const std::size_t at = View().find(ch, static_cast<std::size_t>(start));
  return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* text, int start) const {
  if (text == nullptr) return -1;
  start = std::max(start, 0);
  // A start equal to the length is allowed here, unlike in the character search, because an empty
  // text is found there.
  if (start > GetLength()) return -1;
  const std::size_t at = View().find(text, static_cast<std::size_t>(start));
  return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const {
  const std::size_t at = View().rfind(ch);
  return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const wchar_t* set) const {
  for (int i = 0; i < GetLength(); ++i) {
    if (InSet(m_pchData[i], set)) return i;
  }
  return -1;
}

// --- extraction -----------------------------------------------------------------

CString CString::Mid(int first) const {
  return Mid(first, GetLength() - std::max(first, 0));
}

CString CString::Mid(int first, int count) const {
  first = std::max(first, 0);
  count = std::max(count, 0);
  const int length = GetLength();
  if (first > length) first = length;
  // Ranges are cut to the text: on "abcde", Mid(3, 10) gives "de" and Mid(9, 2) gives an empty
  // string.
  count = std::min(count, length - first);
  // Asking for the whole text returns a copy that shares the block unless it is locked.
  if (first == 0 && count == length) return *this;
  return CString(m_pchData + first, count);
}

CString CString::Left(int count) const {
  return Mid(0, count);
}

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(const wchar_t* set) const {
  int n = 0;
  while (n < GetLength() && InSet(m_pchData[n], set))
    ++n;
  return Left(n);
}

CString CString::SpanExcluding(const wchar_t* set) const {
  int n = 0;
  while (n < GetLength() && !InSet(m_pchData[n], set))
    ++n;
  return Left(n);
}

// --- change in place ------------------------------------------------------------

void CString::MakeUpper() {
  // The mapping is one character to one character, so the length stays the same and the text can
  // be changed in place. MakeLower works the same way.
  CopyBeforeWrite();
  for (int i = 0; i < GetLength(); ++i) {
    m_pchData[i] = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(m_pchData[i])));
  }
}

void CString::MakeLower() {
  CopyBeforeWrite();
  for (int i = 0; i < GetLength(); ++i) {
    m_pchData[i] = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(m_pchData[i])));
  }
}

void CString::MakeReverse() {
  CopyBeforeWrite();
  std::reverse(m_pchData, m_pchData + GetLength());
}

int CString::Insert(int index, wchar_t ch) {
  return Insert(index, std::wstring(1, ch).c_str());
}

int CString::Insert(int index, const wchar_t* text) {
  const int length = GetLength();
  // An index outside the text moves to the nearest end, so a large one appends.
  index = std::clamp(index, 0, length);
  const int count = text == nullptr ? 0 : Clamp(std::wcslen(text));
  if (count == 0) return length;
  // Built apart because text may point into this string.
  std::wstring result(View());
  result.insert(static_cast<std::size_t>(index), text, static_cast<std::size_t>(count));
  AssignCopy(result.data(), Clamp(result.size()));
  return GetLength();
}

int CString::Delete(int index, int count) {
  const int length = GetLength();
  index = std::max(index, 0);
  if (count > 0 && index < length) {
    count = std::min(count, length - index);
    CopyBeforeWrite();
    // Moves the tail together with its terminator, hence the + 1. Deleting 2 at index 1 from
    // "abcdef" moves four characters, "def" and the null, and leaves "adef".
    std::memmove(m_pchData + index, m_pchData + index + count,
                 static_cast<std::size_t>(length - index - count + 1) * sizeof(wchar_t));
    GetData()->length = length - count;
  }
  return GetLength();
}

int CString::Replace(wchar_t oldChar, wchar_t newChar) {
  // Looking first spares a shared block from being copied when there is nothing to replace. Remove
  // does the same.
  if (oldChar == newChar || Find(oldChar) < 0) return 0;
  CopyBeforeWrite();
  int n = 0;
  for (int i = 0; i < GetLength(); ++i) {
    if (m_pchData[i] == oldChar) {
      m_pchData[i] = newChar;
      ++n;
    }
  }
  return n;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
  if (oldText == nullptr || *oldText == L'\0') return 0;
  const std::wstring_view from(oldText);
  const std::wstring_view to =
      newText == nullptr ? std::wstring_view() : std::wstring_view(newText);
  std::wstring result;
  int n = 0;
  std::size_t pos = 0;
  const std::wstring_view text = View();
  // The search goes on behind each match in the original text, so inserted text is not searched
  // again: replacing "a" by "aa" in "aba" gives "aabaa" and returns 2.
  for (std::size_t at = text.find(from); at != std::wstring_view::npos; at = text.find(from, pos)) {
    result.append(text.substr(pos, at - pos));
    result.append(to);
    pos = at + from.size();
    ++n;
  }
  if (n == 0) return 0;
  result.append(text.substr(pos));
  AssignCopy(result.data(), Clamp(result.size()));
  return n;
}

int CString::Remove(wchar_t ch) {
  if (Find(ch) < 0) return 0;
  CopyBeforeWrite();
  wchar_t* end = std::remove(m_pchData, m_pchData + GetLength(), ch);
  const int removed = static_cast<int>(m_pchData + GetLength() - end);
  GetData()->length -= removed;
  m_pchData[GetLength()] = L'\0';
  return removed;
}

void CString::TrimLeft() {
  int n = 0;
  while (n < GetLength() && std::iswspace(static_cast<wint_t>(m_pchData[n])))
    ++n;
  // When nothing was trimmed, n is 0 and Delete leaves the string alone, so a shared block stays
  // shared. The other trims rely on this too.
  Delete(0, n);
}

void CString::TrimLeft(wchar_t ch) {
  int n = 0;
  while (n < GetLength() && m_pchData[n] == ch)
    ++n;
  Delete(0, n);
}

void CString::TrimLeft(const wchar_t* set) {
  int n = 0;
  while (n < GetLength() && InSet(m_pchData[n], set))
    ++n;
  Delete(0, n);
}

void CString::TrimRight() {
  // Counts down to the number of characters to keep: for "ab" followed by two spaces that is 2,
  // and the two behind it are deleted.
  int keep = GetLength();
  while (keep > 0 && std::iswspace(static_cast<wint_t>(m_pchData[keep - 1])))
    --keep;
  Delete(keep, GetLength() - keep);
}

void CString::TrimRight(wchar_t ch) {
  int keep = GetLength();
  while (keep > 0 && m_pchData[keep - 1] == ch)
    --keep;
  Delete(keep, GetLength() - keep);
}

void CString::TrimRight(const wchar_t* set) {
  int keep = GetLength();
  while (keep > 0 && InSet(m_pchData[keep - 1], set))
    --keep;
  Delete(keep, GetLength() - keep);
}

// --- formatting -----------------------------------------------------------------

void CString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::Format(unsigned formatId, ...) {
  CString format;
  // If the id is not found, the string keeps its old text.
  if (!format.LoadString(formatId)) return;
  va_list args;
  va_start(args, formatId);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const wchar_t* format, va_list args) {
  if (format == nullptr) {
    Empty();
    return;
  }
  // vswprintf cannot say how long its result would be, so the buffer doubles
  // until the result fits; an encoding error ends the attempt.
  constexpr std::size_t kMaxChars = std::size_t{1} << 26;
  // Formatting goes into a separate buffer, so an argument may point at this string's own text.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    // Each try uses up its argument list, so a fresh copy is needed for every round.
    va_copy(copy, args);
    errno = 0;
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0) {
      AssignCopy(buffer.data(), n);
      return;
    }
    // Failure leaves an empty string, not the old text. The buffer grows from 256 characters up to
    // 2^26 before the attempt is given up.
    if (errno == EILSEQ || buffer.size() >= kMaxChars) {
      Empty();
      return;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// An id that is not found returns false and leaves the present text unchanged.
bool CString::LoadString(unsigned id) {
  std::wstring text;
  if (!CAddinStringTable::Find(id, &text)) return false;
  AssignCopy(text.data(), Clamp(text.size()));
  return true;
}

// --- BSTR -----------------------------------------------------------------------

pf::ole::BSTR CString::AllocSysString() const {
  // The caller owns the returned string and must free it; failure throws, so null is never
  // returned.
  pf::ole::BSTR b = pf::ole::Bstr::fromWide(View());
  if (b == nullptr) AfxThrowMemoryException();
  return b;
}

pf::ole::BSTR CString::SetSysString(pf::ole::BSTR* target) const {
  // Allocated before the old string is freed, so a failure leaves the target as it was. The
  // returned pointer is the one stored in the target, not a second copy to free.
  pf::ole::BSTR b = AllocSysString();
  if (target != nullptr) {
    pf::ole::Bstr::free(*target);
    *target = b;
  }
  return b;
}

// --- free functions -------------------------------------------------------------

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, const wchar_t* b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const wchar_t* a, const CString& b) {
  CString r;
  // Assigned and not passed to the constructor, which would take a small pointer value for a
  // string id.
  r = a;
  r += b;
  return r;
}

CString operator+(const CString& a, wchar_t b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(wchar_t a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

bool operator==(const CString& a, const CString& b) {
  return a.View() == b.View();
}
bool operator==(const CString& a, const wchar_t* b) {
  return a.Compare(b) == 0;
}
bool operator==(const wchar_t* a, const CString& b) {
  return b.Compare(a) == 0;
}
bool operator<(const CString& a, const CString& b) {
  return a.View() < b.View();
}

const CString& AfxGetEmptyString() {
  static const CString empty;
  return empty;
}

int AfxLoadString(unsigned id, wchar_t* buffer, unsigned maxChars) {
  if (buffer == nullptr || maxChars == 0) return 0;
  std::wstring text;
  if (!CAddinStringTable::Find(id, &text)) {
    buffer[0] = L'\0';
    return 0;
  }
  // Cuts the text to leave room for the terminator: with maxChars 4, "hello" becomes "hel" and 3
  // is returned.
  const std::size_t n = std::min<std::size_t>(text.size(), maxChars - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
  return static_cast<int>(n);
}

// Picks field n, counted from zero: from "a;b;c", 1 gives "b", while 3 empties out and returns
// false. A null text returns false and leaves out unchanged.
bool AfxExtractSubString(CString& out, const wchar_t* text, int n, wchar_t separator) {
  if (text == nullptr) return false;
  while (n-- > 0) {
    const wchar_t* next = std::wcschr(text, separator);
    // wcschr finds the terminator when asked for a null character, so a null separator is tested
    // for on its own. The whole text is then field 0 and there are no others.
    if (next == nullptr || separator == L'\0') {
      out.Empty();
      return false;
    }
    text = next + 1;
  }
  const wchar_t* end = std::wcschr(text, separator);
  const std::size_t count = end == nullptr || separator == L'\0'
                                ? std::wcslen(text)
                                : static_cast<std::size_t>(end - text);
  out = CString(std::wstring_view(text, count));
  return true;
}

void AfxBSTR2CString(CString* out, pf::ole::BSTR text) {
  if (out != nullptr) *out = CString(std::wstring_view(pf::ole::Bstr::toWide(text)));
}

// Multiplies by 33 and adds each character, wrapping at 32 bits: "ab" gives 97 * 33 + 98 = 3299.
// Null and empty texts both give 0.
std::uint32_t HashKey(const wchar_t* text) {
  std::uint32_t hash = 0;
  if (text != nullptr) {
    for (; *text != L'\0'; ++text)
      hash = hash * 33 + static_cast<std::uint32_t>(*text);
  }
  return hash;
}

// Reads the characters as unsigned, so bytes above 127 do not turn negative. Plain ASCII text gets
// the same hash as in the wide version.
std::uint32_t HashKey(const char* text) {
  std::uint32_t hash = 0;
  if (text != nullptr) {
    for (; *text != '\0'; ++text)
      hash = hash * 33 + static_cast<unsigned char>(*text);
  }
  return hash;
}
