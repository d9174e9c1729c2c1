#include "engine/src/import/TextDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/src/import/ImportLimits.h"
#include "engine/src/import/LargePages.h"
#include "engine/src/storage/InParts.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

namespace OZ::Import {

using Store::Status;
using Store::TextCodec;

namespace {

// kValidUtf8 is UTF-8 found valid when the encoding was told from the text itself:
// the whole of it, and any piece of it cut at a line end, is decoded without checks.
enum class Encoding {
  kAuto,
  kUtf8,
  kValidUtf8,
  kUtf16LE,
  kUtf16BE,
  kLatin1,
  kWindows1252,
  kMacRoman
};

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

// Whether a part of a text is UTF-8. Runs of ASCII go eight bytes at a time;
// every other run is checked in full: a character of several bytes never
// holds an ASCII byte, so none spans the end of a run.
bool isUtf8Part(std::string_view part) {
  std::size_t i = 0;
  while (i < part.size()) {
    if (i + 8 <= part.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, part.data() + i, 8);
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(part[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < part.size() && static_cast<unsigned char>(part[end]) >= 0x80)
      ++end;
    if (!TextCodec::isValidUtf8(part.substr(i, end - i))) return false;
    i = end;
  }
  return true;
}

// A large text in parts of about 1 MB, one per core at the most, each cut before a
// byte that begins a character: a piece of a few megabytes, decoded while the one
// before is read, is decoded on several threads too.
std::vector<std::string_view> utf8Parts(std::string_view bytes) {
  constexpr std::size_t kPart = std::size_t{1} << 20;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::clamp<std::size_t>(bytes.size() / kPart, 1, cores);
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (std::size_t p = 1; p <= parts; ++p) {
    std::size_t cut = p == parts ? bytes.size() : std::max(at, bytes.size() / parts * p);
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
      ++cut;
    pieces.push_back(bytes.substr(at, cut - at));
    at = cut;
  }
  return pieces;
}

// The same for a whole file, a large one in parts on several threads.
bool isUtf8Text(std::string_view bytes) {
  const std::vector<std::string_view> pieces = utf8Parts(bytes);
  if (pieces.size() == 1) return isUtf8Part(bytes);
  std::vector<std::future<bool>> running;
  bool valid = true;
  for (std::size_t p = 1; p < pieces.size(); ++p) {
    try {
      running.push_back(std::async(std::launch::async, isUtf8Part, pieces[p]));
    } catch (const std::system_error&) {
      valid = valid && isUtf8Part(pieces[p]);
    }
  }
  valid = isUtf8Part(pieces[0]) && valid;
  for (auto& part : running)
    valid = part.get() && valid;
  return valid;
}

// Valid UTF-8 as wide text. A large text is decoded in parts on several threads,
// each straight into its place, counted first: every character of valid UTF-8 has
// exactly one byte that is no continuation byte.
void decodeValidUtf8(std::string_view bytes, std::wstring& out) {
  const std::vector<std::string_view> pieces = utf8Parts(bytes);
  auto inParallel = [&](const auto& work) { Store::runInParts(pieces.size(), work); };
  std::vector<std::size_t> starts(pieces.size() + 1, 0);
  inParallel([&](std::size_t p) {
    starts[p + 1] =
        static_cast<std::size_t>(std::count_if(pieces[p].begin(), pieces[p].end(), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
  });
  for (std::size_t p = 1; p < starts.size(); ++p)
    starts[p] += starts[p - 1];
  out.clear();
  out.reserve(starts.back());
  adviseLargePages(out.data(), starts.back() * sizeof(wchar_t));
  populateInParallel(out.data(), starts.back() * sizeof(wchar_t));
  out.resize(starts.back());
  inParallel([&](std::size_t p) {
    const auto* in = reinterpret_cast<const unsigned char*>(pieces[p].data());
    const auto* const end = in + pieces[p].size();
    wchar_t* o = out.data() + starts[p];
    while (in < end) {
      const unsigned char b = *in;
      if (b < 0x80) {
        *o++ = static_cast<wchar_t>(b);
        in += 1;
      } else if (b < 0xE0) {
        *o++ = static_cast<wchar_t>(((b & 0x1Fu) << 6) | (in[1] & 0x3Fu));
        in += 2;
      } else if (b < 0xF0) {
        *o++ = static_cast<wchar_t>(((b & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu));
        in += 3;
      } else {
        *o++ = static_cast<wchar_t>(((b & 0x07u) << 18) | ((in[1] & 0x3Fu) << 12) |
                                    ((in[2] & 0x3Fu) << 6) | (in[3] & 0x3Fu));
        in += 4;
      }
    }
  });
}

// Texts this long are decoded in parts on several threads.
constexpr std::size_t kDecodeInPartsFrom = std::size_t{16} << 20;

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

Status TextDecoder::choose(std::string_view& bytes, std::wstring_view translation, int& encoding) {
  const Translation* chosen = nullptr;
  if (translation.empty()) translation = kNoTranslation;
  for (const auto& t : kTranslations)
    if (translation == t.name) chosen = &t;
  if (!chosen)
    return Status::error(
        HVServices::kErrMemory,
        "The text translation \"" + TextCodec::toUtf8(translation) + "\" is not known.");
  Encoding chosenEncoding = chosen->encoding;
  // A byte-order mark says what the file is, whatever was chosen.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    chosenEncoding = Encoding::kUtf8;
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    bytes.remove_prefix(2);
    chosenEncoding = Encoding::kUtf16LE;
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    bytes.remove_prefix(2);
    chosenEncoding = Encoding::kUtf16BE;
  } else if (chosenEncoding == Encoding::kUtf16LE && looksBigEndian(bytes)) {
    chosenEncoding = Encoding::kUtf16BE;
  } else if (chosenEncoding == Encoding::kAuto) {
    chosenEncoding = isUtf8Text(bytes) ? Encoding::kValidUtf8 : Encoding::kWindows1252;
  }
  if ((chosenEncoding == Encoding::kUtf16LE || chosenEncoding == Encoding::kUtf16BE) &&
      bytes.size() % 2)
    return Status::error(HVServices::kErrMemory,
                         "The file is not UTF-16 text: it holds an odd number of bytes.");
  encoding = static_cast<int>(chosenEncoding);
  return Status::ok();
}

Status TextDecoder::choose(std::string_view bytes, std::wstring_view translation, Chosen& out,
                           const std::function<void(std::size_t)>& checked) {
  const Translation* chosen = nullptr;
  if (translation.empty()) translation = kNoTranslation;
  for (const auto& t : kTranslations)
    if (translation == t.name) chosen = &t;
  const bool automatic = chosen && chosen->encoding == Encoding::kAuto;
  const bool marked = bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
                      bytes.substr(0, 2) == "\xFE\xFF";
  if (!automatic || marked) {
    std::string_view rest = bytes;
    int encoding = 0;
    if (Status s = choose(rest, translation, encoding); !s) return s;
    out.encoding = encoding;
    out.mark = bytes.size() - rest.size();
    return Status::ok();
  }
  // Valid UTF-8 throughout, looked at a part at a time; each part ends before a byte
  // below 128, which no character runs across.
  constexpr std::size_t kPart = std::size_t{32} << 20;
  bool valid = true;
  for (std::size_t at = 0; at < bytes.size() && valid;) {
    std::size_t end = std::min(bytes.size(), at + kPart);
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80)
      ++end;
    valid = isUtf8Text(bytes.substr(at, end - at));
    at = end;
    if (checked) checked(at);
  }
  out.encoding = static_cast<int>(valid ? Encoding::kValidUtf8 : Encoding::kWindows1252);
  out.mark = 0;
  return Status::ok();
}

bool TextDecoder::bytewise(const Chosen& chosen) {
  const auto e = static_cast<Encoding>(chosen.encoding);
  return e != Encoding::kUtf16LE && e != Encoding::kUtf16BE;
}

std::size_t TextDecoder::cutAt(std::string_view bytes, std::size_t from, std::size_t within,
                               const Chosen& chosen) {
  if (from >= bytes.size()) return bytes.size();
  const std::size_t line = bytes.substr(from, within).find('\n');
  if (line != std::string_view::npos) return from + line + 1;
  std::size_t at = from;
  // In UTF-8 a character's later bytes are 10xxxxxx: a cut goes before its first; a
  // longer run of them is no character, which may be cut anywhere.
  const auto e = static_cast<Encoding>(chosen.encoding);
  if (e == Encoding::kAuto || e == Encoding::kUtf8 || e == Encoding::kValidUtf8)
    while (at < bytes.size() && at < from + 3 &&
           (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
      ++at;
  // A carriage return keeps its line feed.
  if (at > 0 && at < bytes.size() && bytes[at - 1] == '\r' && bytes[at] == '\n') ++at;
  return at;
}

Status TextDecoder::decodeAs(int encoding, std::string_view bytes, std::wstring& out) {
  switch (static_cast<Encoding>(encoding)) {
    case Encoding::kAuto:
    case Encoding::kUtf8:
      // Chosen, the text may not be valid UTF-8.
      if (bytes.size() >= kDecodeInPartsFrom && isUtf8Text(bytes)) {
        decodeValidUtf8(bytes, out);
        return Status::ok();
      }
      TextCodec::toWide(bytes, out);
      return Status::ok();
    case Encoding::kValidUtf8:
      decodeValidUtf8(bytes, out);
      return Status::ok();
    case Encoding::kUtf16LE:
    case Encoding::kUtf16BE:
      out = fromUtf16(bytes, static_cast<Encoding>(encoding) == Encoding::kUtf16BE);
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
      if (!wide) return Status::error(HVServices::kErrMemory, "The file is not Mac OS Roman text.");
      out = std::move(*wide);
      return Status::ok();
    }
  }
  return Status::ok();
}

Status TextDecoder::decode(std::string_view bytes, std::wstring_view translation,
                           std::wstring& out) {
  int encoding = 0;
  if (Status s = choose(bytes, translation, encoding); !s) return s;
  return decodeAs(encoding, bytes, out);
}

Status TextDecoder::checkText(std::string_view head, std::wstring_view translation) {
  int encoding = 0;
  if (Status s = choose(head, translation, encoding); !s) return s;
  const auto e = static_cast<Encoding>(encoding);
  const std::size_t unit = e == Encoding::kUtf16LE || e == Encoding::kUtf16BE ? 2 : 1;
  const bool big = e == Encoding::kUtf16BE;
  head = head.substr(0, kHeadBytes);
  std::size_t controls = 0, count = 0;
  for (std::size_t at = 0; at + unit <= head.size(); at += unit, ++count) {
    const auto low = static_cast<unsigned char>(head[unit == 2 && big ? at + 1 : at]);
    const auto high = unit == 2 ? static_cast<unsigned char>(head[big ? at : at + 1]) : 0;
    if (high != 0 || low >= 0x20) continue;
    if (low == 0)
      return Status::error(
          HVServices::kErrMemory,
          "It is not a text file: it holds a NUL character at byte " + std::to_string(at) +
              (unit == 1 ? ". If it is UTF-16 text, choose that text translation." : "."));
    // Tabs, line and page ends, the old end-of-file mark and MARC's delimiters are text.
    if (low != '\t' && low != '\n' && low != '\r' && low != '\f' && low != '\v' && low != 0x1A &&
        low != 0x1B && (low < 0x1D || low > 0x1F))
      ++controls;
  }
  if (controls * 8 > count)
    return Status::error(HVServices::kErrMemory,
                         "It is not a text file: much of its start is control characters.");
  return Status::ok();
}

TextDecoder::Pieces::Pieces(std::string_view bytes, std::wstring_view translation,
                            std::size_t pieceSize)
    : bytes_(bytes), pieceSize_(std::max<std::size_t>(pieceSize, 16)) {
  status_ = choose(bytes_, translation, encoding_);
  const auto e = static_cast<Encoding>(encoding_);
  unit_ = e == Encoding::kUtf16LE || e == Encoding::kUtf16BE ? 2 : 1;
}

TextDecoder::Pieces::Pieces(std::string_view bytes, const Chosen& chosen, std::size_t pieceSize)
    : bytes_(bytes.substr(std::min(chosen.mark, bytes.size()))),
      pieceSize_(std::max<std::size_t>(pieceSize, 16)),
      encoding_(chosen.encoding) {
  unit_ = bytewise(chosen) ? 1 : 2;
}

// The line end at a unit: 0 none, else the line-feed or carriage-return character.
char TextDecoder::Pieces::lineEndAt(std::size_t at) const {
  if (unit_ == 1) {
    const char c = bytes_[at];
    return c == '\n' || c == '\r' ? c : 0;
  }
  const bool big = static_cast<Encoding>(encoding_) == Encoding::kUtf16BE;
  const char high = bytes_[big ? at : at + 1], low = bytes_[big ? at + 1 : at];
  return high == 0 && (low == '\n' || low == '\r') ? low : 0;
}

bool TextDecoder::Pieces::next(std::wstring& out) {
  out.clear();
  longLine_ = false;
  if (!status_ || at_ >= bytes_.size()) return false;
  std::size_t end = bytes_.size();
  if (end - at_ > pieceSize_) {
    // Cut after the last line end of the piece, or else after the first one beyond it; a
    // carriage return and its line feed stay together, so no line is split or invented.
    const std::size_t limit = at_ + (pieceSize_ / unit_) * unit_;
    std::size_t cut = 0;
    for (std::size_t i = limit; i > at_ && !cut; i -= unit_)
      if (lineEndAt(i - unit_)) cut = i;
    // A first line longer than a piece is looked for only so far: beyond that it is no
    // line of a file of references, and decoding it would take memory without end.
    const std::size_t most = at_ + (ImportLimits::kValueChars + 1) * unit_;
    std::size_t i = limit;
    for (; !cut && i < bytes_.size() && i < most; i += unit_)
      if (lineEndAt(i)) cut = i + unit_;
    if (!cut && i < bytes_.size()) {
      while (i < bytes_.size() && !lineEndAt(i))
        i += unit_;
      if (i < bytes_.size()) i += unit_;
      if (i < bytes_.size() && lineEndAt(i - unit_) == '\r' && lineEndAt(i) == '\n') i += unit_;
      at_ = std::min(i, bytes_.size());
      longLine_ = true;
      return true;
    }
    if (cut) {
      if (cut < bytes_.size() && lineEndAt(cut - unit_) == '\r' && lineEndAt(cut) == '\n')
        cut += unit_;
      end = cut;
    }
  }
  // Room for as many characters as the piece has units, in large pages; room already
  // that large (a piece's text handed back to be used again) is kept.
  if (out.capacity() < (end - at_) / unit_) {
    out.reserve((end - at_) / unit_);
    adviseLargePages(out.data(), out.capacity() * sizeof(wchar_t));
  }
  status_ = decodeAs(encoding_, bytes_.substr(at_, end - at_), out);
  at_ = end;
  return static_cast<bool>(status_);
}

}  // namespace OZ::Import
