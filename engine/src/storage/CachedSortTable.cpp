/*
 * Keeps one row, id 1, with a sort description and the record numbers in that order, packed into a
 * blob headed by a generation. Writing replaces the row; reading unpacks the blob and compares its
 * generation with the library's present one to tell whether the order still holds. Packing and
 * unpacking share one byte layout, so they must change together.
 */
#include "engine/src/storage/CachedSortTable.h"

#include <cstring>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteStatement.h"

namespace OZ::Store {

namespace {

// The generation after the cache is written, then the record numbers, each
// as 8 bytes little-endian.
std::string packSortCache(std::int64_t generation, const std::vector<RecNo>& recnos) {
  std::string out;
  out.reserve((recnos.size() + 1) * 8);
  auto put = [&out](std::int64_t v) {
    for (int i = 0; i < 8; ++i)
      out.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
  };
  put(generation);
  for (RecNo r : recnos)
    put(r);
  return out;
}

bool unpackSortCache(std::string_view blob, std::int64_t& generation, std::vector<RecNo>& out) {
  // An empty list still packs to 8 bytes, the generation alone; 24 bytes hold the generation and
  // two record numbers.
  if (blob.size() < 8 || blob.size() % 8 != 0) return false;
  auto get = [&blob](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(blob[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int64_t>(v);
  };
  generation = get(0);
  out.clear();
  out.reserve(blob.size() / 8 - 1);
  for (std::size_t at = 8; at < blob.size(); at += 8)
    out.push_back(get(at));
  return true;
}

}  // namespace

Status CachedSortTable::get(std::string& sortXml, std::vector<RecNo>& recnos, bool& current) {
  recnos.clear();
  current = false;
  Status status;
  SqliteStatement* st =
      lib_.statement("SELECT sort_xml, recnos FROM cached_sort WHERE id=1", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  // A false answer means either no row or a failed read; only the status tells them apart.
  if (!st->next(status, "read the cached sort"))
    return status ? Status::error(HVServices::kErrNoProperty, "The library has no cached sort.")
                  : status;
  sortXml = std::string(st->columnText(0));
  std::int64_t generation = -1;
  if (!unpackSortCache(st->columnBlob(1), generation, recnos)) {
    // Unreadable numbers: the sort description alone is still good.
    recnos.clear();
    return Status::ok();
  }
  // Stale numbers are still handed back, so the caller must look at this flag before using them.
  current = generation == lib_.generation();
  return Status::ok();
}

Status CachedSortTable::put(const std::string& sortXml, const std::vector<RecNo>& recnos) {
  // Inside an outer transaction the commit would come later, and the generation predicted below
  // could be wrong.
  if (lib_.inTransaction())
    return Status::error(HVServices::kErrDatabaseBusy, "The library is in the middle of a change.");
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        "INSERT OR REPLACE INTO cached_sort(id, sort_xml, recnos) VALUES(1, ?1, ?2)", status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindText(1, sortXml);
    // This write's own commit raises the generation by one.
    st->bindBlob(2, packSortCache(lib_.generation() + 1, recnos));
    return st->run("keep the cached sort");
  });
}

}  // namespace OZ::Store
