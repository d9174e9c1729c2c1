#include "formats/wt/RecordXml.h"

#include <cwchar>
#include <map>
#include <string>

#include "formats/wt/WTXml.h"
#include "pf/TextConversion.h"

namespace WT {

namespace recordxml {

constexpr int kRefType = 1;
constexpr int kFirstContainer = 100;
constexpr int kPeriodical = 102;
constexpr int kAltPeriodical = 103;
constexpr int kLastContainer = 106;
constexpr int kForeignKeys = 107;
constexpr int kFullTitle = 200;
constexpr int kLastAbbr = 203;

struct RecordTag {
  const wchar_t* name;
  int number;
};

const RecordTag kRecordTags[] = {
    {L"ref-type", 1},
    {L"rec-number", 2},
    {L"title", 3},
    {L"authors", 4},
    {L"date", 5},
    {L"notes", 6},
    {L"keywords", 7},
    {L"volume", 12},
    {L"secondary-title", 13},
    {L"secondary-authors", 14},
    {L"number", 15},
    {L"pub-location", 16},
    {L"publisher", 17},
    {L"custom1", 18},
    {L"custom2", 19},
    {L"custom3", 20},
    {L"custom4", 21},
    {L"custom5", 22},
    {L"tertiary-title", 23},
    {L"tertiary-authors", 24},
    {L"abstract", 25},
    {L"isbn", 26},
    {L"related-urls", 33},
    {L"pdf-urls", 34},
    {L"num-vols", 38},
    {L"pages", 39},
    {L"custom6", 40},
    {L"year", 41},
    {L"work-type", 43},
    {L"edition", 44},
    {L"label", 45},
    {L"alt-title", 46},
    {L"short-title", 47},
    {L"call-num", 48},
    {L"accession-num", 49},
    {L"section", 50},
    {L"orig-pub", 51},
    {L"reprint-edition", 52},
    {L"reviewed-item", 53},
    {L"auth-address", 54},
    {L"caption", 56},
    {L"subsidiary-authors", 57},
    {L"custom7", 58},
    {L"electronic-resource-num", 59},
    {L"translated-authors", 60},
    {L"translated-title", 61},
    {L"remote-database-name", 62},
    {L"remote-database-provider", 63},
    {L"research-notes", 64},
    {L"language", 65},
    {L"access-date", 66},
    {L"modified-date", 67},
    {L"contributors", 100},
    {L"titles", 101},
    {L"periodical", 102},
    {L"alt-periodical", 103},
    {L"dates", 104},
    {L"pub-dates", 105},
    {L"urls", 106},
    {L"foreign-keys", 107},
    {L"full-title", 200},
    {L"abbr-1", 201},
    {L"abbr-2", 202},
    {L"abbr-3", 203},
};

const std::map<std::wstring, int>& TagMap() {
  static const std::map<std::wstring, int> map = [] {
    std::map<std::wstring, int> m;
    for (const RecordTag& t : kRecordTags)
      m.emplace(t.name, t.number);
    return m;
  }();
  return map;
}

// The child name of a multi-value field; null for any other number.
const wchar_t* SubfieldName(int number) {
  switch (number) {
    case 4:
    case 14:
    case 24:
    case 57:
    case 60:
      return L"author";
    case 7:
      return L"keyword";
    case 33:
    case 34:
      return L"url";
    default:
      return nullptr;
  }
}

// The children of a multi-value field: each one a line of the field.
class OZSubfield : public IXMLPersist {
 public:
  OZSubfield(const wchar_t* childName, CStyledString& scratch)
      : childName_(childName), scratch_(scratch) {}

  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (std::wcscmp(name, childName_) != 0) {
      reader.Push<XMLUnknown>();
      return;
    }
    reader.Push<XMLStyledTextReader>(child_, CStyleRunElement{});
  }

  void OnEndElem(CXMLReader& /*reader*/, const wchar_t* name) override {
    if (std::wcscmp(name, childName_) != 0) return;
    if (!scratch_.IsEmpty()) scratch_ += L'\r';
    if (!child_.IsEmpty()) {
      for (int i = 0, pos = 0; i < child_.runs.GetSize(); ++i) {
        const CStyleRunElement& run = child_.runs[i];
        scratch_.AddStyledText(child_.text.c_str() + pos, run.length, run);
        pos += run.length;
      }
    }
    child_ = CStyledString();
  }

