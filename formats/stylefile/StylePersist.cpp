// The records of an output style in a tagged archive: for every record the tag, item type
// and member of each child, in the order written, and the rules a reader applies.
#include <algorithm>
#include <vector>

#include "formats/stylefile/PersistFonts.h"
#include "formats/stylefile/StyleDerivations.h"
#include "formats/stylefile/TPersist.h"

namespace Ovalith {

namespace {

template <class T>
void LoadChild(CTaggedArchive& archive, T& record) {
  TPersist<T> persist(record);
  archive.LoadObject(persist);
}

template <class T>
void StoreChild(CTaggedArchive& archive, std::uint16_t tag, T& record) {
  archive.OpenBlock(tag);
  TPersist<T> persist(record);
  archive.StoreObject(persist);
}

template <class T>
void Put(CTaggedArchive& archive, std::uint16_t tag, const T& value) {
  archive.OpenBlock(tag);
  archive << value;
}

// A choice read from a file: values outside 0..max (negative ones included) become 0.
void ReadChoice(CTaggedArchive& archive, std::int32_t& field, std::int32_t max) {
  std::int32_t value = 0;
  archive >> value;
  field = value < 0 || value > max ? 0 : value;
}

void LoadElement(CTaggedArchive& archive, std::uint16_t& value) {
  archive >> value;
}
void LoadElement(CTaggedArchive& archive, std::int32_t& value) {
  archive >> value;
}
template <class T>
void LoadElement(CTaggedArchive& archive, T& element) {
  LoadChild(archive, element);
}
void StoreElement(CTaggedArchive& archive, std::uint16_t tag, std::uint16_t& value) {
  Put(archive, tag, value);
}
void StoreElement(CTaggedArchive& archive, std::uint16_t tag, std::int32_t& value) {
  Put(archive, tag, value);
}
template <class T>
void StoreElement(CTaggedArchive& archive, std::uint16_t tag, T& element) {
  StoreChild(archive, tag, element);
}

// A list as an object whose children all carry one element tag: reading appends each
// element (children with other tags are passed over), writing writes every element.
template <class T>
class ListPersist : public ITaggedObject {
 public:
  ListPersist(std::vector<T>& list, std::uint16_t elementTag) : m_list(list), m_tag(elementTag) {}
  void Load(CTaggedArchive& archive) override {
    if (archive.CurrentTag() != m_tag) return;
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

constexpr std::uint16_t kGroupElement = 0x1090;

// Sort keys fill the next of the 50 slots; further keys are passed over.
class SortKeysPersist : public ITaggedObject {
 public:
  explicit SortKeysPersist(SortFieldsRec& fields) : m_fields(fields) {}
  void Load(CTaggedArchive& archive) override {
    if (archive.CurrentTag() != 0x10B4 || m_next >= SortFieldsRec::kMaxKeys) return;
    LoadChild(archive, m_fields.keys[static_cast<std::size_t>(m_next++)]);
  }
  void Store(CTaggedArchive& archive) override {
    for (SortByRec& key : m_fields.keys) {
      if (key.fieldId == 0) break;
      StoreChild(archive, 0x10B4, key);
    }
  }

 private:
  SortFieldsRec& m_fields;
  int m_next = 0;
};

}  // namespace

// --- templates

template <>
void TPersist<GroupRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1091:
      archive >> m_record.fieldId;
      break;
    case 0x1092:
      LoadChild(archive, m_record.style);
      break;
    case 0x1093:
      archive >> m_record.linked;
      break;
    case 0x1094:
      LoadStyledField(archive, m_record.prefix);
      break;
    case 0x1095:
      LoadStyledField(archive, m_record.suffix);
      break;
    case 0x1096:
      LoadList(archive, m_record.prefixQuotes, 0x1098);
      break;
    case 0x1097:
      LoadList(archive, m_record.suffixQuotes, 0x1098);
      break;
    default:
      break;
  }
}

template <>
void TPersist<GroupRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1091, m_record.fieldId);
  StoreChild(archive, 0x1092, m_record.style);
  Put(archive, 0x1093, m_record.linked);
  StoreStyledField(archive, 0x1094, m_record.prefix);
  StoreStyledField(archive, 0x1095, m_record.suffix);
  StoreList(archive, 0x1096, m_record.prefixQuotes, 0x1098);
  StoreList(archive, 0x1097, m_record.suffixQuotes, 0x1098);
}

