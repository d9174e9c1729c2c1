#include "formats/stylefile/StyleFieldNumbers.h"

#include "formats/stylefile/BibStyleRec.h"

namespace Ovalith::StyleFields {

namespace {

constexpr StyleField kFields[] = {
    {kAuthor, 4, L"Author", true},
    {kYear, 41, L"Year", false},
    {kTitle, 3, L"Title", false},
    {kSecondaryAuthor, 14, L"Secondary Author", true},
    {kSecondaryTitle, 13, L"Secondary Title", false},
    {kPlacePublished, 16, L"Place Published", false},
    {kPublisher, 17, L"Publisher", false},
    {kVolume, 12, L"Volume", false},
    {kNumberOfVolumes, 38, L"Number of Volumes", false},
    {kNumber, 15, L"Number", false},
    {kPages, 39, L"Pages", false},
    {kSection, 50, L"Section", false},
    {kTertiaryAuthor, 24, L"Tertiary Author", true},
    {kTertiaryTitle, 23, L"Tertiary Title", false},
    {kEdition, 44, L"Edition", false},
    {kDate, 5, L"Date", false},
    {kTypeOfWork, 43, L"Type of Work", false},
    {kSubsidiaryAuthor, 57, L"Subsidiary Author", true},
    {kShortTitle, 47, L"Short Title", false},
    {kAlternateTitle, 46, L"Alternate Title", false},
    {kIsbn, 26, L"ISBN/ISSN", false},
    {kDoi, 59, L"DOI", false},
    {23, 51, L"Original Publication", false},
    {24, 52, L"Reprint Edition", false},
    {25, 53, L"Reviewed Item", false},
    {27, 18, L"Custom 1", false},
    {kPmcid, 19, L"Custom 2", false},
    {kNihmsid, 20, L"Custom 3", false},
    {28, 21, L"Custom 4", false},
    {29, 22, L"Custom 5", false},
    {30, 40, L"Custom 6", false},
    {31, 58, L"Custom 7", false},
    {33, 67, L"Custom 8", false},
    {35, 49, L"Accession Number", false},
    {36, 48, L"Call Number", false},
    {37, 45, L"Label", false},
    {38, 7, L"Keywords", false},
    {39, 25, L"Abstract", false},
    {40, 6, L"Notes", false},
    {41, 64, L"Research Notes", false},
    {kUrl, 33, L"URL", false},
    {42, 34, L"File Attachments", false},
    {44, 70, L"Full-Text Download", false},
    {45, 54, L"Author Address", false},
    {46, 55, L"Figure", false},
    {47, 56, L"Caption", false},
    {kTranslatedAuthor, 60, L"Translated Author", true},
    {49, 61, L"Translated Title", false},
    {50, 62, L"Name of Database", false},
    {51, 63, L"Database Provider", false},
    {52, 65, L"Language", false},
    {kAccessDate, 66, L"Access Date", false},
    {54, 68, L"Added to Library", false},
    {55, 69, L"Last Updated", false},
    {56, 71, L"Read Status", false},
    {57, 72, L"Rating", false},
    // The record number is the built-in field of templates.
    {FieldIDs::kRecordNumber, 2, L"Record Number", false},
};

}  // namespace

std::span<const StyleField> AllStyleFields() {
  return kFields;
}

const StyleField* FindStyleField(std::int32_t local) {
  for (const StyleField& f : kFields)
    if (f.local == local) return &f;
  return nullptr;
}

std::int32_t LocalToGlobalField(std::int32_t local) {
  const StyleField* f = FindStyleField(local);
  return f ? f->global : 0;
}

std::int32_t GlobalToLocalField(std::int32_t global) {
  for (const StyleField& f : kFields)
    if (f.global == global) return f.local;
  return 0;
}

}  // namespace Ovalith::StyleFields
