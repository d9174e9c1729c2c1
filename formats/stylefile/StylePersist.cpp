// The records of an output style in a tagged archive. Reader and writer walk the tables of
// StyleLayout.h; only the containers without a table (template maps, category lists, the
// sort keys) are written out here.
#include <algorithm>
#include <vector>

#include "formats/stylefile/PersistFonts.h"
#include "formats/stylefile/StyleLayout.h"
#include "formats/stylefile/TPersist.h"

namespace Ovalith {

namespace {

using StyleLayout::Form;

// Wraps the record in its persister, which fills it in place; members with no block in the archive
// keep the values they had.
template <class T>
void LoadChild(CTaggedArchive& archive, T& record) {
  TPersist<T> persist(record);
  archive.LoadObject(persist);
}

// The block with the tag has to be open before the object is stored, since the tag is what the
// reader later matches.
template <class T>
void StoreChild(CTaggedArchive& archive, std::uint16_t tag, T& record) {
  archive.OpenBlock(tag);
  TPersist<T> persist(record);
  archive.StoreObject(persist);
}

// A choice read from a file: values outside 0..max (negative ones included) become 0.
void ReadChoice(CTaggedArchive& archive, std::int32_t& field, std::int32_t max) {
  // With max 3, a stored 5 or -1 becomes 0, while 3 is kept.
  std::int32_t value = 0;
  archive >> value;
  field = value < 0 || value > max ? 0 : value;
}

// Decides between a bare value and a nested object for list elements. Any other element type needs
// a TPersist of its own.
template <class T>
constexpr bool kScalarElement = std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int32_t>;

template <class T>
void LoadElement(CTaggedArchive& archive, T& element) {
  if constexpr (kScalarElement<T>)
    archive >> element;
  else
    LoadChild(archive, element);
}

template <class T>
void StoreElement(CTaggedArchive& archive, std::uint16_t tag, T& element) {
  if constexpr (kScalarElement<T>) {
    archive.OpenBlock(tag);
    archive << element;
  } else {
    StoreChild(archive, tag, element);
  }
}

// A list as an object whose children all carry one element tag: reading appends each
// element (children with other tags are passed over), writing writes every element.
template <class T>
class ListPersist : public ITaggedObject {
 public:
  ListPersist(std::vector<T>& list, std::uint16_t elementTag) : m_list(list), m_tag(elementTag) {}
  void Load(CTaggedArchive& archive) override {
    if (archive.CurrentTag() != m_tag) return;
    // A new element for this child, so a member its block lacks has its default and not the
    // previous element's value.
    T element{};
    LoadElement(archive, element);
    m_list.push_back(std::move(element));
  }
  void Store(CTaggedArchive& archive) override {
    for (T& element : m_list)
      StoreElement(archive, m_tag, element);
  }