template <>
void TPersist<WtFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10A1:
      archive >> m_record.refType;
      break;
    case 0x10A2:
      LoadList(archive, m_record.groups, kGroupElement);
      break;
    default:
      break;
  }
}

template <>
void TPersist<WtFmtRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10A1, m_record.refType);
  StoreList(archive, 0x10A2, m_record.groups, kGroupElement);
}

template <>
void TPersist<TemplateMap>::Load(CTaggedArchive& archive) {
  if (archive.CurrentTag() != 0x10A0) return;
  WtFmtRec entry;
  LoadChild(archive, entry);
  if (entry.refType == -1 || entry.groups.empty()) return;
  m_record[entry.refType] = std::move(entry);
}

template <>
void TPersist<TemplateMap>::Store(CTaggedArchive& archive) {
  for (auto& [key, entry] : m_record) {
    entry.refType = key;
    StoreChild(archive, 0x10A0, entry);
  }
}

// --- names

template <>
void TPersist<AuthSeps>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1079:
      archive >> m_record.minAuthors;
      break;
    case 0x107A:
      archive >> m_record.maxAuthors;
      break;
    case 0x107B:
      LoadStyledField(archive, m_record.betweenAuthors);
      break;
    case 0x107C:
      LoadStyledField(archive, m_record.beforeLast);
      break;
    default:
      break;
  }
}

template <>
void TPersist<AuthSeps>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1079, m_record.minAuthors);
  Put(archive, 0x107A, m_record.maxAuthors);
  StoreStyledField(archive, 0x107B, m_record.betweenAuthors);
  StoreStyledField(archive, 0x107C, m_record.beforeLast);
}

template <>
void TPersist<AuthListAbb>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x107D:
      archive >> m_record.abbreviate;
      break;
    case 0x107E:
      archive >> m_record.minAuthors;
      break;
    case 0x107F:
      archive >> m_record.listFirst;
      break;
    case 0x1081:
      archive >> m_record.abbreviationText;
      break;
    case 0x1080:
      archive >> m_record.italicAbbreviation;
      break;
    case 0x1082:
      archive >> m_record.ellipsisText;
      break;
    case 0x1083:
      archive >> m_record.ellipsisMinAuthors;
      break;
    case 0x1084:
      archive >> m_record.ellipsisListFirst;
      break;
    default:
      break;
  }
}

template <>
void TPersist<AuthListAbb>::Store(CTaggedArchive& archive) {
  Put(archive, 0x107D, m_record.abbreviate);
  Put(archive, 0x107E, m_record.minAuthors);
  Put(archive, 0x107F, m_record.listFirst);
  Put(archive, 0x1081, m_record.abbreviationText);
  Put(archive, 0x1080, m_record.italicAbbreviation);
  Put(archive, 0x1082, m_record.ellipsisText);
  Put(archive, 0x1083, m_record.ellipsisMinAuthors);
  Put(archive, 0x1084, m_record.ellipsisListFirst);
}

template <>
void TPersist<AuthFmt>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1070:
      ReadChoice(archive, m_record.initialsFormat, 69);
      break;
    case 0x1071:
      ReadChoice(archive, m_record.firstAuthorFormat, 2);
      break;
    case 0x1072:
      ReadChoice(archive, m_record.otherAuthorsFormat, 2);
      break;
    case 0x1073:
      ReadChoice(archive, m_record.capitalization, 3);
      break;
    case 0x1085:
      archive >> m_record.capitalizeLastNameOnly;
      break;
    case 0x1074:
      LoadList(archive, m_record.separators, 0x1078);
      break;
    case 0x1075:
      LoadChild(archive, m_record.listAbbreviation);
      break;
    case 0x1076:
      ReadChoice(archive, m_record.repeatedAuthorFormat, 2);
      break;
    case 0x1077:
      LoadStyledField(archive, m_record.repeatedAuthorText);
      break;
    default:
      break;
  }
}

