/*
 * Keeps a BSTR in a reference-counted Data_t, so copying a _bstr_t shares the text instead of
 * duplicating it. Constructors and += hand their BSTR to NewData, and a failed allocation surfaces
 * as a thrown _com_error. Appending builds a fresh holder, which leaves other sharers of the old
 * one untouched. The wide and UTF-8 forms are converted on first request and live as long as the
 * holder.
 */
#include "mfc/_bstr_t.h"

#include <cstring>
#include <new>

#include "mfc/_com_error.h"
#include "pf/ole/Bstr.h"
#include "platform/mfc/src/TextCodec.h"

using pf::ole::Bstr;
using pf::ole::BSTR;

namespace {

// Takes ownership at once: if the holder cannot be allocated, the BSTR is freed before the throw,
// so callers need no cleanup.
_bstr_t::Data_t* NewData(BSTR owned) {
  auto* data = new (std::nothrow) _bstr_t::Data_t(owned);
  if (data == nullptr) {
    Bstr::free(owned);
    _com_issue_error(pf::ole::E_OUTOFMEMORY);
  }
  return data;
}

BSTR Checked(BSTR b, bool wanted) {
  if (b == nullptr && wanted) _com_issue_error(pf::ole::E_OUTOFMEMORY);
  return b;
}

}  // namespace

_bstr_t::Data_t::~Data_t() {
  Bstr::free(m_wstr);
  delete m_wide;
  delete m_narrow;
}

void _bstr_t::Data_t::Release() {
  if (--m_RefCount == 0) delete this;
}

// The conversion is cached in the holder, so the pointer stays valid until the last _bstr_t
// sharing it lets go.
const wchar_t* _bstr_t::Data_t::GetWString() const {
  if (m_wstr == nullptr) return nullptr;
  if (m_wide == nullptr) {
    m_wide = new (std::nothrow) std::wstring(Bstr::toWide(m_wstr));
    if (m_wide == nullptr) _com_issue_error(pf::ole::E_OUTOFMEMORY);
  }
  return m_wide->c_str();
}

const char* _bstr_t::Data_t::GetString() const {
  if (m_wstr == nullptr) return nullptr;
  if (m_narrow == nullptr) {
    m_narrow = new (std::nothrow) std::string(TextCodec::ToUtf8(GetWString()));
    if (m_narrow == nullptr) _com_issue_error(pf::ole::E_OUTOFMEMORY);
  }
  return m_narrow->c_str();
}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : m_Data(other.m_Data) {
  if (m_Data != nullptr) m_Data->AddRef();
}

_bstr_t::_bstr_t(const wchar_t* text) {
  if (text != nullptr) m_Data = NewData(Checked(Bstr::fromWide(text), true));
}

_bstr_t::_bstr_t(const char* utf8) {
  if (utf8 != nullptr)
    m_Data = NewData(Checked(Bstr::fromWide(TextCodec::FromUtf8OrLatin1(utf8)), true));
}

// With copy false the BSTR is adopted and later freed with the holder, so the caller must not free
// it. Copying goes by byte length, which preserves embedded NULs.
_bstr_t::_bstr_t(BSTR b, bool copy) {
  if (b == nullptr) return;
  BSTR owned =
      copy
          ? Checked(Bstr::allocByteLen(reinterpret_cast<const char*>(b), Bstr::byteLength(b)), true)
          : b;
  m_Data = NewData(owned);
}

_bstr_t::~_bstr_t() {
  if (m_Data != nullptr) m_Data->Release();
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
  // AddRef comes before Release so that self-assignment by a sole owner counts 1, 2, 1 instead of
  // reaching 0 and deleting the data.
  if (other.m_Data != nullptr) other.m_Data->AddRef();
  if (m_Data != nullptr) m_Data->Release();
  m_Data = other.m_Data;
  return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
  const std::uint32_t a = Bstr::byteLength(GetBSTR());
  const std::uint32_t b = Bstr::byteLength(other.GetBSTR());
  // Sizes are in bytes: four characters plus one give 8 + 2 = 10, and the second part is copied to
  // offset 8.
  BSTR both = Checked(Bstr::allocByteLen(nullptr, a + b), true);
  if (a > 0) std::memcpy(both, GetBSTR(), a);
  if (b > 0) std::memcpy(reinterpret_cast<char*>(both) + a, other.GetBSTR(), b);
  Data_t* fresh = NewData(both);
  // Released last, because s += s still reads the old text through other, and a throw further up
  // must leave the string unchanged.
  if (m_Data != nullptr) m_Data->Release();
  m_Data = fresh;
  return *this;
}

_bstr_t operator+(const _bstr_t& a, const _bstr_t& b) {
  _bstr_t result(a);
  result += b;
  return result;
}

_bstr_t::operator const wchar_t*() const {
  return m_Data == nullptr ? nullptr : m_Data->GetWString();
}

_bstr_t::operator const char*() const {
  return m_Data == nullptr ? nullptr : m_Data->GetString();
}

bool _bstr_t::operator==(const _bstr_t& other) const {
  const std::uint32_t n = Bstr::byteLength(GetBSTR());
  return n == Bstr::byteLength(other.GetBSTR()) &&
         (n == 0 || std::memcmp(GetBSTR(), other.GetBSTR(), n) == 0);
}

// The caller owns the result and has to free it or hand it to an adopting _bstr_t.
BSTR _bstr_t::copy() const {
  BSTR b = GetBSTR();
  if (b == nullptr) return nullptr;
  return Checked(Bstr::allocByteLen(reinterpret_cast<const char*>(b), Bstr::byteLength(b)), true);
}

unsigned _bstr_t::length() const {
  return Bstr::length(GetBSTR());
}
