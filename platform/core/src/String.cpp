/*
 * Keeps text as UTF-16 units and converts it to and from byte encodings. The Unicode forms and Mac
 * Symbol are handled by code here, and the other encodings go through an ICU converter opened for
 * each call. Decoding with fromBytes() is all or nothing, while encoding with bytes() can stop
 * part way or put a loss byte in place of a character. Units may hold unpaired surrogates, so the
 * operations that walk characters decide for themselves what to do with one. formatWith() builds a
 * string from a pattern and typed arguments.
 */
#include "pf/String.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <unordered_map>

#include "pf/TextConversion.h"
#include "pf/Utf16.h"
#include "pf/Utf8.h"

namespace pf {

namespace {

// Walks the code points of UTF-16 units; `lone` is called for an unpaired
// surrogate and may stop the walk by returning false.
template <typename Emit, typename Lone>
bool walkUnits(const std::u16string& units, Emit emit, Lone lone) {
  // The step is the decoded length, so a surrogate pair is visited once and an unpaired surrogate
  // that `lone` accepts is passed over.
  for (size_t i = 0; i < units.size();) {
    const DecodedCharacter d = decodeUtf16(units, i);
    if (d.valid) {
      emit(d.c);
    } else if (!lone()) {
      return false;
    }
    i += d.length;
  }
  return true;
}

// Mac OS Symbol: ASCII below 0x20 and for the plain punctuation; the rest is
// the symbol font's layout. 0 marks an unassigned byte.
constexpr std::array<char16_t, 256> buildMacSymbol() {
  // The table starts as zeros, and bytes 0x80 to 0x9F are not written below, so they stay
  // unassigned.
  std::array<char16_t, 256> t{};
  for (int i = 0; i < 0x80; ++i)
    t[i] = static_cast<char16_t>(i);
  // These replace single ASCII entries: byte 0x22, the quotation mark in ASCII, becomes U+2200.
  t[0x22] = 0x2200;
  t[0x24] = 0x2203;
  t[0x27] = 0x220D;
  t[0x2A] = 0x2217;
  t[0x2D] = 0x2212;
  t[0x40] = 0x2245;
  const char16_t upper[26] = {0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
                              0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D,
                              0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5,
                              0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
  const char16_t lower[26] = {0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
                              0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD,
                              0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5,
                              0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
  // Letters follow the font's layout, not the Greek alphabet: byte 0x47 (G) is index 6 and gives
  // U+0393, capital gamma.
  for (int i = 0; i < 26; ++i) {
    t[0x41 + i] = upper[i];
    t[0x61 + i] = lower[i];
  }
  t[0x5C] = 0x2234;
  t[0x5E] = 0x22A5;
  t[0x60] = 0xF8E5;
  t[0x7E] = 0x223C;
  const char16_t high[0x60] = {
      0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,  // A0
      0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  // A8
      0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,  // B0
      0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,  // B8
      0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,  // C0
      0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  // C8
      0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,  // D0
      0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,  // D8
      0x25CA, 0x2329, 0xF8E8, 0xF8E9, 0xF8EA, 0x2211, 0x239B, 0x239C,  // E0
      0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,  // E8
      0xF8FF, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,  // F0
      0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0000,  // F8
  };
  // Byte 0xA0 takes high[0], U+20AC; byte 0xFF takes the last entry, whose 0 leaves it unassigned.
  for (int i = 0; i < 0x60; ++i)
    t[0xA0 + i] = high[i];
  return t;
}

constexpr std::array<char16_t, 256> kMacSymbol = buildMacSymbol();

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The ICU converter name of an encoding that ICU handles; empty otherwise.
std::string icuName(const String::Encoding& e) {
  using K = String::Encoding::Kind;
  switch (e.kind()) {
    case K::ASCII:
      return "US-ASCII";
    case K::WindowsLatin1:
      return "windows-1252";
    case K::MacRoman:
      return "macintosh";
    case K::WindowsCodePage:
      return "windows-" + std::to_string(e.codePage());
    default:
      return {};
  }
}

ConverterPtr openConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return c;
}

// Which ICU converter serves a Windows code page number, if any.
std::string converterForCodePage(uint32_t cp) {
  // The spellings are tried in order and the first one ICU knows is returned as spelled here. For
  // 1251 that order is windows-1251, cp1251, ibm-1251. An empty result means there is no
  // converter.
  for (const std::string& candidate :
       {"windows-" + std::to_string(cp), "cp" + std::to_string(cp), "ibm-" + std::to_string(cp)}) {
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getCanonicalName(candidate.c_str(), "", &status);
    if (U_SUCCESS(status) && canonical) return candidate;
  }
  return {};
}

}  // namespace

// Numbers that have an encoding kind of their own are turned into that kind, so 65001 takes the
// built-in UTF-8 path and not an ICU converter. Other numbers are accepted only when ICU has a
// converter for them; 0 and unknown ones give a default Encoding.
String::Encoding String::Encoding::windowsCodePage(uint32_t codePage) {
  switch (codePage) {
    case 65001:
      return utf8();
    case 1200:
      return utf16LE();
    case 12000:
      return utf32LE();
    case 1252:
      return windowsLatin1();
    case 10000:
      return macRoman();
    case 20127:
      return ascii();
    default:
      break;
  }
  if (codePage == 0 || converterForCodePage(codePage).empty()) return Encoding();
  return Encoding(Kind::WindowsCodePage, codePage);
}

// An upper bound for each UTF-16 unit, for sizing a buffer before encoding. A character outside
// the basic plane is two units, so its 4 bytes in UTF-32 stay below the bound of 8. The result is
// 0 when nothing can be encoded.
size_t String::Encoding::maxBytesPerUnit() const {
  switch (kind_) {
    case Kind::UTF8:
      return 3;  // a pair of units takes 4 bytes, so 2 per unit
    case Kind::UTF16LE:
      return 2;
    case Kind::UTF32LE:
      return 4;
    case Kind::WindowsCodePage: {
      ConverterPtr c = openConverter(converterForCodePage(codePage_));
      return c ? static_cast<size_t>(ucnv_getMaxCharSize(c.get())) : 0;
    }
    case Kind::Invalid:
      return 0;
    default:
      return 1;
  }
}

std::optional<String> String::fromUtf8(std::string_view bytes) {
  auto units = utf8ToUtf16(bytes);
  if (!units) return std::nullopt;
  return String(std::move(*units));
}

std::optional<String> String::fromWide(std::wstring_view text) {
  auto units = wideToUtf16(text);
  if (!units) return std::nullopt;
  return String(std::move(*units));
}

// A null pointer gives an empty string whatever the count. The units are taken as they are, so
// unpaired surrogates get in; isValidUtf16() finds them.
String String::fromUtf16(const char16_t* units, size_t count) {
  if (!units) return String();
  return String(std::u16string(units, count));
}

// Text that is not valid UTF-8 becomes an empty string, with no error reported.
String String::literal(std::string_view utf8) {
  auto s = fromUtf8(utf8);
  return s ? std::move(*s) : String();
}

// Gives the whole text or nothing: a truncated unit or a byte sequence the encoding does not
// define makes the result nullopt.
std::optional<String> String::fromBytes(std::string_view bytes, Encoding encoding) {
  using K = Encoding::Kind;
  switch (encoding.kind()) {
    case K::Invalid:
      return std::nullopt;
    case K::UTF8:
      return fromUtf8(bytes);
    case K::UTF16LE: {
      if (bytes.size() % 2) return std::nullopt;
      std::u16string out;
      // The low byte comes first, so 0xAC 0x20 gives U+20AC. The casts to unsigned char keep bytes
      // from 0x80 up from being sign-extended into the other half. Surrogates are not checked for
      // pairing here.
      for (size_t i = 0; i < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
      return String(std::move(out));
    }
    case K::UTF32LE: {
      if (bytes.size() % 4) return std::nullopt;
      std::u16string out;
      for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t c = 0;
        // Runs from the last byte to the first because the last is the most significant: AC 20 00
        // 00 builds 0x20AC.
        for (int k = 3; k >= 0; --k)
          c = (c << 8) | static_cast<unsigned char>(bytes[i + k]);
        if (!isUnicodeScalar(c)) return std::nullopt;
        appendUtf16(out, c);
      }
      return String(std::move(out));
    }
    case K::MacSymbol: {
      std::u16string out;
      for (char b : bytes) {
        const char16_t u = kMacSymbol[static_cast<unsigned char>(b)];
        // A zero entry marks an unassigned byte, except for byte 0 itself, which really is U+0000.
        if (u == 0 && b != 0) return std::nullopt;
        out.push_back(u);
      }
      return String(std::move(out));
    }
    default:
      break;
  }
  std::string name = encoding.kind() == K::WindowsCodePage
                         ? converterForCodePage(encoding.codePage())
                         : icuName(encoding);
  ConverterPtr conv = openConverter(name);
  if (!conv) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU would otherwise put a replacement character in place of bad input; stopping turns it into
  // a failure, which ends in nullopt.
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // Two units for each byte, and two more so that empty input still has a buffer: 3 bytes get 8
  // units. The size is cut to the real count after the conversion.
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(n));
  return String(std::move(out));
}

std::optional<std::string> String::utf8() const {
  return utf16ToUtf8(units_);
}

std::string String::displayUtf8() const {
  return utf16ToUtf8Replacing(units_);
}

std::optional<std::wstring> String::wide() const {
  return utf16ToWide(units_);
}

bool String::isValidUtf16() const {
  return walkUnits(
      units_, [](char32_t) {}, [] { return false; });
}

// Counts code points, with an unpaired surrogate as one: the units D83D DE00 0041 count as 2.
size_t String::characterCount() const {
  size_t n = 0;
  walkUnits(
      units_, [&](char32_t) { ++n; },
      [&] {
        ++n;
        return true;
      });
  return n;
}

// Location and length count UTF-16 units, so a cut can split a surrogate pair. The check avoids
// the exception substr throws for a start past the end; a length that is too long is cut at the
// end.
String String::substring(size_t location, size_t length) const {
  if (location >= units_.size()) return String();
  return String(units_.substr(location, length));
}

// With lossByte 0, encoding stops at the first character that has no form, complete becomes false
// and unitsConverted tells where to resume. With another value, that byte stands for the
// character, once even for a surrogate pair, and encoding goes on.
String::EncodedBytes String::bytes(Encoding encoding, char lossByte) const {
  using K = Encoding::Kind;
  EncodedBytes r;
  // One code point at a time through `put`, which answers false when the
  // encoding has no form for it.
  auto run = [&](auto put) {
    for (size_t i = 0; i < units_.size();) {
      const DecodedCharacter d = decodeUtf16(units_, i);
      // Unpaired surrogates fail before `put` is asked, so the Unicode encodings reject them too.
      // A `put` that answers false must not have appended anything, or the loss byte would follow
      // half a character.
      if (!d.valid || !put(d.c)) {
        if (lossByte == 0) {
          r.complete = false;
          return;
        }
        r.bytes.push_back(lossByte);
      }
      i += d.length;
      r.unitsConverted = i;
    }
  };
  switch (encoding.kind()) {
    case K::Invalid:
      // Nothing can be converted, so only empty text counts as complete.
      r.complete = units_.empty();
      return r;
    case K::UTF8:
      run([&](char32_t c) {
        appendUtf8(r.bytes, c);
        return true;
      });
      return r;
    case K::UTF16LE:
      run([&](char32_t c) {
        std::u16string u;
        appendUtf16(u, c);
        for (char16_t x : u) {
          r.bytes.push_back(static_cast<char>(x & 0xFF));
          r.bytes.push_back(static_cast<char>(x >> 8));
        }
        return true;
      });
      return r;
    case K::UTF32LE:
      run([&](char32_t c) {
        for (int k = 0; k < 4; ++k)
          r.bytes.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
        return true;
      });
      return r;
    case K::MacSymbol: {
      // Built once by turning the decoding table round. Unassigned bytes are left out, since their
      // 0 would otherwise stand for U+0000, and emplace keeps the lowest byte if a character
      // occurs twice.
      static const std::unordered_map<char16_t, unsigned char> reverse = [] {
        std::unordered_map<char16_t, unsigned char> m;
        for (int b = 0; b < 256; ++b)
          if (kMacSymbol[b] != 0 || b == 0) m.emplace(kMacSymbol[b], static_cast<unsigned char>(b));
        return m;
      }();
      run([&](char32_t c) {
        // The map's key has 16 bits. Without this check U+10391 would be cut to U+0391 and come
        // out as byte 0x41.
        if (c > 0xFFFF) return false;
        auto it = reverse.find(static_cast<char16_t>(c));
        if (it == reverse.end()) return false;
        r.bytes.push_back(static_cast<char>(it->second));
        return true;
      });
      return r;
    }
    default:
      break;
  }
  std::string name = encoding.kind() == K::WindowsCodePage
                         ? converterForCodePage(encoding.codePage())
                         : icuName(encoding);
  ConverterPtr conv = openConverter(name);
  if (!conv) {
    r.complete = units_.empty();
    return r;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Stopping makes ICU report a character it cannot encode, so that `run` applies the loss byte
  // and not ICU's own substitute.
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const size_t maxChar = static_cast<size_t>(ucnv_getMaxCharSize(conv.get()));
  run([&](char32_t c) {
    std::u16string u;
    appendUtf16(u, c);
    // Room for two of the converter's longest characters and some spare: a maximum of 2 bytes
    // gives 12.
    std::string buf(maxChar * 2 + 8, '\0');
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv.get(), buf.data(), static_cast<int32_t>(buf.size()),
                                      u.data(), static_cast<int32_t>(u.size()), &st);
    // Done before the status is looked at, so that a failed character leaves no state behind for
    // the next one.
    ucnv_reset(conv.get());
    if (U_FAILURE(st)) return false;
    r.bytes.append(buf.data(), static_cast<size_t>(n));
    return true;
  });
  return r;
}

// Fills in %d, %i and %u from integers, %s from a std::string, %ls from a std::wstring and %@ from
// a String; %% is a percent sign. An argument that is missing or of another type prints nothing. A
// position such as %2$@ does not move the sequential count, so in "%2$@ %@" the second directive
// takes the first argument.
String String::formatWith(const String& pattern, const std::vector<FormatArg>& args) {
  const std::u16string& p = pattern.units_;
  std::u16string out;
  size_t next = 0;  // the next sequential argument
  for (size_t i = 0; i < p.size(); ++i) {
    // A percent sign at the very end has no directive after it and is copied as it is.
    if (p[i] != u'%' || i + 1 >= p.size()) {
      out.push_back(p[i]);
      continue;
    }
    size_t j = i + 1;
    if (p[j] == u'%') {
      out.push_back(u'%');
      i = j;
      continue;
    }
    // Optional position "N$".
    size_t index = next;
    size_t k = j;
    size_t pos = 0;
    while (k < p.size() && p[k] >= u'0' && p[k] <= u'9')
      pos = pos * 10 + (p[k++] - u'0');
    // Digits count as a position only when "$" follows and the number is not 0. Otherwise j stays
    // on the first digit and becomes an unknown directive: "%5d" is copied as "%5", then "d" as
    // plain text.
    bool positional = k > j && k < p.size() && p[k] == u'$' && pos > 0;
    if (positional) {
      index = pos - 1;
      j = k + 1;
    }
    // The length letters matter only for strings, where a bare "s" and "ls" take different
    // arguments. Integers are printed by the type the argument holds.
    std::u16string spec;
    while (j < p.size() && p[j] == u'l')
      spec.push_back(p[j++]);
    // The pattern ended inside a directive, so everything from its percent sign is kept: "%2$l"
    // stays "%2$l".
    if (j >= p.size()) {
      out.append(p.substr(i));
      break;
    }
    spec.push_back(p[j]);
    const FormatArg* arg = index < args.size() ? &args[index] : nullptr;
    // Moves on even if the argument turns out to be of the wrong type, so later directives keep
    // their places.
    if (!positional) ++next;
    const char16_t conv = p[j];
    if (conv == u'd' || conv == u'i' || conv == u'u') {
      if (arg && std::holds_alternative<long long>(*arg)) {
        for (char ch : std::to_string(std::get<long long>(*arg)))
          out.push_back(ch);
      } else if (arg && std::holds_alternative<unsigned long long>(*arg)) {
        for (char ch : std::to_string(std::get<unsigned long long>(*arg)))
          out.push_back(ch);
      }
    } else if (conv == u's' && spec.size() == 1) {
      if (arg && std::holds_alternative<std::string>(*arg)) {
        auto s = fromUtf8(std::get<std::string>(*arg));
        if (s) out += s->units_;
      }
    } else if (conv == u's') {
      if (arg && std::holds_alternative<std::wstring>(*arg)) {
        auto s = fromWide(std::get<std::wstring>(*arg));
        if (s) out += s->units_;
      }
    } else if (conv == u'@') {
      if (arg && std::holds_alternative<String>(*arg)) out += std::get<String>(*arg).units_;
    } else {
      // Unknown directive: kept as written.
      out.append(p.substr(i, j - i + 1));
      // An unknown directive uses no argument, so the step taken above is undone.
      if (!positional) --next;
    }
    i = j;
  }
  return String(std::move(out));
}

}  // namespace pf
