/*
 * Holds the one table that ties a style's local field numbers to the engine's global ids and to
 * field names, and answers lookups in both directions. LocalToGlobalField builds on
 * FindStyleField, which searches by local number, while GlobalToLocalField walks the same table by
 * global id. The searches are linear and stop at the first match. The table is constant, so no
 * set-up or order of calls is needed.
 */
#include "formats/stylefile/StyleFieldNumbers.h"

#include "HVServices/FieldIds.h"
#include "formats/stylefile/BibStyleRec.h"

namespace Ovalith::StyleFields {

namespace {

using Global = HVServices::Fields;

// A local number should stand in one row only: a second row with it would be listed by
// AllStyleFields but never found by FindStyleField. These are the numbers a style stores, so
// changing one would make existing styles point at another field. The rows are not in number
// order, as two other fields stand between 27 and 28, which rules out a binary search. The last
// value is true for the five author fields alone; Author Address is not among them.
constexpr StyleField kFields[] = {
    {kAuthor, Global::kAuthor, L"Author", true},
    {kYear, Global::kYear, L"Year", false},
    {kTitle, Global::kTitle, L"Title", false},
    {kSecondaryAuthor, Global::kSecondaryAuthor, L"Secondary Author", true},
    {kSecondaryTitle, Global::kSecondaryTitle, L"Secondary Title", false},
    {kPlacePublished, Global::kPlacePublished, L"Place Published", false},
    {kPublisher, Global::kPublisher, L"Publisher", false},
    {kVolume, Global::kVolume, L"Volume", false},
    {kNumberOfVolumes, Global::kNumberOfVolumes, L"Number of Volumes", false},
    {kNumber, Global::kNumber, L"Number", false},
    {kPages, Global::kPages, L"Pages", false},
    {kSection, Global::kSection, L"Section", false},
    {kTertiaryAuthor, Global::kTertiaryAuthor, L"Tertiary Author", true},
    {kTertiaryTitle, Global::kTertiaryTitle, L"Tertiary Title", false},
    {kEdition, Global::kEdition, L"Edition", false},
    {kDate, Global::kDate, L"Date", false},
    {kTypeOfWork, Global::kTypeOfWork, L"Type of Work", false},
    {kSubsidiaryAuthor, Global::kSubsidiaryAuthor, L"Subsidiary Author", true},
    {kShortTitle, Global::kShortTitle, L"Short Title", false},
    {kAlternateTitle, Global::kAlternateTitle, L"Alternate Title", false},
    {kIsbn, Global::kIsbn, L"ISBN/ISSN", false},
    {kDoi, Global::kDoi, L"DOI", false},
    {23, Global::kOriginalPublication, L"Original Publication", false},
    {24, Global::kReprintEdition, L"Reprint Edition", false},
    {25, Global::kReviewedItem, L"Reviewed Item", false},
    {27, Global::kCustom1, L"Custom 1", false},
    {kPmcid, Global::kCustom2, L"Custom 2", false},
    {kNihmsid, Global::kCustom3, L"Custom 3", false},
    {28, Global::kCustom4, L"Custom 4", false},
    {29, Global::kCustom5, L"Custom 5", false},
    {30, Global::kCustom6, L"Custom 6", false},
    {31, Global::kCustom7, L"Custom 7", false},
    {33, Global::kCustom8, L"Custom 8", false},
    {35, Global::kAccessionNumber, L"Accession Number", false},
    {36, Global::kCallNumber, L"Call Number", false},
    {37, Global::kLabel, L"Label", false},
    {38, Global::kKeywords, L"Keywords", false},
    {kAbstract, Global::kAbstract, L"Abstract", false},
    {40, Global::kNotes, L"Notes", false},
    {41, Global::kResearchNotes, L"Research Notes", false},
    {kUrl, Global::kUrl, L"URL", false},
    {42, Global::kFileAttachments, L"File Attachments", false},
    {44, Global::kFullTextDownload, L"Full-Text Download", false},
    {kAuthorAddress, Global::kAuthorAddress, L"Author Address", false},
    {46, Global::kFigure, L"Figure", false},
    {47, Global::kCaption, L"Caption", false},
    {kTranslatedAuthor, Global::kTranslatedAuthor, L"Translated Author", true},
    {kTranslatedTitle, Global::kTranslatedTitle, L"Translated Title", false},
    {50, Global::kNameOfDatabase, L"Name of Database", false},
    {51, Global::kDatabaseProvider, L"Database Provider", false},
    {52, Global::kLanguage, L"Language", false},
    {kAccessDate, Global::kAccessDate, L"Access Date", false},
    {54, Global::kAdded, L"Added to Library", false},
    {55, Global::kModified, L"Last Updated", false},
    {56, Global::kRead, L"Read Status", false},
    {57, Global::kRating, L"Rating", false},
    // The record number is the built-in field of templates.
    {FieldIDs::kRecordNumber, Global::kRecordNumber, L"Record Number", false},
};

}  // namespace

// The span views static storage and stays valid for the whole run.
std::span<const StyleField> AllStyleFields() {
  return kFields;
}

// The result points into the table, so the caller does not own it, and it is null for an unknown
// number.
const StyleField* FindStyleField(std::int32_t local) {
  for (const StyleField& f : kFields)
    if (f.local == local) return &f;
  return nullptr;
}

// 0 means no such field, so no row may use it as a global id. For example, 52 finds the Language
// row and gives Global::kLanguage, which GlobalToLocalField turns back into 52.
std::int32_t LocalToGlobalField(std::int32_t local) {
  const StyleField* f = FindStyleField(local);
  return f ? f->global : 0;
}

// No row may have the local number 0 either, or its field would look like a failed search.
std::int32_t GlobalToLocalField(std::int32_t global) {
  for (const StyleField& f : kFields)
    if (f.global == global) return f.local;
  return 0;
}

}  // namespace Ovalith::StyleFields
