/*
 * Fills a record from XML by handing each element to a handler object pushed on the reader. The
 * document handler accepts the root, and OZRecordLevel turns element names into numbers and picks
 * the next handler by number. Plain and multi-value fields gather in the level's scratch text,
 * which goes into the record when the element ends. The reference type and foreign key go another
 * way: their handlers collect text and attributes and write to the record when destroyed. The
 * handlers hold references to the record, so it must outlive the load.
 */
#include "formats/wt/RecordXml.h"

#include <cwchar>
#include <map>
#include <string>

#include "formats/wt/WTXml.h"
#include "pf/TextConversion.h"

namespace WT {

namespace recordxml {

using HVServices::Fields;

// Numbers from here to 203 choose a handler or a periodical title. OnStartElem decides by number
// alone, so they must stay clear of the field ids in the table, and they must match the literals
// at the table's end.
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
    {L"ref-type", Fields::kType},
    {L"rec-number", Fields::kRecordNumber},
    {L"title", Fields::kTitle},
    {L"authors", Fields::kAuthor},
    {L"date", Fields::kDate},
    {L"notes", Fields::kNotes},
    {L"keywords", Fields::kKeywords},
    {L"volume", Fields::kVolume},
    {L"secondary-title", Fields::kSecondaryTitle},
    {L"secondary-authors", Fields::kSecondaryAuthor},
    {L"number", Fields::kNumber},
    {L"pub-location", Fields::kPlacePublished},
    {L"publisher", Fields::kPublisher},
    {L"custom1", Fields::kCustom1},
    {L"custom2", Fields::kCustom2},
    {L"custom3", Fields::kCustom3},
    {L"custom4", Fields::kCustom4},
    {L"custom5", Fields::kCustom5},
    {L"tertiary-title", Fields::kTertiaryTitle},
    {L"tertiary-authors", Fields::kTertiaryAuthor},
    {L"abstract", Fields::kAbstract},
    {L"isbn", Fields::kIsbn},
    {L"related-urls", Fields::kUrl},
    {L"pdf-urls", Fields::kFileAttachments},
    {L"num-vols", Fields::kNumberOfVolumes},
    {L"pages", Fields::kPages},
    {L"custom6", Fields::kCustom6},
    {L"year", Fields::kYear},
    {L"work-type", Fields::kTypeOfWork},
    {L"edition", Fields::kEdition},
    {L"label", Fields::kLabel},
    {L"alt-title", Fields::kAlternateTitle},
    {L"short-title", Fields::kShortTitle},
    {L"call-num", Fields::kCallNumber},
    {L"accession-num", Fields::kAccessionNumber},
    {L"section", Fields::kSection},
    {L"orig-pub", Fields::kOriginalPublication},
    {L"reprint-edition", Fields::kReprintEdition},
    {L"reviewed-item", Fields::kReviewedItem},
    {L"auth-address", Fields::kAuthorAddress},
    {L"caption", Fields::kCaption},
    {L"subsidiary-authors", Fields::kSubsidiaryAuthor},
    {L"custom7", Fields::kCustom7},
    {L"electronic-resource-num", Fields::kDoi},
    {L"translated-authors", Fields::kTranslatedAuthor},
    {L"translated-title", Fields::kTranslatedTitle},
    {L"remote-database-name", Fields::kNameOfDatabase},
    {L"remote-database-provider", Fields::kDatabaseProvider},
    {L"research-notes", Fields::kResearchNotes},
    {L"language", Fields::kLanguage},
    {L"access-date", Fields::kAccessDate},
    {L"modified-date", Fields::kCustom8},  // the format's name for the field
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

// Built on first use and then shared. emplace does not replace, so a name listed twice in the
// table would keep its first number.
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
  // A multi-value field left out here would be read by OnStartElem as one styled text, without its
  // division into lines.
  switch (number) {
    case Fields::kAuthor:
    case Fields::kSecondaryAuthor:
    case Fields::kTertiaryAuthor:
    case Fields::kSubsidiaryAuthor:
    case Fields::kTranslatedAuthor:
      return L"author";
    case Fields::kKeywords:
      return L"keyword";
    case Fields::kUrl:
    case Fields::kFileAttachments:
      return L"url";
    default:
      return nullptr;
  }
}

// The children of a multi-value field: each one a line of the field.
class OZSubfield : public IXMLPersist {
 public:
  // The scratch text belongs to the level that pushed this handler, so the joined lines are still
  // there when that level stores them.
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
    // The break goes in only once there is text: "A", "", "B" give "A\r\rB", but "", "B" give just
    // "B".
    if (!scratch_.IsEmpty()) scratch_ += L'\r';
    if (!child_.IsEmpty()) {
      // The runs cover the text one after another, and pos is where the current one starts:
      // lengths 3 and 4 start at 0 and 3. Copying run by run keeps each part's style.
      for (int i = 0, pos = 0; i < child_.runs.GetSize(); ++i) {
        const CStyleRunElement& run = child_.runs[i];
        scratch_.AddStyledText(child_.text.c_str() + pos, run.length, run);
        pos += run.length;
      }
    }
    // The next child is read into the same object and must find it empty.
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
    // Without a name attribute this sets an empty name, replacing an earlier one.
    record_.SetReferenceTypeName(name_);
  }
  void OnAttribute(CXMLReader& /*reader*/, const wchar_t* name, const wchar_t* value) override {
    if (name != nullptr && value != nullptr && std::wcscmp(name, L"name") == 0) name_ = value;
  }
  void OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) override {
    // Appending joins text that arrives in several calls; the number is parsed only once it is
    // complete.
    text_.append(text, static_cast<std::size_t>(length));
  }

 private:
  OZRecord& record_;
  std::wstring text_;
  std::wstring name_;
};

