/*
 * Two in-memory CFile kinds let archive code work over separate blocks of bytes, one for reading
 * and one for writing. The reader keeps its position and the index of the piece holding it in
 * step: Seek finds both by search, Read advances both. The writer fills its last piece before
 * starting another and cannot go back. Operations a side does not support throw a file exception.
 */
#include "formats/link/PiecesFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "mfc/CFileException.h"

namespace WT::Link {

namespace {
// The file exceptions' causes.
constexpr int kAccessDenied = 5;
constexpr int kBadSeek = 9;
}  // namespace

// Empty pieces are dropped so that the starts strictly increase and each turn of Read's loop
// copies something. Pieces of 3, 0 and 4 bytes give starts_ 0, 3, 7.
PiecesFile::PiecesFile(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {
  std::erase_if(pieces_, [](std::string_view p) { return p.empty(); });
  starts_.reserve(pieces_.size() + 1);
  std::uint64_t at = 0;
  for (std::string_view p : pieces_) {
    starts_.push_back(at);
    at += p.size();
  }
  starts_.push_back(at);
}

std::uint64_t PiecesFile::Seek(std::int64_t offset, unsigned from) {
  std::int64_t base = 0;
  if (from == current) base = static_cast<std::int64_t>(position_);
  if (from == end) base = static_cast<std::int64_t>(GetLength());
  // Both tests come before the sum is used, so it neither goes below zero nor overflows. A target
  // past the end is moved back to the end.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
    AfxThrowFileException(kBadSeek);
  position_ = std::min(static_cast<std::uint64_t>(base + offset), GetLength());
  // Finds the last start not above the position. With starts 0, 3, 7, position 3 gives piece 1;
  // position 7 gives 2, the piece count, where Read stops.
  piece_ = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), position_) -
                                    starts_.begin() - 1);
  return position_;
}

void PiecesFile::SetLength(std::uint64_t /*length*/) {
  AfxThrowFileException(kAccessDenied);
}

unsigned PiecesFile::Read(void* buffer, unsigned count) {
  auto* out = static_cast<char*>(buffer);
  unsigned done = 0;
  while (done < count && piece_ < pieces_.size()) {
    const std::string_view p = pieces_[piece_];
    const auto at = static_cast<std::size_t>(position_ - starts_[piece_]);
    const std::size_t n = std::min<std::size_t>(count - done, p.size() - at);
    std::memcpy(out + done, p.data() + at, n);
    done += static_cast<unsigned>(n);
    position_ += n;
    if (position_ == starts_[piece_ + 1]) ++piece_;
  }
  return done;
}

void PiecesFile::Write(const void* /*buffer*/, unsigned /*count*/) {
  AfxThrowFileException(kAccessDenied);
}

std::uint64_t PiecesWriter::Seek(std::int64_t offset, unsigned from) {
  // Only to where it stands: what is written stays written.
  const bool here = from == begin ? offset == static_cast<std::int64_t>(length_) : offset == 0;
  if (!here) AfxThrowFileException(kBadSeek);
  return length_;
}

void PiecesWriter::SetLength(std::uint64_t /*length*/) {
  AfxThrowFileException(kAccessDenied);
}

unsigned PiecesWriter::Read(void* /*buffer*/, unsigned /*count*/) {
  AfxThrowFileException(kAccessDenied);
}

void PiecesWriter::Write(const void* buffer, unsigned count) {
  const char* from = static_cast<const char*>(buffer);
  while (count > 0) {
    // A new piece begins only when the last is full, so only the last can be shorter.
    if (pieces_.empty() || pieces_.back().size() == piece_) {
      pieces_.emplace_back();
      pieces_.back().reserve(piece_);
    }
    std::string& last = pieces_.back();
    const std::size_t n = std::min<std::size_t>(count, piece_ - last.size());
    last.append(from, n);
    from += n;
    count -= static_cast<unsigned>(n);
    length_ += n;
  }
}

}  // namespace WT::Link
