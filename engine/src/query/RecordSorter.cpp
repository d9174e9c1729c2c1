#include "engine/src/query/RecordSorter.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "engine/src/query/SortKeyCache.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Query {

namespace {

using Store::FieldId;
using Store::Fields;
using Store::RecNo;
using Store::Status;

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

int RecordSorter::compare(const std::vector<SortKeyColumn>& columns, std::size_t a,
                          std::size_t b) const {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const int c = columns[k].at(a).compare(columns[k].at(b));
    if (c != 0) return order_.keys[k].ascending ? c : -c;
  }
  return 0;
}

template <class Tie>
void RecordSorter::sortPositions(const std::vector<SortKeyColumn>& columns,
                                 std::vector<std::size_t>& index, Tie tie) const {
  if (columns.empty()) {
    std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return tie(a, b); });
    return;
  }
  // The first sixteen bytes of the first key, kept beside each position,
  // settle most comparisons without reaching for the keys; a descending key
  // has them reversed. Keys hold no zero byte, so the padding of a short key
  // orders it as the full comparison does.
  struct Item {
    std::uint64_t high, low;
    std::size_t at;
  };
  const bool ascending = order_.keys[0].ascending;
  std::vector<Item> items;
  items.reserve(index.size());
  for (std::size_t at : index) {
    Item item{columns[0].prefix(at, 0), columns[0].prefix(at, 8), at};
    if (!ascending) {
      item.high = ~item.high;
      item.low = ~item.low;
    }
    items.push_back(item);
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const int c = compare(columns, a.at, b.at);
    if (c != 0) return c < 0;
    return tie(a.at, b.at);
  });
  for (std::size_t i = 0; i < items.size(); ++i)
    index[i] = items[i].at;
}

Status RecordSorter::keyColumns(Store::Library& library, const std::vector<RecNo>& recnos,
                                std::vector<SortKeyColumn>& columns) {
  columns.assign(order_.keys.size(), SortKeyColumn{});
  std::unique_ptr<SortKeyMaker> maker;
  Status status = SortKeyMaker::create(order_.locale, maker);
  if (!status) return status;
  SortKeyCache cache(library, *maker);
  const Store::RefTypeTable& table = types_ ? *types_ : Store::RefTypeTable::defaults();
  // Text fields come from the kept keys, all of them in one go.
  std::vector<FieldId> textFields;
  std::vector<SortKeyColumn*> textColumns;
  for (std::size_t k = 0; k < order_.keys.size(); ++k) {
    const SortOrder::Key& key = order_.keys[k];
    SortKeyColumn& keys = columns[k];
    keys.reset(recnos.size());
    if (key.field == Fields::kRecordNumber) {
      for (std::size_t i = 0; i < recnos.size(); ++i)
        keys.set(i, SortKeyMaker::numberKey(recnos[i]));
    } else if (key.field == Fields::kAdded || key.field == Fields::kModified ||
               key.field == Fields::kType) {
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
        if (key.field != Fields::kType) {
          keys.set(i, SortKeyMaker::numberKey(it->second));
          continue;
        }
        auto known = typeKeys.find(it->second);
        if (known == typeKeys.end()) {
          const Store::RefTypeEntry* entry = table.byId(static_cast<std::int32_t>(it->second));
          const std::string name = entry ? entry->name : std::to_string(it->second);
          known =
              typeKeys.emplace(it->second, maker->textKey(Store::TextCodec::toWide(name))).first;
        }
        keys.set(i, known->second);
      }
    } else if (Fields::isStored(key.field)) {
      textFields.push_back(key.field);
      textColumns.push_back(&keys);
    }
    // Fields the library does not keep sort as empty.
  }
  if (!textFields.empty()) {
    status = cache.keys(textFields, recnos, textColumns);
    if (!status) return status;
  }
  keysMade_ += cache.made();
  return Status::ok();
}

Status RecordSorter::sort(Store::Library& library, std::vector<RecNo>& recnos) {
  if (recnos.size() < 2) return Status::ok();
  std::vector<SortKeyColumn> columns;
  Status status = keyColumns(library, recnos, columns);
  if (!status) return status;
  std::vector<std::size_t> index(recnos.size());
  std::iota(index.begin(), index.end(), 0);
  sortPositions(columns, index,
                [&](std::size_t a, std::size_t b) { return recnos[a] < recnos[b]; });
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
  std::vector<SortKeyColumn> columns(order_.keys.size());
  for (SortKeyColumn& column : columns)
    column.reset(records.size());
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
    std::vector<SortKeyColumn> libraryColumns;
    Status status = keyColumns(*library, recnos, libraryColumns);
    if (!status) return status;
    for (std::size_t c = 0; c < columns.size(); ++c)
      for (std::size_t k = 0; k < positions.size(); ++k)
        columns[c].set(positions[k], libraryColumns[c].at(k));
  }
  // Records of no open library go last, in their order.
  std::vector<std::size_t> index;
  std::vector<std::size_t> unknown;
  for (std::size_t i = 0; i < records.size(); ++i)
    (known[i] ? index : unknown).push_back(i);
  sortPositions(columns, index, [&](std::size_t a, std::size_t b) {
    if (records[a].db != records[b].db) return records[a].db < records[b].db;
    return records[a].recno < records[b].recno;
  });
  index.insert(index.end(), unknown.begin(), unknown.end());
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