template <>
void TPersist<AuthFmt>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1070, m_record.initialsFormat);
  Put(archive, 0x1071, m_record.firstAuthorFormat);
  Put(archive, 0x1072, m_record.otherAuthorsFormat);
  Put(archive, 0x1073, m_record.capitalization);
  Put(archive, 0x1085, m_record.capitalizeLastNameOnly);
  StoreList(archive, 0x1074, m_record.separators, 0x1078);
  StoreChild(archive, 0x1075, m_record.listAbbreviation);
  Put(archive, 0x1076, m_record.repeatedAuthorFormat);
  StoreStyledField(archive, 0x1077, m_record.repeatedAuthorText);
}

// --- sorting

template <>
void TPersist<SortByRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10B5:
      archive >> m_record.fieldId;
      break;
    case 0x10B6:
      archive >> m_record.descending;
      break;
    default:
      break;
  }
}

template <>
void TPersist<SortByRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10B5, m_record.fieldId);
  Put(archive, 0x10B6, m_record.descending);
}

template <>
void TPersist<SortFieldsRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10B2:
      archive >> m_record.count;
      break;
    case 0x10B3: {
      SortKeysPersist keys(m_record);
      archive.LoadObject(keys);
      break;
    }
    case 0x1100:
      archive >> m_record.sortText;
      break;
    default:
      break;
  }
}

template <>
void TPersist<SortFieldsRec>::Store(CTaggedArchive& archive) {
  const std::int32_t count = std::clamp<std::int32_t>(m_record.count, 0, SortFieldsRec::kMaxKeys);
  if (count < SortFieldsRec::kMaxKeys) m_record.keys[static_cast<std::size_t>(count)].fieldId = 0;
  Put(archive, 0x10B2, m_record.count);
  archive.OpenBlock(0x10B3);
  SortKeysPersist keys(m_record);
  archive.StoreObject(keys);
}

template <>
void TPersist<StyleSortRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10B0:
      ReadChoice(archive, m_record.sortMode, 2);
      break;
    case 0x10B1: {
      LoadChild(archive, m_record.fields);
      // The count read from the file indexes the keys: never past the keys read (a key
      // with field 0 ends them) nor past the 50 slots.
      SortFieldsRec& fields = m_record.fields;
      std::int32_t read = 0;
      while (read < SortFieldsRec::kMaxKeys && fields.keys[static_cast<std::size_t>(read)].fieldId)
        ++read;
      fields.count = std::clamp<std::int32_t>(fields.count, 0, read);
      break;
    }
    default:
      break;
  }
}

template <>
void TPersist<StyleSortRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10B0, m_record.sortMode);
  StoreChild(archive, 0x10B1, m_record.fields);
}

// --- citation numbering

template <>
void TPersist<RangeRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10D0:
      archive >> m_record.useNumberRanges;
      break;
    case 0x10D1:
      archive >> m_record.rangeSetting;
      break;
    case 0x10D2:
      LoadStyledField(archive, m_record.rangeText);
      break;
    default:
      break;
  }
}

template <>
void TPersist<RangeRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10D0, m_record.useNumberRanges);
  Put(archive, 0x10D1, m_record.rangeSetting);
  StoreStyledField(archive, 0x10D2, m_record.rangeText);
}

template <>
void TPersist<GroupedRefsRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10E0:
      archive >> m_record.useGroupedRefs;
      break;
    case 0x10E1:
      LoadStyledField(archive, m_record.groupSeparator);
      break;
    case 0x10E2:
      archive >> m_record.useLetters;
      break;
    case 0x10E5:
      ReadChoice(archive, m_record.letterStyle, 1);
      break;
    case 0x10E6:
      ReadChoice(archive, m_record.letterNumberFormat, 3);
      break;
    case 0x10E7:
      LoadStyledField(archive, m_record.letterPrefix);
      break;
    case 0x10E8:
      LoadStyledField(archive, m_record.letterSuffix);
      break;
    default:
      break;
  }
}

template <>
void TPersist<GroupedRefsRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10E0, m_record.useGroupedRefs);
  StoreStyledField(archive, 0x10E1, m_record.groupSeparator);
  Put(archive, 0x10E2, m_record.useLetters);
  Put(archive, 0x10E5, m_record.letterStyle);
  Put(archive, 0x10E6, m_record.letterNumberFormat);
  StoreStyledField(archive, 0x10E7, m_record.letterPrefix);
  StoreStyledField(archive, 0x10E8, m_record.letterSuffix);
}

