/*
 * Keeps a text together with the runs that style it, and packs the runs into a compact blob and
 * back. The run lengths add up to the length of the text, no run is empty, and neighbours of the
 * same look are merged; append keeps this as it goes, and normalize restores it. The blob holds no
 * text, so decodeRuns fits the runs to the text already present, which must therefore be set
 * first.
 */
#include "engine/src/storage/StyledText.h"

#include "engine/src/storage/TextCodec.h"

namespace OZ::Store {

namespace {

constexpr unsigned char kRunsVersion = 1;

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

bool getVarint(std::string_view in, std::size_t& pos, std::uint64_t& v) {
  v = 0;
  // Ten bytes at most, enough for 64 bits; a longer chain or an early end of input is refused.
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= in.size()) return false;
    const auto b = static_cast<unsigned char>(in[pos++]);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

void putU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

bool getU16(std::string_view in, std::size_t& pos, std::uint16_t& v) {
  // Low byte first, as putU16 writes it; `pos` stays put when fewer than two bytes are left.
  if (pos + 2 > in.size()) return false;
  v = static_cast<std::uint16_t>(static_cast<unsigned char>(in[pos]) |
                                 (static_cast<unsigned char>(in[pos + 1]) << 8));
  pos += 2;
  return true;
}

}  // namespace

void StyledText::append(std::wstring_view piece, const StyleRun& look) {
  if (piece.empty()) return;
  StyleRun run = look;
  run.length = static_cast<std::uint32_t>(piece.size());
  // Cut before the comparison below, so that fonts differing only past the limit still merge.
  if (run.font.size() > StyleRun::kMaxFontLength) run.font.resize(StyleRun::kMaxFontLength);
  text_.append(piece);
  if (!runs_.empty() && runs_.back().sameLook(run))
    runs_.back().length += run.length;
  else
    runs_.push_back(std::move(run));
}

void StyledText::clear() {
  text_.clear();
  runs_.clear();
}

void StyledText::normalize() {
  if (text_.empty()) {
    runs_.clear();
    return;
  }
  std::vector<StyleRun> out;
  out.reserve(runs_.size());
  std::uint64_t covered = 0;
  const std::uint64_t total = text_.size();
  for (auto& run : runs_) {
    if (covered >= total) break;
    if (run.length == 0) continue;
    // The last run is cut to fit: a text of 10 with runs of 4 and 9 keeps 4 and 6.
    if (covered + run.length > total) run.length = static_cast<std::uint32_t>(total - covered);
    if (run.font.size() > StyleRun::kMaxFontLength) run.font.resize(StyleRun::kMaxFontLength);
    covered += run.length;
    if (!out.empty() && out.back().sameLook(run))
      out.back().length += run.length;
    else
      out.push_back(std::move(run));
  }
  // Text past the last run gets the default look: a text of 10 with runs of 4 and 3 gains a tail
  // of 3.
  if (covered < total) {
    StyleRun tail;
    tail.length = static_cast<std::uint32_t>(total - covered);
    if (!out.empty() && out.back().sameLook(tail))
      out.back().length += tail.length;
    else
      out.push_back(std::move(tail));
  }
  runs_ = std::move(out);
}

std::string StyledText::encodeRuns() const {
  std::string out;
  out.push_back(static_cast<char>(kRunsVersion));
  putVarint(out, runs_.size());
  for (const auto& run : runs_) {
    putVarint(out, run.length);
    const std::string font = TextCodec::toUtf8(run.font);
    // The length counts UTF-8 bytes, not wide characters, because decodeRuns skips ahead by it.
    putVarint(out, font.size());
    out.append(font);
    putU16(out, run.style);
    putU16(out, run.size);
    out.push_back(static_cast<char>(run.charset));
  }
  return out;
}

bool StyledText::decodeRuns(std::string_view blob) {
  std::vector<StyleRun> runs;
  std::size_t pos = 0;
  std::uint64_t count = 0;
  bool good = !blob.empty() && static_cast<unsigned char>(blob[0]) == kRunsVersion;
  if (good) {
    pos = 1;
    // A run takes at least 7 bytes, so a count above the blob's size cannot be true.
    good = getVarint(blob, pos, count) && count <= blob.size();
  }
  for (std::uint64_t i = 0; good && i < count; ++i) {
    StyleRun run;
    std::uint64_t length = 0;
    std::uint64_t fontBytes = 0;
    // The font's length is compared with what is left rather than added to `pos`, where a huge
    // value could wrap around.
    good = getVarint(blob, pos, length) && length <= 0xFFFFFFFFu &&
           getVarint(blob, pos, fontBytes) && fontBytes <= blob.size() - pos;
    if (!good) break;
    run.length = static_cast<std::uint32_t>(length);
    run.font = TextCodec::toWide(blob.substr(pos, fontBytes));
    pos += fontBytes;
    good = getU16(blob, pos, run.style) && getU16(blob, pos, run.size) && pos < blob.size();
    if (!good) break;
    run.charset = static_cast<std::uint8_t>(blob[pos++]);
    runs.push_back(std::move(run));
  }
  // Bytes left over after the last run make the whole blob bad.
  good = good && pos == blob.size();
  // Runs were gathered aside, so a bad blob leaves none half read; normalize then gives the whole
  // text the default look.
  runs_ = good ? std::move(runs) : std::vector<StyleRun>{};
  normalize();
  return good;
}

}  // namespace OZ::Store
