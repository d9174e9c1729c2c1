#include "engine/src/import/TextDecoder.h"

#include "engine/src/storage/TextCodec.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

namespace OZ::Import {

namespace Code = Store::Code;
using Store::Status;
using Store::TextCodec;

namespace {

enum class Encoding { kAuto, kUtf8, kUtf16LE, kUtf16BE, kLatin1, kWindows1252, kMacRoman };

struct Translation {
  const wchar_t* name;
  Encoding encoding;
  int codePage;
};

constexpr Translation kTranslations[] = {
    {TextDecoder::kNoTranslation, Encoding::kAuto, 0},
    {L"Unicode (UTF-8)", Encoding::kUtf8, 65001},
    {L"Unicode (UTF-16)", Encoding::kUtf16LE, 1200},
    {L"Unicode (UTF-16 Big-Endian)", Encoding::kUtf16BE, 1201},
    {L"Western (ISO Latin 1)", Encoding::kLatin1, 28591},
    {L"Western (Windows Latin 1)", Encoding::kWindows1252, 1252},
    {L"Western (Mac OS Roman)", Encoding::kMacRoman, 10000},
};

// Unpaired surrogates become U+FFFD, as bad UTF-8 does.
std::wstring fromUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  return pf::utf16ToWideReplacing(units);
}

// UTF-16 without a mark: the side that holds the zero bytes of ASCII text.
bool looksBigEndian(std::string_view bytes) {
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i + 1 < bytes.size() && i < 4096; i += 2) {
    even += bytes[i] == 0;
    odd += bytes[i + 1] == 0;
  }
  return even > odd;
}

}  // namespace

const std::vector<std::wstring>& TextDecoder::translations() {
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> out;
    for (const auto& t : kTranslations)
      out.emplace_back(t.name);
    return out;
  }();
  return names;
}

std::wstring TextDecoder::translationForCodePage(int codePage) {
  for (const auto& t : kTranslations)
    if (t.codePage == codePage && codePage != 0) return t.name;
  return kNoTranslation;
}

Status TextDecoder::decode(std::string_view bytes, std::wstring_view translation,
                           std::wstring& out) {
  const Translation* chosen = nullptr;
  if (translation.empty()) translation = kNoTranslation;
  for (const auto& t : kTranslations)
    if (translation == t.name) chosen = &t;
  if (!chosen)
    return Status::error(Code::kBadIndex, "The text translation \"" +
                                              TextCodec::toUtf8(translation) + "\" is not known.");
  Encoding encoding = chosen->encoding;
  // A byte-order mark says what the file is, whatever was chosen.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    encoding = Encoding::kUtf8;
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    bytes.remove_prefix(2);
    encoding = Encoding::kUtf16LE;
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    bytes.remove_prefix(2);
    encoding = Encoding::kUtf16BE;
  } else if (encoding == Encoding::kUtf16LE && looksBigEndian(bytes)) {
    encoding = Encoding::kUtf16BE;
  }
  switch (encoding) {
    case Encoding::kAuto:
      if (TextCodec::isValidUtf8(bytes))
        TextCodec::toWide(bytes, out);
      else
        TextCodec::toWide(TextCodec::cp1252ToUtf8(bytes), out);
      return Status::ok();
    case Encoding::kUtf8:
      TextCodec::toWide(bytes, out);
      return Status::ok();
    case Encoding::kUtf16LE:
    case Encoding::kUtf16BE:
      if (bytes.size() % 2)
        return Status::error(Code::kBadIndex,
                             "The file is not UTF-16 text: it holds an odd number of bytes.");
      out = fromUtf16(bytes, encoding == Encoding::kUtf16BE);
      return Status::ok();
    case Encoding::kLatin1:
      out.clear();
      out.reserve(bytes.size());
      for (char b : bytes)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
      return Status::ok();
    case Encoding::kWindows1252:
      TextCodec::toWide(TextCodec::cp1252ToUtf8(bytes), out);
      return Status::ok();
    case Encoding::kMacRoman: {
      auto text = pf::String::fromBytes(bytes, pf::String::Encoding::macRoman());
      auto wide = text ? text->wide() : std::nullopt;
      if (!wide) return Status::error(Code::kBadIndex, "The file is not Mac OS Roman text.");
      out = std::move(*wide);
      return Status::ok();
    }
  }
  return Status::ok();
}

}  // namespace OZ::Import
