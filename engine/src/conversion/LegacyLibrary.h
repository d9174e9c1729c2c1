#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Convert {

// A library written by an older generation of the engine, read for conversion.
//
// Generations 1, 5 and 6 keep a library in an SQLite file (application id
// 0x4F5A4C47, the generation as user version) with three tables: lib_info
// (name, value: "next_id", and from generation 5 "library_id"), refs (id,
// ref_type, added, modified, trash) and ref_fields (ref_id, field_id, value).
// Field text is Windows-1252 in generation 1 and UTF-8 later. Generation 6
// adds custom groups (groups, group_refs). File attachments sit in the data
// folder under "PDF": flat in generation 1, linked as "internal-pdf://name";
// one numbered folder each from generation 5, linked as "internal-pdf://n/name".
class LegacyLibrary {
 public:
  static constexpr std::int32_t kApplicationId = 0x4F5A4C47;

  struct Record {
    Store::RecNo id = 0;
    Store::TypeId type = 0;
    std::int64_t added = 0;
    std::int64_t modified = 0;
    bool trashed = false;
    std::map<Store::FieldId, std::wstring> fields;
  };
  struct Group {
    std::int64_t id = 0;
    std::string name;  // UTF-8
    std::vector<Store::RecNo> members;
  };

  // Whether the file is a library of an older generation, and which. A file
  // that is no such library answers false and leaves `generation` at 0.
  static bool probe(const std::filesystem::path& path, std::int32_t& generation);
  // Whether this engine converts libraries of that generation.
  static bool isConvertible(std::int32_t generation) {
    return generation == 1 || generation == 5 || generation == 6;
  }

  // Reads the whole library. Fails for a file of no convertible generation
  // and for one whose tables cannot be read.
  static Store::Status read(const std::filesystem::path& path, LegacyLibrary& out);

  std::int32_t generation = 0;
  std::string libraryId;        // empty before generation 5
  Store::RecNo nextId = 1;      // the number the next record would have had
  std::vector<Record> records;  // by id
  std::vector<Group> groups;    // by id
};

}  // namespace OZ::Convert
