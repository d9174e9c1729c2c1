// A record's metadata for the desktop's indexer.
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/LibraryDocument.h"

namespace {

using F = HVServices::Fields;

// The plain text of a field as UTF-8.
std::string metadataText(const OZRecord& record, HVServices::FieldID field) {
  // Text that fails either conversion comes back as an empty string, so callers need to test only
  // for emptiness.
  return pf::String::fromWide(record.GetField(field).text)
      .value_or(pf::String())
      .utf8()
      .value_or(std::string());
}

}  // namespace

// Describes only the first record of the list; an absent or empty list leaves the dictionary as it
// was. The calls checked by FailOnError all come before the first dictionary entry is written, so
// a failure in one of them throws with nothing half filled in.
void LibraryDocument::GetMetaData_forRecords(pf::Value::Dictionary& dictionary,
                                             HVServices::IRecordList* records) {
  if (!records || records->GetCount() <= 0) return;
  OZRecord record;
  LoadXML(records, 0, record);

  HVServices::IReferenceType* types = GetRefTypeService();
  if (!types) HVServices::FailOnError(HVServices::kErrGeneric);
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
  HVServices::FailOnError(types->GetReferenceTypeTable(table.Out()));
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> entry;
  // A type number the table does not know is treated as type 13. The entry found here serves both
  // the type name and the field walk for Contents further down.
  if (table->GetTypeByNumber(record.GetReferenceType(), entry.Out()) != 0 || !entry) {
    entry.reset();
    HVServices::FailOnError(table->GetTypeByNumber(13, entry.Out()));
  }
  Ovalith::CBasePtr<HVServices::IString> typeName;
  HVServices::FailOnError(entry->GetName(typeName.Out()));
  dictionary["RefType"] = std::string(typeName && typeName->c_str() ? typeName->c_str() : "");

  const std::string authors = metadataText(record, F::kAuthor);
  // The author field goes in whole as a single element, even when it is empty; Contributors below
  // leaves empty fields out instead.
  dictionary["Authors"] = pf::Value::array({authors});
  std::string displayName = pf::String::fromWide(FirstAuthor(record.GetField(F::kAuthor).text))
                                .value_or(pf::String())
                                .utf8()
                                .value_or(std::string());
  std::vector<std::string> contributors;
  for (HVServices::FieldID field : {F::kAuthor, F::kSecondaryAuthor, F::kTertiaryAuthor,
                                    F::kSubsidiaryAuthor, F::kTranslatedAuthor})
    if (std::string text = metadataText(record, field); !text.empty())
      contributors.push_back(std::move(text));
  dictionary["Contributors"] =
      pf::Value(pf::Value::Array(contributors.begin(), contributors.end()));
  dictionary["RefID"] = metadataText(record, 2);
  const std::string year = metadataText(record, F::kYear);
  dictionary["Year"] = year;
  // The comma appears only between an author and a year: "Smith" and "2001" give "Smith, 2001", a
  // missing author gives "2001", and a missing year leaves the author with no trailing comma.
  if (!year.empty()) displayName += (displayName.empty() ? "" : ", ") + year;
  dictionary["City"] = metadataText(record, 16);
  dictionary["Keywords"] = pf::Value::array({metadataText(record, 7)});
  dictionary["Language"] = pf::Value::array({metadataText(record, 65)});
  dictionary["Publisher"] = pf::Value::array({metadataText(record, 17)});
  const std::string title = metadataText(record, F::kTitle);
  dictionary["Title"] = title;
  displayName += ": \" " + title + "\" ";
  dictionary["DisplayName"] = displayName;
  dictionary["Abstract"] = metadataText(record, 25);
  std::string contents;
  HVServices::FieldID field = 0;
  // Walks the fields of the record's type, asking each time for the one after the current field,
  // until a nonzero code or field 0 ends it. An empty field still adds its space, so Contents can
  // hold runs of blanks.
  for (HVServices::HVResult rc = entry->GetFirstField(&field); rc == 0 && field != 0;
       rc = entry->GetNextField(field, &field))
    contents += metadataText(record, field) + " ";
  dictionary["Contents"] = contents;
}
