#include "formats/stylefile/StyleFile.h"

#include <fstream>
#include <sstream>

#include "formats/stylefile/CTaggedArchive.h"
#include "formats/stylefile/TPersist.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/FileOps.h"

namespace Ovalith::StyleFile {

namespace {

void ReadRoot(std::istream& in, ITaggedObject& root, Codes codes) {
  CTaggedArchive archive(in);
  std::uint32_t signature = 0;
  std::uint32_t kind = 0;
  archive.ReadHeader(signature, kind);
  if (codes == Codes::kStyleOnly && !(signature == kStyleSignature && kind == kStyleKind) &&
      !(signature == kStyleAltSignature && kind == kStyleAltKind))
    throw CTaggedArchiveException(CTaggedArchiveException::kBadFormat, L"not a style file");
  archive.LoadObject(root);
}

// The file's bytes as a stream: the reader seeks from item to item, and each seek of a
// file stream throws its buffer away and reads again.
bool OpenWhole(const std::filesystem::path& path, std::istringstream& in) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes(std::ios::binary);
  bytes << file.rdbuf();
  if (file.bad()) return false;
  in = std::istringstream(std::move(bytes).str(), std::ios::binary);
  return true;
}

}  // namespace

void Read(std::istream& in, BibStyleRec& style, Codes codes) {
  TPersist<BibStyleRec> root(style);
  ReadRoot(in, root, codes);
}

void ReadInfo(std::istream& in, BibStyleInfoRec& info) {
  StyleLayout::BibStyleInfoRecWrapper style;
  TPersist<StyleLayout::BibStyleInfoRecWrapper> root(style);
  ReadRoot(in, root, Codes::kAny);
  info = style.info;
}

void Write(std::ostream& out, BibStyleRec& style) {
  CTaggedArchive archive(out, false);
  archive.WriteHeader(kStyleSignature, kStyleKind);
  archive.OpenBlock(kStyleRootTag);
  TPersist<BibStyleRec> root(style);
  archive.StoreObject(root);
}

std::string ToBytes(const BibStyleRec& style) {
  BibStyleRec copy = style;
  std::ostringstream out(std::ios::binary);
  Write(out, copy);
  return std::move(out).str();
}

bool ReadStyle(const std::filesystem::path& path, BibStyleRec& style, Codes codes) {
  try {
    std::istringstream in;
    if (!OpenWhole(path, in)) return false;
    BibStyleRec fresh;
    Read(in, fresh, codes);
    style = std::move(fresh);
    return true;
  } catch (...) {
    // A file that is not a style, or a damaged one, does not read; the caller says so.
    return false;
  }
}

bool ReadStyleInPlace(const std::filesystem::path& path, BibStyleRec& style) {
  try {
    std::istringstream in;
    if (!OpenWhole(path, in)) return false;
    Read(in, style, Codes::kAny);
    return true;
  } catch (...) {
    // A file that is not a style, or a damaged one, does not read; the caller says so.
    return false;
  }
}

bool ReadStyleInfo(const std::filesystem::path& path, BibStyleInfoRec& info) {
  try {
    std::istringstream in;
    if (!OpenWhole(path, in)) return false;
    ReadInfo(in, info);
    return true;
  } catch (...) {
    // A file that is not a style, or a damaged one, does not read; the caller says so.
    return false;
  }
}

bool SaveStyle(const std::filesystem::path& path, const BibStyleRec& style) {
  try {
    const std::string bytes = ToBytes(style);
    return pf::FileOps::current().writeAtomically(path.string(), bytes) == 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

}  // namespace Ovalith::StyleFile
