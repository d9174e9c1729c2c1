/*
 * Holds one text in narrow form, wide form or both, and works out the absent form when it is first
 * asked for. An empty optional means "not worked out yet", while an empty string is a finished
 * result. The const accessors fill these caches, so two threads must not make the first read of
 * one object at the same time. The checked statics use no object state and report a status
 * instead.
 */
#include "foundation/CPHelpers2.0/CStringZadedozod.h"

#include "foundation/CPHelpers2.0/CPStringPrivate.h"

namespace Ovalith::CP {

CStringZadedozod::CStringZadedozod(std::string_view narrow, encoding enc, uint32_t codePage)
    : m_codePage(codePage), m_narrow(std::string(narrow)), m_encoding(enc) {}

// Null becomes an empty view, because building a string_view from a null pointer is undefined.
CStringZadedozod::CStringZadedozod(const char* narrow, encoding enc, uint32_t codePage)
    : CStringZadedozod(narrow ? std::string_view(narrow) : std::string_view(), enc, codePage) {}

CStringZadedozod::CStringZadedozod(std::wstring_view wide, encoding enc, uint32_t codePage)
    : m_codePage(codePage), m_wide(std::wstring(wide)), m_encoding(enc) {}

CStringZadedozod::CStringZadedozod(const wchar_t* wide, encoding enc, uint32_t codePage)
    : CStringZadedozod(wide ? std::wstring_view(wide) : std::wstring_view(), enc, codePage) {}

CStringZadedozod::~CStringZadedozod() = default;

const std::string& CStringZadedozod::narrow() const {
  // A failed conversion is cached as empty text too, so it is not tried again. The returned
  // reference points into the cache and is lost when _init or _update_translation resets it.
  if (!m_narrow) {
    std::string out;
    if (m_wide) (void)_translate(*m_wide, out);
    m_narrow = std::move(out);
  }
  return *m_narrow;
}

const std::wstring& CStringZadedozod::wide() const {
  if (!m_wide) {
    std::wstring out;
    if (m_narrow) (void)_translate(*m_narrow, out);
    m_wide = std::move(out);
  }
  return *m_wide;
}

// Drops both forms, so narrow() and wide() give empty text afterwards.
void CStringZadedozod::_init(encoding enc, uint32_t codePage) {
  m_narrow.reset();
  m_wide.reset();
  m_lossByte = 0;
  m_encoding = enc;
  m_codePage = codePage;
}

void CStringZadedozod::_update_translation(encoding enc, uint32_t codePage) {
  // Code page 0 means "keep the current one": with 1252 set, asking for the same encoding and 0
  // changes nothing.
  if (enc == m_encoding && (codePage == 0 || codePage == m_codePage)) return;
  // Must run before m_encoding changes, because the stored bytes can only be read in the old
  // encoding. The narrow form is then dropped and made again from the wide one on the next
  // request.
  if (!m_wide && m_narrow) (void)wide();
  m_narrow.reset();
  m_encoding = enc;
  if (codePage != 0) m_codePage = codePage;
}

bool CStringZadedozod::_translate(const std::string& in, std::wstring& out) const {
  // Empty text succeeds even with enc_none. Without this test _native_translate would report it as
  // a failure, since it answers false for empty output.
  if (in.empty()) return true;
  if (m_encoding == enc_none) {
    out.clear();
    return false;
  }
  return Private::_native_translate(m_encoding, in, out,
                                    m_encoding == enc_code_page ? m_codePage : 0);
}

bool CStringZadedozod::_translate(const std::wstring& in, std::string& out) const {
  if (in.empty()) return true;
  if (m_encoding == enc_none) {
    out.clear();
    return false;
  }
  return Private::_native_translate(m_encoding, m_lossByte, in, out,
                                    m_encoding == enc_code_page ? m_codePage : 0);
}

conversion_status CStringZadedozod::checked_to_wide(std::string_view narrow, encoding enc,
                                                    uint32_t codePage, std::wstring& out) {
  // Tested first, so a zero byte gives invalid_input even when the encoding is unsupported too.
  if (narrow.find('\0') != std::string_view::npos) return conversion_status::invalid_input;
  const pf::String::Encoding platform =
      Private::_get_mac_encoding(enc, enc == enc_code_page ? codePage : 0);
  if (!platform.isValid()) return conversion_status::unsupported_encoding;
  // Comes after the encoding test, so empty text in an unsupported encoding is still refused.
  if (narrow.empty()) {
    out.clear();
    return conversion_status::ok;
  }
  const std::optional<pf::String> s = pf::String::fromBytes(narrow, platform);
  if (!s) return conversion_status::invalid_input;
  // Bytes the platform accepts may still have no wide form, so this second step is checked
  // separately.
  std::optional<std::wstring> w = s->wide();
  if (!w) return conversion_status::invalid_input;
  out = std::move(*w);
  return conversion_status::ok;
}

conversion_status CStringZadedozod::checked_to_narrow(std::wstring_view wide, encoding enc,
                                                      uint32_t codePage, std::string& out) {
  if (wide.find(L'\0') != std::wstring_view::npos) return conversion_status::invalid_input;
  const pf::String::Encoding platform =
      Private::_get_mac_encoding(enc, enc == enc_code_page ? codePage : 0);
  if (!platform.isValid()) return conversion_status::unsupported_encoding;
  const std::optional<pf::String> s = pf::String::fromWide(wide);
  if (!s) return conversion_status::invalid_input;
  pf::String::EncodedBytes r = s->bytes(platform, 0);
  // A partial result is discarded: in code page 1252, "a" followed by a Cyrillic letter gives
  // unrepresentable, and out keeps its old value.
  if (!r.complete) return conversion_status::unrepresentable;
  out = std::move(r.bytes);
  return conversion_status::ok;
}

}  // namespace Ovalith::CP