// --- substitutions and categories

template <>
void TPersist<FieldSubstitutions>::Load(CTaggedArchive& archive) {
  auto list = [&](GroupList& groups) {
    groups.clear();
    LoadList(archive, groups, kGroupElement);
  };
  switch (archive.CurrentTag()) {
    case 0x1110:
      archive >> m_record.volumePagesEnabled;
      break;
    case 0x1111:
      list(m_record.volumePagesGroups);
      break;
    case 0x1112:
      archive >> m_record.pmcidEnabled;
      break;
    case 0x1113:
      list(m_record.pmcidGroups);
      break;
    case 0x1114:
      archive >> m_record.doiEnabled;
      break;
    case 0x1115:
      list(m_record.doiGroups);
      break;
    case 0x1116:
      archive >> m_record.editorTranslatorEnabled;
      break;
    case 0x1117:
      list(m_record.editorTranslatorGroups);
      break;
    default:
      break;
  }
}

template <>
void TPersist<FieldSubstitutions>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1110, m_record.volumePagesEnabled);
  StoreList(archive, 0x1111, m_record.volumePagesGroups, kGroupElement);
  Put(archive, 0x1112, m_record.pmcidEnabled);
  StoreList(archive, 0x1113, m_record.pmcidGroups, kGroupElement);
  Put(archive, 0x1114, m_record.doiEnabled);
  StoreList(archive, 0x1115, m_record.doiGroups, kGroupElement);
  Put(archive, 0x1116, m_record.editorTranslatorEnabled);
  StoreList(archive, 0x1117, m_record.editorTranslatorGroups, kGroupElement);
}

template <>
void TPersist<ReferenceGroup>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1131:
      LoadList(archive, m_record.refTypes, 0x1120);
      break;
    case 0x1132:
      LoadStyledField(archive, m_record.heading);
      break;
    case 0x1133:
      ReadChoice(archive, m_record.headingAlignment, 1);
      break;
    default:
      break;
  }
}

template <>
void TPersist<ReferenceGroup>::Store(CTaggedArchive& archive) {
  StoreList(archive, 0x1131, m_record.refTypes, 0x1120);
  StoreStyledField(archive, 0x1132, m_record.heading);
  Put(archive, 0x1133, m_record.headingAlignment);
}

template <>
void TPersist<ReferenceGroupLayout>::Load(CTaggedArchive& archive) {
  if (archive.CurrentTag() == 0x1140) LoadList(archive, m_record, 0x1130);
}

template <>
void TPersist<ReferenceGroupLayout>::Store(CTaggedArchive& archive) {
  StoreList(archive, 0x1140, m_record, 0x1130);
}

// --- style-wide settings

template <>
void TPersist<JournalAbbRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1060:
      ReadChoice(archive, m_record.format, 4);
      break;
    case 0x1061:
      archive >> m_record.stripPeriods;
      break;
    case 0x1062:
      archive >> m_record.articlesOnly;
      break;
    default:
      break;
  }
}

template <>
void TPersist<JournalAbbRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1060, m_record.format);
  Put(archive, 0x1061, m_record.stripPeriods);
  Put(archive, 0x1062, m_record.articlesOnly);
}

template <>
void TPersist<AnonRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1064:
      archive >> m_record.authorFormat;
      break;
    case 0x1063:
      LoadStyledField(archive, m_record.anonymousText);
      break;
    default:
      break;
  }
}

template <>
void TPersist<AnonRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1064, m_record.authorFormat);
  StoreStyledField(archive, 0x1063, m_record.anonymousText);
}

template <>
void TPersist<LayoutRec>::Load(CTaggedArchive& archive) {
  if (archive.CurrentTag() == 0x1065) ReadChoice(archive, m_record.indent, 4);
}

template <>
void TPersist<LayoutRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1065, m_record.indent);
}