 private:
  const wchar_t* childName_;
  CStyledString& scratch_;
  CStyledString child_;
};

// Applied when the reader deletes it, also when the text is cut off inside.
class OZReferenceType : public IXMLPersist {
 public:
  explicit OZReferenceType(OZRecord& record) : record_(record) {}
  ~OZReferenceType() override {
    record_.SetReferenceType(ParseXMLInt(text_.c_str(), static_cast<int>(text_.size())));
    record_.SetReferenceTypeName(name_);
  }
  void OnAttribute(CXMLReader& /*reader*/, const wchar_t* name, const wchar_t* value) override {
    if (name != nullptr && value != nullptr && std::wcscmp(name, L"name") == 0) name_ = value;
  }
  void OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) override {
    text_.append(text, static_cast<std::size_t>(length));
  }

 private:
  OZRecord& record_;
  std::wstring text_;
  std::wstring name_;
};

class OZForeignKey : public IXMLPersist {
 public:
  explicit OZForeignKey(OZRecord& record) : record_(record) {}
  ~OZForeignKey() override {
    if (app_ != L"OZ") return;
    record_.SetField(kFieldForeignKey, CStyledString(id_.c_str()));
    record_.SetField(kFieldForeignLibrary, CStyledString(dbID_.c_str()));
    record_.SetField(kFieldTimestamp, CStyledString(timestamp_.c_str()));
  }
  void OnAttribute(CXMLReader& /*reader*/, const wchar_t* name, const wchar_t* value) override {
    if (name == nullptr || value == nullptr) return;
    if (std::wcscmp(name, L"app") == 0) app_ = value;
    if (std::wcscmp(name, L"db-id") == 0) dbID_ = value;
    if (std::wcscmp(name, L"timestamp") == 0) timestamp_ = value;
  }
  void OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) override {
    id_.append(text, static_cast<std::size_t>(length));
  }

 private:
  OZRecord& record_;
  std::wstring app_, dbID_, timestamp_, id_;
};

class OZForeignKeys : public IXMLPersist {
 public:
  explicit OZForeignKeys(OZRecord& record) : record_(record) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (std::wcscmp(name, L"key") == 0) {
      reader.Push<OZForeignKey>(record_);
    } else {
      reader.Push<XMLUnknown>();
    }
  }

 private:
  OZRecord& record_;
};

// One level: the record itself (container 0) or a container inside it.
class OZRecordLevel : public IXMLPersist {
 public:
  OZRecordLevel(OZRecord& record, int container) : record_(record), container_(container) {}

  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    child_ = 0;
    scratch_ = CStyledString();
    const auto found = TagMap().find(name);
    if (found == TagMap().end()) {
      reader.Push<XMLUnknown>();
      return;
    }
    int number = found->second;
    if (number == kRefType) {
      reader.Push<OZReferenceType>(record_);
    } else if (const wchar_t* sub = SubfieldName(number)) {
      child_ = number;
      reader.Push<OZSubfield>(sub, scratch_);
    } else if (number >= kFirstContainer && number <= kLastContainer) {
      reader.Push<OZRecordLevel>(record_, number);
    } else if (number == kForeignKeys) {
      reader.Push<OZForeignKeys>(record_);
    } else if (number >= kFullTitle && number <= kLastAbbr) {
      if (container_ == kPeriodical) {
        child_ = number;
      } else if (container_ == kAltPeriodical) {
        child_ = number + 4;
      } else {
        reader.Push<XMLUnknown>();
        return;
      }
      reader.Push<XMLStyledTextReader>(scratch_, CStyleRunElement{});
    } else {
      child_ = number;
      reader.Push<XMLStyledTextReader>(scratch_, CStyleRunElement{});
    }
  }

  void OnEndElem(CXMLReader& /*reader*/, const wchar_t* /*name*/) override {
    if (child_ != 0) record_.SetField(child_, scratch_);
    child_ = 0;
    scratch_ = CStyledString();
  }

 private:
  OZRecord& record_;
  int container_;
  int child_ = 0;
  CStyledString scratch_;
};

class XMLRecordDocument : public IXMLPersist {
 public:
  explicit XMLRecordDocument(OZRecord& record) : record_(record) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (std::wcscmp(name, L"record") == 0) {
      reader.Push<OZRecordLevel>(record_, 0);
    } else {
      reader.Push<XMLUnknown>();
    }
  }

 private:
  OZRecord& record_;
};

}  // namespace recordxml

bool LoadXML(std::string_view text, OZRecord& record) {
  CXMLReader reader;
  return reader.LoadObject(text, std::make_unique<recordxml::XMLRecordDocument>(record));
}

}  // namespace WT
