#include "engine/src/import/DuplicateIndex.h"

#include <cwctype>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Import {

using Store::FieldId;
using Store::Status;

namespace {

constexpr wchar_t kSeparator = 0x1F;

}  // namespace

std::wstring DuplicateIndex::normal(std::wstring_view text) const {
  std::wstring out;
  out.reserve(text.size());
  if (!rule_.ignorePunctuation) return std::wstring(text);
  for (wchar_t c : text)
    if (std::iswalnum(c)) out += static_cast<wchar_t>(std::towlower(c));
  return out;
}

std::optional<std::wstring> DuplicateIndex::keyOf(const Store::RecordData& record) const {
  std::wstring key;
  bool any = false;
  for (FieldId id : rule_.fields) {
    if (id == Store::Fields::kType) {
      key += std::to_wstring(record.refType);
    } else if (const Store::StyledText* value = record.field(id)) {
      const std::wstring part = normal(value->text());
      any = any || !part.empty();
      key += part;
    }
    key += kSeparator;
  }
  if (!any) return std::nullopt;
  return key;
}

bool DuplicateIndex::contains(const Store::RecordData& record) const {
  auto key = keyOf(record);
  return key && keys_.count(*key) > 0;
}

Status DuplicateIndex::addLibrary(Store::Library& library) {
  std::string columns = "ref_type";
  std::vector<FieldId> read;
  for (FieldId id : rule_.fields)
    if (Store::Fields::isStored(id)) {
      columns += "," + Store::Schema::columnName(id);
      read.push_back(id);
    }
  return library.read([&]() -> Status {
    Status status;
    Store::SqliteStatement* st =
        library.statement("SELECT " + columns + " FROM record WHERE trashed=0", status);
    if (!st) return status;
    Store::SqliteStatement::Scope scope(*st);
    Store::RecordData record;
    return st->each("compare references", [&] {
      record.fields.clear();
      record.refType = static_cast<Store::TypeId>(st->columnInt(0));
      for (std::size_t i = 0; i < read.size(); ++i) {
        const std::string_view text = st->columnText(static_cast<int>(i + 1));
        if (!text.empty())
          record.setField(read[i], Store::StyledText(Store::TextCodec::toWide(text)));
      }
      if (auto key = keyOf(record)) keys_.insert(std::move(*key));
    });
  });
}

}  // namespace OZ::Import