 private:
  std::vector<T>& m_list;
  std::uint16_t m_tag;
};

template <class T>
void LoadList(CTaggedArchive& archive, std::vector<T>& list, std::uint16_t elementTag) {
  ListPersist<T> persist(list, elementTag);
  archive.LoadObject(persist);
}

template <class T>
void StoreList(CTaggedArchive& archive, std::uint16_t tag, std::vector<T>& list,
               std::uint16_t elementTag) {
  archive.OpenBlock(tag);
  ListPersist<T> persist(list, elementTag);
  archive.StoreObject(persist);
}

// --- one member, by the form its row gives

template <class Row>
void LoadMember(CTaggedArchive& archive, typename Row::Record& record, const Row& row) {
  // The row's form is known at compile time, so just the branch that fits the member's type is
  // instantiated for it.
  auto& value = record.*row.field;
  if constexpr (Row::kForm == Form::kValue || Row::kForm == Form::kReadOnly) {
    archive >> value;
  } else if constexpr (Row::kForm == Form::kChoice) {
    ReadChoice(archive, value, row.max);
  } else if constexpr (Row::kForm == Form::kStyled) {
    LoadStyledField(archive, value);
  } else if constexpr (Row::kForm == Form::kCounted) {
    // The archive holds this form as styled text, so it is read into a temporary and then
    // converted for the record. StoreMember goes the other way.
    CStyledString stored;
    LoadStyledField(archive, stored);
    value = PToCStr(stored);
  } else if constexpr (Row::kForm == Form::kRecord) {
    LoadChild(archive, value);
  } else if constexpr (Row::kForm == Form::kList) {
    LoadList(archive, value, row.elementTag);
  } else if constexpr (Row::kForm == Form::kFreshList) {
    // A fresh list drops what the record held before reading. With two elements present and three
    // in the archive the result has three, where the plain list form gives five.
    value.clear();
    LoadList(archive, value, row.elementTag);
  } else {
    static_assert(Row::kForm == Form::kCustom);
    row.load(archive, record);
  }
  // Runs after the value is in place, so the hook sees the new one. Members whose blocks come
  // later in the archive still hold their earlier values at this point.
  if (row.derive) row.derive(record);
}

template <class Row>
void StoreMember(CTaggedArchive& archive, typename Row::Record& record, const Row& row) {
  auto& value = record.*row.field;
  if constexpr (Row::kForm == Form::kValue || Row::kForm == Form::kChoice) {
    archive.OpenBlock(row.tag);
    archive << value;
  } else if constexpr (Row::kForm == Form::kReadOnly) {
    // never written
  } else if constexpr (Row::kForm == Form::kStyled) {
    StoreStyledField(archive, row.tag, value);
  } else if constexpr (Row::kForm == Form::kCounted) {
    CStyledString stored = CToPStr(value);
    StoreStyledField(archive, row.tag, stored);
  } else if constexpr (Row::kForm == Form::kRecord) {
    StoreChild(archive, row.tag, value);
  } else if constexpr (Row::kForm == Form::kList || Row::kForm == Form::kFreshList) {
    // Both list forms are written alike; they differ on reading.
    StoreList(archive, row.tag, value, row.elementTag);
  } else {
    static_assert(Row::kForm == Form::kCustom);
    row.store(archive, row.tag, record);
  }
}

// Picks the table of a record type by overload on an empty tag object, so no instance of the
// record is needed.
template <class R>
constexpr auto kRows = StyleLayout::Rows(std::type_identity<R>{});

}  // namespace

// --- records with a table

template <class T>
void TPersist<T>::Load(CTaggedArchive& archive) {
  // The search below stops at the first row with the tag, so a second row with the same tag would
  // not be reached.
  static_assert(StyleLayout::TagsAreUnique(kRows<T>), "two members of a record share a tag");
  const std::uint16_t tag = archive.CurrentTag();
  // Folds over the rows with ||: a row whose tag matches loads its member and yields true, which
  // ends the search. A tag that no row has loads nothing.
  std::apply(
      [&](const auto&... row) {
        (void)((row.tag == tag && (LoadMember(archive, m_record, row), true)) || ...);
      },
      kRows<T>);
}

template <class T>
void TPersist<T>::Store(CTaggedArchive& archive) {
  // The comma fold writes the members in the order of the table's rows.
  std::apply([&](const auto&... row) { (StoreMember(archive, m_record, row), ...); }, kRows<T>);
}

// The templates' bodies stand in this source file, so a record type used elsewhere through its
// table needs an instantiation here.
template class TPersist<BibStyleRec>;
template class TPersist<StyleLayout::StyleInfoOnly>;

// --- containers

template <>
void TPersist<TemplateMap>::Load(CTaggedArchive& archive) {
  // One call handles one map entry. It is read into a local first because its key, refType, is
  // part of its own data. Entries with type -1 or without groups are dropped, and a repeated type
  // replaces the earlier entry.
  if (archive.CurrentTag() != StyleLayout::kTemplateElement) return;
  WtFmtRec entry;
  LoadChild(archive, entry);
  if (entry.refType == -1 || entry.groups.empty()) return;
  m_record[entry.refType] = std::move(entry);
}

template <>
void TPersist<TemplateMap>::Store(CTaggedArchive& archive) {
  for (auto& [key, entry] : m_record) {
    // The reader takes the key from the entry, so the entry must carry the key it is filed under,
    // or it would come back under another one.
    entry.refType = key;
    StoreChild(archive, StyleLayout::kTemplateElement, entry);
  }
}

// Categories lie two levels deep: a child with the list tag, and in it the children with the
// element tag. Elements are appended to those already in the record.
template <>
void TPersist<ReferenceGroupLayout>::Load(CTaggedArchive& archive) {
  if (archive.CurrentTag() == StyleLayout::kCategoryList)
    LoadList(archive, m_record, StyleLayout::kCategoryElement);
}

template <>
void TPersist<ReferenceGroupLayout>::Store(CTaggedArchive& archive) {
  StoreList(archive, StyleLayout::kCategoryList, m_record, StyleLayout::kCategoryElement);
}

namespace {

// Reads and writes the fixed array of sort keys. The next free slot is counted in the object, so a
// load needs a new instance to start at slot 0.
class SortKeysPersist : public ITaggedObject {
 public:
  explicit SortKeysPersist(SortFieldsRec& fields) : m_fields(fields) {}
  void Load(CTaggedArchive& archive) override {
    // Keys beyond the array's size are passed over. The count and the slots after the last key
    // read are left as they are.
    if (archive.CurrentTag() != StyleLayout::kSortKeyElement || m_next >= SortFieldsRec::kMaxKeys)
      return;
    LoadChild(archive, m_fields.keys[static_cast<std::size_t>(m_next++)]);
  }
  void Store(CTaggedArchive& archive) override {
    for (SortByRec& key : m_fields.keys) {
      // A key with field 0 ends the list, even when later slots are filled.
      if (key.fieldId == 0) break;
      StoreChild(archive, StyleLayout::kSortKeyElement, key);
    }
  }

 private:
  SortFieldsRec& m_fields;
  int m_next = 0;
};

}  // namespace

void StyleLayout::LoadSortKeys(CTaggedArchive& archive, SortFieldsRec& fields) {
  SortKeysPersist keys(fields);
  archive.LoadObject(keys);
}

void StyleLayout::StoreSortKeys(CTaggedArchive& archive, std::uint16_t tag, SortFieldsRec& fields) {
  // Keys past the count are old ones: the slot after the last key ends the list.
  const std::int32_t count = std::clamp<std::int32_t>(fields.count, 0, SortFieldsRec::kMaxKeys);
  // With a count of 2, slot 2 gets field 0 and the writer stops after slots 0 and 1. A full array
  // needs no end mark, and the clamp keeps a count outside the range from indexing past the array.
  // The caller's record is changed by this.
  if (count < SortFieldsRec::kMaxKeys) fields.keys[static_cast<std::size_t>(count)].fieldId = 0;
  archive.OpenBlock(tag);
  SortKeysPersist keys(fields);
  archive.StoreObject(keys);
}

}  // namespace Ovalith
