#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Ovalith::CP {

// The narrow form of a conversion. Any other value converts to nothing.
enum encoding : int32_t {
  enc_ansi = 0,        // Windows Latin 1 (code page 1252)
  enc_utf8 = 1,        // UTF-8
  enc_mac_roman = 2,   // Mac OS Roman
  enc_mac_symbol = 3,  // Mac OS Symbol
  enc_code_page = 4,   // the Windows code page numbered by the converter's code page
  enc_none = 5         // no narrow form: every conversion fails
};

// Why a checked conversion refused its input.
enum class conversion_status {
  ok,
  invalid_input,         // not valid in the source form, or holds a zero character
  unrepresentable,       // a character the target encoding has no form for
  unsupported_encoding,  // enc_none, a value outside the table, or one this system lacks
};

// Converts between wide text and narrow text in one encoding, each direction
// at most once. A failed conversion gives empty text: fine for display, but
// code that names files or stores data uses the checked statics below.
class CStringZadedozod {
 public:
  CStringZadedozod(std::string_view narrow, encoding enc, uint32_t codePage);
  CStringZadedozod(const char* narrow, encoding enc, uint32_t codePage);
  CStringZadedozod(std::wstring_view wide, encoding enc, uint32_t codePage);
  CStringZadedozod(const wchar_t* wide, encoding enc, uint32_t codePage);
  virtual ~CStringZadedozod();

  CStringZadedozod(const CStringZadedozod&) = default;
  CStringZadedozod& operator=(const CStringZadedozod&) = default;

  operator const std::string&() const { return narrow(); }
  operator const std::wstring&() const { return wide(); }
  const std::string& narrow() const;
  const std::wstring& wide() const;
  const char* c_str() const { return narrow().c_str(); }
  const wchar_t* wc_str() const { return wide().c_str(); }

  void _init(encoding enc, uint32_t codePage);
  void _update_translation(encoding enc, uint32_t codePage);

  encoding get_encoding() const { return m_encoding; }
  uint32_t get_code_page() const { return m_codePage; }

  // Conversions that say why they failed. `out` is written only on success;
  // a zero character inside the input is refused rather than cutting the text.
  [[nodiscard]] static conversion_status checked_to_wide(std::string_view narrow, encoding enc,
                                                         uint32_t codePage, std::wstring& out);
  [[nodiscard]] static conversion_status checked_to_narrow(std::wstring_view wide, encoding enc,
                                                           uint32_t codePage, std::string& out);

 protected:
  virtual bool _translate(const std::string& in, std::wstring& out) const;
  virtual bool _translate(const std::wstring& in, std::string& out) const;

 private:
  uint8_t m_lossByte = 0;
  uint32_t m_codePage = 0;
  mutable std::optional<std::string> m_narrow;
  mutable std::optional<std::wstring> m_wide;
  encoding m_encoding = enc_none;
};

}  // namespace Ovalith::CP
