#include "app/sync/Sync/SyncRecordFields.h"

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IParsedRecord.h"
#include "app/core/Services/FailOnError.h"
#include "pf/TextConversion.h"

namespace SyncRecordFields {

namespace {

constexpr NamedField kBiblioValues[] = {
    {"abstract", 25},
    {"accessionNumber", 49},
    {"accessDate", 66},
    {"alternateTitle", 46},
    {"authorAddress", 54},
    {"callNumber", 48},
    {"caption", 56},
    {"custom1", 18},
    {"custom2", 19},
    {"custom3", 20},
    {"custom4", 21},
    {"custom5", 22},
    {"custom6", 40},
    {"custom7", 58},
    {"custom8", 67},
    {"date", 5},
    {"databaseProvider", 63},
    {"edition", 44},
    {"electronicResourceNumber", 59},
    {"isbn", 26},
    {"label", 45},
    {"language", 65},
    {"nameOfDatabase", 62},
    {"notes", 6},
    {"number", 15},
    {"numberOfVolumes", 38},
    {"originalPublication", 51},
    {"pages", 39},
    {"placePublished", 16},
    {"publisher", 17},
    {"researchNotes", 64},
    {kReferenceType, 0},
    {"reprintEdition", 52},
    {"reviewedItem", 53},
    {"secondaryTitle", 13},
    {"section", 50},
    {"shortTitle", 47},
    {kStyleRun, 0},
    {"tertiaryTitle", 23},
    {"title", 3},
    {"translatedTitle", 61},
    {"typeOfWork", 43},
    {"volume", 12},
    {"year", 41},
};

constexpr NamedField kBiblioLists[] = {
    {"authors", 4},
    {"keywords", 7},
    {"url", 33},
    {"subsidiaryAuthors", 57},
    {"secondaryAuthors", 14},
    {"translatedAuthors", 60},
    {"tertiaryAuthors", 24},
};

constexpr NamedField kStyleRunNames[] = {
    {"author", 4},
    {"year", 41},
    {"title", 3},
    {"secondary_authors", 14},
    {"secondary_title", 13},
    {"place_published", 16},
    {"publisher", 17},
    {"volume", 12},
    {"number_of_volumes", 38},
    {"number", 15},
    {"pages", 39},
    {"section", 50},
    {"tertiary_authors", 24},
    {"tertiary_title", 23},
    {"edition", 44},
    {"date", 5},
    {"type_of_work", 43},
    {"subsidiary_authors", 57},
    {"short_title", 47},
    {"alternate_title", 46},
    {"isbn", 26},
    {"electronic_resource_number", 59},
    {"original_publication", 51},
    {"reprint_edition", 52},
    {"reviewed_item", 53},
    {"custom_1", 18},
    {"custom_2", 19},
    {"custom_3", 20},
    {"custom_4", 21},
    {"custom_5", 22},
    {"custom_6", 40},
    {"custom_7", 58},
    {"last_modified_date", 67},
    {"accession_number", 49},
    {"call_number", 48},
    {"label", 45},
    {"keywords", 7},
    {"abstract", 25},
    {"notes", 6},
    {"research_notes", 64},
    {"url", 33},
    {"link_to_pdf", 34},
    {"caption", 56},
    {"access_date", 66},
    {"translated_author", 60},
    {"translated_title", 61},
    {"name_of_database", 62},
    {"database_provider", 63},
    {"language", 65},
    // Field 51 once more, under the name older documents use; readers take the first.
    {"last_updated", 51},
};

}  // namespace

std::span<const NamedField> BiblioValues() {
  return kBiblioValues;
}
std::span<const NamedField> BiblioLists() {
  return kBiblioLists;
}
std::span<const NamedField> StyleRunNames() {
  return kStyleRunNames;
}

std::wstring StyleRunNameOf(HVServices::FieldID field) {
  for (const NamedField& entry : kStyleRunNames)
    if (entry.field == field) return pf::utf8ToWideReplacing(entry.name);
  return {};
}

void SetPlainField(Refloom::IParsedRecord* record, HVServices::FieldID field,
                   const std::wstring& text) {
  if (!record) HVServices::FailOnError(HVServices::kErrNullParameter);
  const HVServices::IFormatServiceCallback::TextAttributes plain{};
  HVServices::FailOnError(record->BeginField(field));
  if (!text.empty()) HVServices::FailOnError(record->AddFieldText(field, text.c_str(), plain));
  HVServices::FailOnError(record->EndField(field));
}

}  // namespace SyncRecordFields
