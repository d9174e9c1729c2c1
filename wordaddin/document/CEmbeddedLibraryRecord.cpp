#include "wordaddin/document/CEmbeddedLibraryRecord.h"

#include <vector>

#include "formats/wt/OZRecord.h"
#include "formats/wt/RecordXml.h"
#include "pf/TextConversion.h"

CEmbeddedLibraryRecord::CEmbeddedLibraryRecord(std::string_view recordXML) {
  WT::OZRecord record;
  WT::LoadXML(recordXML, record);
  using HVServices::Fields;
  std::vector<WT::RecordKey> keys;
  WT::GetRecordKeys(record, keys);
  for (const auto& k : keys)
    identity_ += k.app + '\x1f' + k.dbID + '\x1f' + k.key + '\x1e';
  std::wstring author = record.GetField(Fields::kAuthor).text;
  author = author.substr(0, author.find(L'\r'));
  for (const std::wstring& part :
       {author, record.GetField(Fields::kYear).text, record.GetField(Fields::kTitle).text})
    identity_ += pf::wideToUtf8Replacing(part) + '\x1f';
}
