#include "query/RecordSorter.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "query/SortKeyCache.h"
#include "query/SortKeyMaker.h"
#include "storage/Library.h"
#include "storage/RefTypeTable.h"
#include "storage/SqliteStatement.h"
#include "storage/TextCodec.h"

namespace OZ::Query {

namespace {

using Store::FieldId;
using Store::Fields;
using Store::RecNo;
using Store::Status;

constexpr FieldId kReferenceType = 1;

void appendKey(std::string& out, const std::string& key, bool ascending) {
  if (ascending) {
    out += key;
    out += '\0';
    return;
  }
  for (char c : key)
    out += static_cast<char>(0xFF - static_cast<unsigned char>(c));
  out += static_cast<char>(0xFF);
}

// Values the record keeps outside its text fields: its type, dates and number.
Status recordValues(Store::Library& library, const char* column, const std::vector<RecNo>& recnos,
                    std::unordered_map<RecNo, std::int64_t>& out) {
  Store::SqliteStatement st;
  Status status =
      library.db().prepare(std::string("SELECT ") + column + " FROM record WHERE recno=?1", st);
  if (!status) return status;
  for (RecNo recno : recnos) {
    Store::SqliteStatement::Scope scope(st);
    st.bindInt(1, recno);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
      out[recno] = st.columnInt(0);
    else if (rc != SQLITE_DONE)
      return library.db().failure(rc, "read records to sort");
  }
  return Status::ok();
}

}  // namespace

RecordSorter::RecordSorter(const SortOrder& order, const Store::RefTypeTable* types)
    : order_(order), types_(types) {}

Status RecordSorter::composite(Store::Library& library, const std::vector<RecNo>& recnos,
                               std::vector<std::string>& out) {
  out.assign(recnos.size(), std::string());
  std::unique_ptr<SortKeyMaker> maker;
  Status status = SortKeyMaker::create(order_.locale, maker);
  if (!status) return status;
  SortKeyCache cache(library, *maker);
  const Store::RefTypeTable& table = types_ ? *types_ : Store::RefTypeTable::defaults();
  std::vector<std::string> keys;
  for (const SortOrder::Key& key : order_.keys) {
    keys.assign(recnos.size(), std::string());
    if (key.field == Fields::kRecordNumber) {
      for (std::size_t i = 0; i < recnos.size(); ++i)
        keys[i] = SortKeyMaker::numberKey(recnos[i]);
    } else if (key.field == Fields::kAdded || key.field == Fields::kModified ||
               key.field == kReferenceType) {
      std::unordered_map<RecNo, std::int64_t> values;
      const char* column = key.field == Fields::kAdded      ? "added"
                           : key.field == Fields::kModified ? "modified"
                                                            : "ref_type";
      status = recordValues(library, column, recnos, values);
      if (!status) return status;
      std::map<std::int64_t, std::string> typeKeys;
      for (std::size_t i = 0; i < recnos.size(); ++i) {
        auto it = values.find(recnos[i]);
        if (it == values.end()) continue;
        if (key.field != kReferenceType) {
          keys[i] = SortKeyMaker::numberKey(it->second);
          continue;
        }
        auto known = typeKeys.find(it->second);
        if (known == typeKeys.end()) {
          const Store::RefTypeEntry* entry = table.byId(static_cast<std::int32_t>(it->second));
          const std::string name = entry ? entry->name : std::to_string(it->second);
          known =
              typeKeys.emplace(it->second, maker->textKey(Store::TextCodec::toWide(name))).first;
        }
        keys[i] = known->second;
      }
    } else if (Fields::isStored(key.field)) {
      status = cache.keys(key.field, recnos, keys);
      if (!status) return status;
    }
    // Fields the library does not keep sort as empty.
    for (std::size_t i = 0; i < recnos.size(); ++i)
      appendKey(out[i], keys[i], key.ascending);
  }
  keysMade_ += cache.made();
  return Status::ok();
}

Status RecordSorter::sort(Store::Library& library, std::vector<RecNo>& recnos) {
  if (recnos.size() < 2) return Status::ok();
  std::vector<std::string> keys;
  Status status = composite(library, recnos, keys);
  if (!status) return status;
  std::vector<std::size_t> index(recnos.size());
  std::iota(index.begin(), index.end(), 0);
  std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
    const int c = keys[a].compare(keys[b]);
    if (c != 0) return c < 0;
    return recnos[a] < recnos[b];
  });
  std::vector<RecNo> sorted;
  sorted.reserve(recnos.size());
  for (std::size_t i : index)
    sorted.push_back(recnos[i]);
  recnos = std::move(sorted);
  return Status::ok();
}

Status RecordSorter::sort(std::vector<Store::RecordRef>& records, const LibraryOf& libraryOf) {
  if (records.size() < 2) return Status::ok();
  // Keys are made library by library, then all records sort together.
  std::map<Store::Library*, std::vector<std::size_t>> byLibrary;
  std::vector<std::string> keys(records.size());
  std::vector<bool> known(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (Store::Library* library = libraryOf(records[i].db)) {
      byLibrary[library].push_back(i);
      known[i] = true;
    }
  }
  for (auto& [library, positions] : byLibrary) {
    std::vector<RecNo> recnos;
    recnos.reserve(positions.size());
    for (std::size_t i : positions)
      recnos.push_back(records[i].recno);
    std::vector<std::string> libraryKeys;
    Status status = composite(*library, recnos, libraryKeys);
    if (!status) return status;
    for (std::size_t k = 0; k < positions.size(); ++k)
      keys[positions[k]] = std::move(libraryKeys[k]);
  }
  std::vector<std::size_t> index(records.size());
  std::iota(index.begin(), index.end(), 0);
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) -> bool {
    if (known[a] != known[b]) return static_cast<bool>(known[a]);
    const int c = keys[a].compare(keys[b]);
    if (c != 0) return c < 0;
    if (records[a].db != records[b].db) return records[a].db < records[b].db;
    return records[a].recno < records[b].recno;
  });
  std::vector<Store::RecordRef> sorted;
  sorted.reserve(records.size());
  for (std::size_t i : index)
    sorted.push_back(records[i]);
  records = std::move(sorted);
  return Status::ok();
}

Status RecordSorter::sort(std::string_view sortXml, Store::Library& library,
                          const Store::RefTypeTable* types, std::vector<RecNo>& recnos) {
  SortOrder order;
  Status status = SortOrder::parse(sortXml, order);
  if (!status) return status;
  return RecordSorter(order, types).sort(library, recnos);
}

}  // namespace OZ::Query