template <>
void TPersist<ImageFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x10F0:
      ReadChoice(archive, m_record.figurePlacement, 1);
      break;
    case 0x10F1:
      ReadChoice(archive, m_record.tablePlacement, 1);
      break;
    case 0x10F2:
      ReadChoice(archive, m_record.figureCaption, 1);
      break;
    case 0x10F3:
      ReadChoice(archive, m_record.tableCaption, 1);
      break;
    case 0x10F4:
      archive >> m_record.figureSeparateLines;
      break;
    case 0x10F5:
      archive >> m_record.tableSeparateLines;
      break;
    case 0x10F6:
      archive >> m_record.periodAfterLabel;
      break;
    case 0x10F7:
      archive >> m_record.periodAfterCaption;
      break;
    case 0x10F8:
      archive >> m_record.separationBetween;
      break;
    case 0x10F9:
      archive >> m_record.separationFromText;
      break;
    case 0x10FA:
      archive >> m_record.noPageBreak;
      break;
    default:
      break;
  }
}

template <>
void TPersist<ImageFmtRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10F0, m_record.figurePlacement);
  Put(archive, 0x10F1, m_record.tablePlacement);
  Put(archive, 0x10F2, m_record.figureCaption);
  Put(archive, 0x10F3, m_record.tableCaption);
  Put(archive, 0x10F4, m_record.figureSeparateLines);
  Put(archive, 0x10F5, m_record.tableSeparateLines);
  Put(archive, 0x10F6, m_record.periodAfterLabel);
  Put(archive, 0x10F7, m_record.periodAfterCaption);
  Put(archive, 0x10F8, m_record.separationBetween);
  Put(archive, 0x10F9, m_record.separationFromText);
  Put(archive, 0x10FA, m_record.noPageBreak);
}

template <>
void TPersist<SectionFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1101:
      ReadChoice(archive, m_record.sectionFormatting, 2);
      break;
    case 0x1102:
      archive >> m_record.asIfBothButNot;
      break;
    default:
      break;
  }
}

template <>
void TPersist<SectionFmtRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1101, m_record.sectionFormatting);
  Put(archive, 0x1102, m_record.asIfBothButNot);
}

template <>
void TPersist<CWindowRect>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x40:
      archive >> m_record.top;
      break;
    case 0x41:
      archive >> m_record.left;
      break;
    case 0x42:
      archive >> m_record.bottom;
      break;
    case 0x43:
      archive >> m_record.right;
      break;
    default:
      break;
  }
}

template <>
void TPersist<CWindowRect>::Store(CTaggedArchive& archive) {
  Put(archive, 0x40, m_record.top);
  Put(archive, 0x41, m_record.left);
  Put(archive, 0x42, m_record.bottom);
  Put(archive, 0x43, m_record.right);
}

// --- the parts of a style

template <>
void TPersist<BibStyleInfoRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1010:
      archive >> m_record.firstInfoText;
      break;
    case 0x1013:
      archive >> m_record.basedOn;
      break;
    case 0x1014:
      archive >> m_record.category;
      break;
    case 0x1015:
      LoadStyledField(archive, m_record.comments);
      break;
    case 0x1016:
      archive >> m_record.fullName;
      break;
    case 0x1017:
      archive >> m_record.publisher;
      break;
    case 0x1018:
      archive >> m_record.publisherUrl;
      break;
    default:
      break;
  }
}

template <>
void TPersist<BibStyleInfoRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1010, m_record.firstInfoText);
  Put(archive, 0x1013, m_record.basedOn);
  Put(archive, 0x1014, m_record.category);
  StoreStyledField(archive, 0x1015, m_record.comments);
  Put(archive, 0x1016, m_record.fullName);
  Put(archive, 0x1017, m_record.publisher);
  Put(archive, 0x1018, m_record.publisherUrl);
}

template <>
void TPersist<BibFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1020:
      ReadChoice(archive, m_record.titleCapitalization, 2);
      break;
    case 0x1021:
      LoadChild(archive, m_record.authorFormat);
      break;
    case 0x1022:
      LoadChild(archive, m_record.editorFormat);
      break;
    case 0x1023:
      LoadChild(archive, m_record.templates);
      m_record.fieldSubstitutions = MakeDefaultFieldSubstiutions(m_record.templates);
      break;
    case 0x1024:
      LoadList(archive, m_record.startWith, kGroupElement);
      break;
    case 0x1025:
      LoadList(archive, m_record.endWith, kGroupElement);
      break;
    case 0x1027:
      LoadChild(archive, m_record.sort);
      break;
    case 0x1026:
      LoadChild(archive, m_record.layout);
      break;
    case 0x1028:
      archive >> m_record.bibliographyOption;
      break;
    case 0x1029:
      LoadChild(archive, m_record.fieldSubstitutions);
      break;
    case 0x102A:
      LoadChild(archive, m_record.categories);
      break;
    default:
      break;
  }
}

