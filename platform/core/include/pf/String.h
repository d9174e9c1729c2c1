#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pf {

// The platform string: a value holding UTF-16 code units, so that ranges and
// lengths match what the window side counts. Like the platform's own string it
// may hold unpaired surrogates; conversions to UTF-8 and wide text refuse them.
class String {
 public:
  // A narrow encoding the platform can convert to and from.
  class Encoding {
   public:
    enum class Kind : uint8_t {
      Invalid,
      UTF8,
      UTF16LE,
      UTF32LE,
      ASCII,
      WindowsLatin1,
      MacRoman,
      MacSymbol,
      WindowsCodePage
    };

    constexpr Encoding() = default;
    static constexpr Encoding utf8() { return Encoding(Kind::UTF8); }
    static constexpr Encoding utf16LE() { return Encoding(Kind::UTF16LE); }
    static constexpr Encoding utf32LE() { return Encoding(Kind::UTF32LE); }
    static constexpr Encoding ascii() { return Encoding(Kind::ASCII); }
    static constexpr Encoding windowsLatin1() { return Encoding(Kind::WindowsLatin1); }
    static constexpr Encoding macRoman() { return Encoding(Kind::MacRoman); }
    static constexpr Encoding macSymbol() { return Encoding(Kind::MacSymbol); }
    // The encoding of a numbered Windows code page; invalid when there is none.
    static Encoding windowsCodePage(uint32_t codePage);

    Kind kind() const { return kind_; }
    uint32_t codePage() const { return codePage_; }
    bool isValid() const { return kind_ != Kind::Invalid; }
    // Widest byte sequence one UTF-16 unit can need in this encoding.
    size_t maxBytesPerUnit() const;

    friend bool operator==(const Encoding&, const Encoding&) = default;

   private:
    constexpr explicit Encoding(Kind k, uint32_t cp = 0) : kind_(k), codePage_(cp) {}
    Kind kind_ = Kind::Invalid;
    uint32_t codePage_ = 0;  // the converter's code page, for WindowsCodePage
  };

  // The bytes of an encoding pass: `complete` is false when the pass stopped at
  // a character the encoding cannot represent (with no loss byte to stand in).
  struct EncodedBytes {
    std::string bytes;
    size_t unitsConverted = 0;
    bool complete = true;
  };

  String() = default;
  String(std::u16string units) : units_(std::move(units)) {}
  String(std::u16string_view units) : units_(units) {}
  String(const char16_t* units) : units_(units ? units : u"") {}

  // Decoders. Each gives nothing when the input is not valid in its form.
  [[nodiscard]] static std::optional<String> fromUtf8(std::string_view bytes);
  [[nodiscard]] static std::optional<String> fromWide(std::wstring_view text);
  [[nodiscard]] static std::optional<String> fromBytes(std::string_view bytes, Encoding encoding);
  // Units taken as they are (unpaired surrogates included).
  static String fromUtf16(const char16_t* units, size_t count);
  // Decoding that cannot fail: for literals and text already known to be valid.
  static String literal(std::string_view utf8);

  // Encoders. Each gives nothing when the string holds an unpaired surrogate.
  [[nodiscard]] std::optional<std::string> utf8() const;
  [[nodiscard]] std::optional<std::wstring> wide() const;
  // Encodes into a narrow encoding. A loss byte of 0 ends the pass before the
  // first character the encoding cannot represent; another value stands in
  // for each such character.
  [[nodiscard]] EncodedBytes bytes(Encoding encoding, char lossByte = 0) const;
  // UTF-8 for messages and logs: unpaired surrogates become U+FFFD.
  std::string displayUtf8() const;

  size_t length() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  char16_t at(size_t index) const { return units_.at(index); }
  const std::u16string& units() const { return units_; }
  const char16_t* data() const { return units_.c_str(); }
  bool isValidUtf16() const;
  // Number of Unicode characters (a surrogate pair counts once).
  size_t characterCount() const;

  String substring(size_t location, size_t length) const;
  String& append(const String& other) {
    units_ += other.units_;
    return *this;
  }
  String operator+(const String& other) const { return String(units_ + other.units_); }
  // Replaces units in place: only the units after the range move, and the buffer is kept
  // (it grows as a std::u16string does), so a long text edited a key at a time costs what
  // each edit changes. units may lie inside this string.
  String& replace(size_t location, size_t count, std::u16string_view units) {
    units_.replace(location, count, units);
    return *this;
  }

  friend bool operator==(const String&, const String&) = default;
  friend auto operator<=>(const String& a, const String& b) { return a.units_ <=> b.units_; }

  // printf-style formatting with the directives %d, %ld, %u, %s (UTF-8 text),
  // %ls (wide text), %@ (a String) and %%; positional forms %1$d etc. are
  // accepted. A directive without its argument, or of the wrong kind, prints
  // nothing.
  using FormatArg = std::variant<long long, unsigned long long, std::string, std::wstring, String>;
  static String formatWith(const String& pattern, const std::vector<FormatArg>& args);
  template <typename... Args>
  static String format(const String& pattern, Args&&... args) {
    return formatWith(pattern, std::vector<FormatArg>{toArg(std::forward<Args>(args))...});
  }

 private:
  template <typename T>
  static FormatArg toArg(T&& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, String>)
      return FormatArg(std::forward<T>(v));
    else if constexpr (std::is_same_v<D, bool>)
      return FormatArg(static_cast<long long>(v));
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
      return FormatArg(static_cast<long long>(v));
    else if constexpr (std::is_integral_v<D>)
      return FormatArg(static_cast<unsigned long long>(v));
    else if constexpr (std::is_convertible_v<T, std::wstring_view>)
      return FormatArg(std::wstring(std::wstring_view(v)));
    else
      return FormatArg(std::string(std::string_view(v)));
  }

  std::u16string units_;
};

}  // namespace pf
