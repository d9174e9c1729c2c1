#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mfc/CFile.h"

namespace WT::Link {

// A file that reads the caller's pieces of bytes one after another, in place: an archive of
// many megabytes that came over the link in pieces loads without being joined first. It
// only reads; the pieces must outlive it.
class PiecesFile : public CFile {
 public:
  explicit PiecesFile(std::vector<std::string_view> pieces);

  std::uint64_t GetPosition() const override { return position_; }
  std::uint64_t Seek(std::int64_t offset, unsigned from) override;
  void SetLength(std::uint64_t length) override;
  std::uint64_t GetLength() const override { return starts_.back(); }
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  void Abort() override {}
  void Flush() override {}
  void Close() override {}

 private:
  std::vector<std::string_view> pieces_;
  std::vector<std::uint64_t> starts_;  // each piece's first byte, then the length
  std::uint64_t position_ = 0;
  std::size_t piece_ = 0;  // the piece that holds position_ (or the count at the end)
};

// A file that writes into pieces of `piece` bytes (the last shorter): an archive of many
// megabytes goes into a call's argument without being whole first. It only appends.
class PiecesWriter : public CFile {
 public:
  explicit PiecesWriter(std::size_t piece) : piece_(piece) {}

  std::uint64_t GetPosition() const override { return length_; }
  std::uint64_t Seek(std::int64_t offset, unsigned from) override;
  void SetLength(std::uint64_t length) override;
  std::uint64_t GetLength() const override { return length_; }
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  void Abort() override {}
  void Flush() override {}
  void Close() override {}

  // What was written, handed over.
  std::vector<std::string> TakePieces() { return std::move(pieces_); }

 private:
  std::size_t piece_;
  std::vector<std::string> pieces_;
  std::uint64_t length_ = 0;
};

}  // namespace WT::Link