template <>
void TPersist<BibFmtRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1020, m_record.titleCapitalization);
  StoreChild(archive, 0x1021, m_record.authorFormat);
  StoreChild(archive, 0x1022, m_record.editorFormat);
  StoreChild(archive, 0x1023, m_record.templates);
  StoreList(archive, 0x1024, m_record.startWith, kGroupElement);
  StoreList(archive, 0x1025, m_record.endWith, kGroupElement);
  StoreChild(archive, 0x1027, m_record.sort);
  StoreChild(archive, 0x1026, m_record.layout);
  Put(archive, 0x1028, m_record.bibliographyOption);
  StoreChild(archive, 0x1029, m_record.fieldSubstitutions);
  StoreChild(archive, 0x102A, m_record.categories);
}

template <>
void TPersist<CitFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1030:
      LoadStyledField(archive, m_record.citationSeparator);
      break;
    case 0x1032:
      archive >> m_record.useTwoDigitYear;
      break;
    case 0x1031:
      ReadChoice(archive, m_record.citationOption, 2);
      break;
    case 0x1033:
      LoadChild(archive, m_record.templates);
      DeriveAuthorYearTemplate(m_record);
      break;
    case 0x1041:
      LoadChild(archive, m_record.authorYearTemplates);
      break;
    case 0x1034:
      LoadChild(archive, m_record.authorFormat);
      DeriveAuthorYearSeparators(m_record);
      break;
    case 0x1042:
      LoadStyledField(archive, m_record.authorYearBeforeLast1);
      break;
    case 0x1043:
      LoadStyledField(archive, m_record.authorYearBeforeLast2);
      break;
    case 0x1035:
      LoadChild(archive, m_record.sort);
      break;
    case 0x1036:
      LoadChild(archive, m_record.numberRanges);
      break;
    case 0x1037:
      LoadChild(archive, m_record.groupedRefs);
      break;
    case 0x1038:
      LoadChild(archive, m_record.subsequentAbbreviation);
      break;
    case 0x1039:
      ReadChoice(archive, m_record.abbreviatedCitationMode, 2);
      break;
    case 0x103A:
      archive >> m_record.overrideAbbreviatedSeparator;
      break;
    case 0x103B:
      LoadStyledField(archive, m_record.abbreviatedSeparator);
      break;
    case 0x103C:
      ReadChoice(archive, m_record.namesInitialsFormat, 69);
      break;
    case 0x103D:
      ReadChoice(archive, m_record.ambiguousLetterFormat, 66);
      break;
    case 0x103E:
      ReadChoice(archive, m_record.ambiguousInitialsFormat, 69);
      break;
    case 0x103F:
      archive >> m_record.ambiguousExpandAuthors;
      break;
    case 0x1040:
      ReadChoice(archive, m_record.ambiguousTitleFormat, 66);
      break;
    default:
      break;
  }
}

template <>
void TPersist<CitFmtRec>::Store(CTaggedArchive& archive) {
  StoreStyledField(archive, 0x1030, m_record.citationSeparator);
  Put(archive, 0x1032, m_record.useTwoDigitYear);
  Put(archive, 0x1031, m_record.citationOption);
  StoreChild(archive, 0x1033, m_record.templates);
  StoreChild(archive, 0x1041, m_record.authorYearTemplates);
  StoreChild(archive, 0x1034, m_record.authorFormat);
  StoreStyledField(archive, 0x1042, m_record.authorYearBeforeLast1);
  StoreStyledField(archive, 0x1043, m_record.authorYearBeforeLast2);
  StoreChild(archive, 0x1035, m_record.sort);
  StoreChild(archive, 0x1036, m_record.numberRanges);
  StoreChild(archive, 0x1037, m_record.groupedRefs);
  StoreChild(archive, 0x1038, m_record.subsequentAbbreviation);
  Put(archive, 0x1039, m_record.abbreviatedCitationMode);
  Put(archive, 0x103A, m_record.overrideAbbreviatedSeparator);
  StoreStyledField(archive, 0x103B, m_record.abbreviatedSeparator);
  Put(archive, 0x103C, m_record.namesInitialsFormat);
  Put(archive, 0x103D, m_record.ambiguousLetterFormat);
  Put(archive, 0x103E, m_record.ambiguousInitialsFormat);
  Put(archive, 0x103F, m_record.ambiguousExpandAuthors);
  Put(archive, 0x1040, m_record.ambiguousTitleFormat);
}