// Collects one key and applies it on destruction. Only app "OZ" is taken; keys of other sources
// are dropped. The three fields are set together, so a missing attribute empties its field instead
// of leaving a value from another key, and the last of several "OZ" keys wins. GetRecordKeys later
// builds the desktop key from these fields.
class OZForeignKey : public IXMLPersist {
 public:
  explicit OZForeignKey(OZRecord& record) : record_(record) {}
  ~OZForeignKey() override {
    if (app_ != L"OZ") return;
    record_.SetField(HVServices::Fields::kForeignKey, CStyledString(id_.c_str()));
    record_.SetField(HVServices::Fields::kForeignDbId, CStyledString(dbID_.c_str()));
    record_.SetField(HVServices::Fields::kAdded, CStyledString(timestamp_.c_str()));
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
  // The container matters only to full-title and the abbreviations. Other fields are stored the
  // same wherever they stand, so a year inside "dates" equals one directly in the record.
  OZRecordLevel(OZRecord& record, int container) : record_(record), container_(container) {}

  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    // Stays 0 for elements whose handlers write to the record themselves and for skipped ones, so
    // OnEndElem stores nothing for them.
    child_ = 0;
    scratch_ = CStyledString();
    const auto found = TagMap().find(name);
    if (found == TagMap().end()) {
      reader.Push<XMLUnknown>();
      return;
    }
    int number = found->second;
    // Tested ahead of the general case because the type has its own setters and is not kept in the
    // field map.
    if (number == Fields::kType) {
      reader.Push<OZReferenceType>(record_);
    } else if (const wchar_t* sub = SubfieldName(number)) {
      child_ = number;
      reader.Push<OZSubfield>(sub, scratch_);
    } else if (number >= kFirstContainer && number <= kLastContainer) {
      // The inner level has its own child and scratch text and stores the fields it contains
      // itself.
      reader.Push<OZRecordLevel>(record_, number);
    } else if (number == kForeignKeys) {
      reader.Push<OZForeignKeys>(record_);
    } else if (number >= kFullTitle && number <= kLastAbbr) {
      if (container_ == kPeriodical) {
        child_ = number;
      } else if (container_ == kAltPeriodical) {
        // The alternate periodical's four names follow the periodical's 200 to 203: abbr-1 is 201
        // there and 205 here.
        child_ = number + 4;
      } else {
        // Outside the two periodical containers these names have no field.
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
    // Replaces the field, so of a repeated element the last one counts, and an empty element
    // stores an empty field.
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
  // True does not show that a record was found: well-formed text with another root leaves the
  // record as it was.
  return reader.LoadObject(text, std::make_unique<recordxml::XMLRecordDocument>(record));
}

}  // namespace WT
