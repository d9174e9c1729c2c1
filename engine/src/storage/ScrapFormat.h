#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

// The clipboard's two forms of a set of records, as bytes.
//
// Serialized records: magic "RFLMSREC", version (4 bytes), the hold's token,
// the record count, then per record its record XML, its library's id and its
// files (count, then per file a kind byte, the field text that names it, the
// held copy's path and the path it had in its library), then the fields the
// record XML does not hold (count, then per field its id and text).
//
// Record ids: magic "RFLMRIDS", version, the library count, then per library
// its id, the record count and the record numbers.
//
// Numbers are 64-bit little-endian, texts a 64-bit byte length and UTF-8
// bytes. The bytes come from the clipboard, where any program may write:
// every length and count is checked against what is left and against a
// limit before anything is allocated, and a short or damaged form fails the
// whole read with kErrMemory.
class ScrapFormat {
 public:
  static constexpr std::uint32_t kVersion = 1;

  struct File {
    enum Kind : std::uint8_t { kLink = 0, kFigure = 1 };
    Kind kind = kLink;
    std::string text;      // the link line or the figure text, as the record holds it
    std::string held;      // the held copy, absolute; empty when none was held
    std::string original;  // where the file lay in its library
  };
  struct Record {
    std::string xml;
    std::string libraryId;
    std::vector<File> files;
    // The fields the record XML leaves out (the figure, read, rating, ...).
    std::vector<std::pair<FieldId, std::string>> fields;
  };
  struct Records {
    std::string token;
    std::vector<Record> records;
  };
  struct Ids {
    std::vector<std::pair<std::string, std::vector<RecNo>>> libraries;
  };

  // Appends bytes; false when they could not be taken.
  using WriteFn = std::function<bool(const void* data, std::size_t size)>;
  // Copies exactly `size` next bytes; false (and nothing consumed that
  // matters) when fewer are left.
  using ReadFn = std::function<bool(void* data, std::size_t size)>;

  static Status write(const Records& records, const WriteFn& out);
  static Status read(const ReadFn& in, Records& records);
  static Status write(const Ids& ids, const WriteFn& out);
  static Status read(const ReadFn& in, Ids& ids);
};

}  // namespace OZ::Store
