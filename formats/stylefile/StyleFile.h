#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "formats/stylefile/BibStyleRec.h"

// Whole style files: a tagged archive ("OVLT", "STYL", little-endian items) whose root
// object 0x1000 holds one BibStyleRec.
namespace Ovalith::StyleFile {

// Which header codes a reader accepts.
enum class Codes {
  kAny,        // any tagged archive is read as a style
  kStyleOnly,  // ("OVLT", "STYL") and ("RFLM", "OZFT"); others are refused
};

// --- streams; failures throw (CTaggedArchiveException, or -1 for the stream)

// Reads a style into `style`: members the file lacks keep their values, lists append.
void Read(std::istream& in, BibStyleRec& style, Codes codes);
// Reads the style information alone, passing every other member over by seeking.
void ReadInfo(std::istream& in, BibStyleInfoRec& info);
// Writes a whole style. The record is not const: writing zeroes the sort key after the
// last one, as a reader would find it.
void Write(std::ostream& out, BibStyleRec& style);
std::string ToBytes(const BibStyleRec& style);

// --- files; every failure answers false

// Reads into a fresh record and assigns it to `style` only on success.
bool ReadStyle(const std::filesystem::path& path, BibStyleRec& style, Codes codes);
// Reads straight into `style`, which may hold the part read so far after a failure.
bool ReadStyleInPlace(const std::filesystem::path& path, BibStyleRec& style);
bool ReadStyleInfo(const std::filesystem::path& path, BibStyleInfoRec& info);
// Writes through a temporary file beside the target, renamed over it once complete: a
// failed save leaves the file that was there untouched.
bool SaveStyle(const std::filesystem::path& path, const BibStyleRec& style);

}  // namespace Ovalith::StyleFile