template <>
void TPersist<ShortformFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1053:
      LoadChild(archive, m_record.authorFormat);
      break;
    case 0x1054:
      LoadChild(archive, m_record.editorFormat);
      break;
    case 0x10CB:
      archive >> m_record.excludeTitle;
      break;
    case 0x1055:
      LoadChild(archive, m_record.templates);
      break;
    default:
      break;
  }
}

template <>
void TPersist<ShortformFmtRec>::Store(CTaggedArchive& archive) {
  StoreChild(archive, 0x1053, m_record.authorFormat);
  StoreChild(archive, 0x1054, m_record.editorFormat);
  Put(archive, 0x10CB, m_record.excludeTitle);
  StoreChild(archive, 0x1055, m_record.templates);
}

template <>
void TPersist<RepeatRefsRec>::Load(CTaggedArchive& archive) {
  auto lengthPrefixed = [&](CStyledString& field) {
    CStyledString stored;
    LoadStyledField(archive, stored);
    field = PToCStr(stored);
  };
  switch (archive.CurrentTag()) {
    case 0x10C0:
      archive >> m_record.useShortForm;
      break;
    case 0x10C1:
      archive >> m_record.shortFormOption;
      break;
    case 0x10C2:
      ReadChoice(archive, m_record.repeatedRefFormat, 2);
      break;
    case 0x10C3:
      ReadChoice(archive, m_record.repeatedSourceFormat, 2);
      break;
    case 0x10C4:
      lengthPrefixed(m_record.repeatedRefText);
      break;
    case 0x10CC:
      LoadList(archive, m_record.repeatedRefTemplate, kGroupElement);
      break;
    case 0x10C5:
      lengthPrefixed(m_record.repeatedSourceText);
      break;
    case 0x10C6:
      archive >> m_record.reservedFlag1;
      break;
    case 0x10C7:
      LoadStyledField(archive, m_record.reservedText1);
      break;
    case 0x10C8:
      archive >> m_record.reservedFlag2;
      break;
    case 0x10C9:
      LoadStyledField(archive, m_record.reservedText2);
      break;
    case 0x10CA:
      LoadChild(archive, m_record.shortForm);
      break;
    default:
      break;
  }
}

template <>
void TPersist<RepeatRefsRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x10C0, m_record.useShortForm);
  Put(archive, 0x10C1, m_record.shortFormOption);
  Put(archive, 0x10C2, m_record.repeatedRefFormat);
  Put(archive, 0x10C3, m_record.repeatedSourceFormat);
  CStyledString refText = CToPStr(m_record.repeatedRefText);
  StoreStyledField(archive, 0x10C4, refText);
  StoreList(archive, 0x10CC, m_record.repeatedRefTemplate, kGroupElement);
  CStyledString sourceText = CToPStr(m_record.repeatedSourceText);
  StoreStyledField(archive, 0x10C5, sourceText);
  Put(archive, 0x10C6, m_record.reservedFlag1);
  StoreStyledField(archive, 0x10C7, m_record.reservedText1);
  Put(archive, 0x10C8, m_record.reservedFlag2);
  StoreStyledField(archive, 0x10C9, m_record.reservedText2);
  StoreChild(archive, 0x10CA, m_record.shortForm);
}

template <>
void TPersist<FootFmtRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1050:
      archive >> m_record.includeInBibliography;
      break;
    case 0x1051:
      ReadChoice(archive, m_record.footnoteFormat, 2);
      break;
    case 0x105A:
      LoadStyledField(archive, m_record.footnoteSeparator);
      break;
    case 0x1052:
      ReadChoice(archive, m_record.titleCapitalization, 2);
      break;
    case 0x1053:
      LoadChild(archive, m_record.authorFormat);
      DeriveShortFormAuthorFormat(m_record);
      break;
    case 0x1054:
      LoadChild(archive, m_record.editorFormat);
      DeriveShortFormEditorFormat(m_record);
      break;
    case 0x1055:
      LoadChild(archive, m_record.templates);
      m_record.fieldSubstitutions = MakeDefaultFieldSubstiutions(m_record.templates);
      break;
    case 0x1056:
      LoadList(archive, m_record.startWith, kGroupElement);
      break;
    case 0x1057:
      LoadList(archive, m_record.endWith, kGroupElement);
      break;
    case 0x1059:
      LoadChild(archive, m_record.repeatedCitations);
      DeriveShortFormSeparators(m_record);
      break;
    case 0x105B:
      LoadChild(archive, m_record.fieldSubstitutions);
      break;
    default:  // 0x1058 among them: accepted and ignored
      break;
  }
}

template <>
void TPersist<FootFmtRec>::Store(CTaggedArchive& archive) {
  Put(archive, 0x1050, m_record.includeInBibliography);
  Put(archive, 0x1051, m_record.footnoteFormat);
  StoreStyledField(archive, 0x105A, m_record.footnoteSeparator);
  Put(archive, 0x1052, m_record.titleCapitalization);
  StoreChild(archive, 0x1053, m_record.authorFormat);
  StoreChild(archive, 0x1054, m_record.editorFormat);
  StoreChild(archive, 0x1055, m_record.templates);
  StoreList(archive, 0x1056, m_record.startWith, kGroupElement);
  StoreList(archive, 0x1057, m_record.endWith, kGroupElement);
  StoreChild(archive, 0x1059, m_record.repeatedCitations);
  StoreChild(archive, 0x105B, m_record.fieldSubstitutions);
}

template <>
void TPersist<BibStyleRec>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case 0x1001:
      LoadChild(archive, m_record.info);
      break;
    case 0x1002:
      LoadChild(archive, m_record.bibliography);
      break;
    case 0x1003:
      LoadChild(archive, m_record.citation);
      break;
    case 0x1004:
      LoadChild(archive, m_record.footnote);
      if (m_record.footnote.repeatedCitations.repeatedRefTemplate.empty())
        DeriveRepeatedCitationTemplate(m_record);
      break;
    case 0x100B:
      ReadChoice(archive, m_record.punctuationLanguage, 1);
      break;
    case 0x1005:
      ReadChoice(archive, m_record.pageNumberFormat, 5);
      break;
    case 0x1006:
      LoadChild(archive, m_record.journalNames);
      break;
    case 0x1007:
      LoadChild(archive, m_record.anonymousWorks);
      break;
    case 0x1008:
      LoadChild(archive, m_record.windowRect);
      break;
    case 0x1009:
      LoadChild(archive, m_record.figuresAndTables);
      break;
    case 0x100A:
      LoadChild(archive, m_record.sections);
      break;
    default:
      break;
  }
}

template <>
void TPersist<BibStyleRec>::Store(CTaggedArchive& archive) {
  StoreChild(archive, 0x1001, m_record.info);
  StoreChild(archive, 0x1002, m_record.bibliography);
  StoreChild(archive, 0x1003, m_record.citation);
  StoreChild(archive, 0x1004, m_record.footnote);
  Put(archive, 0x100B, m_record.punctuationLanguage);
  Put(archive, 0x1005, m_record.pageNumberFormat);
  StoreChild(archive, 0x1006, m_record.journalNames);
  StoreChild(archive, 0x1007, m_record.anonymousWorks);
  StoreChild(archive, 0x1008, m_record.windowRect);
  StoreChild(archive, 0x1009, m_record.figuresAndTables);
  StoreChild(archive, 0x100A, m_record.sections);
}

template <>
void TPersist<BibStyleInfoRecWrapper>::Load(CTaggedArchive& archive) {
  if (archive.CurrentTag() == 0x1001) LoadChild(archive, m_record.info);
}

template <>
void TPersist<BibStyleInfoRecWrapper>::Store(CTaggedArchive& archive) {
  StoreChild(archive, 0x1001, m_record.info);
}

}  // namespace Ovalith
