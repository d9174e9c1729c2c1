#pragma once

#include "HVServices/Types.h"

namespace HVServices {

// Field ids of a record, as the engine and the application exchange them: every field of
// the engine's catalogue (resources/RefTypeTable.xml names them). The values are stored in
// libraries and style files and cannot change. A multi-value field holds one value per
// CR-separated line.
struct Fields {
  static constexpr FieldID kType = 1;          // the reference type, as decimal text
  static constexpr FieldID kRecordNumber = 2;  // stable in its library, never reused
  static constexpr FieldID kTitle = 3;
  static constexpr FieldID kAuthor = 4;  // one name per line
  static constexpr FieldID kDate = 5;
  static constexpr FieldID kNotes = 6;
  static constexpr FieldID kKeywords = 7;
  static constexpr FieldID kVolume = 12;
  static constexpr FieldID kSecondaryTitle = 13;   // the journal of an article
  static constexpr FieldID kSecondaryAuthor = 14;  // the editors of a book's section
  static constexpr FieldID kNumber = 15;           // the issue of a journal article
  static constexpr FieldID kPlacePublished = 16;
  static constexpr FieldID kPublisher = 17;
  static constexpr FieldID kCustom1 = 18;
  static constexpr FieldID kCustom2 = 19;
  static constexpr FieldID kCustom3 = 20;
  static constexpr FieldID kCustom4 = 21;
  static constexpr FieldID kCustom5 = 22;
  static constexpr FieldID kTertiaryTitle = 23;
  static constexpr FieldID kTertiaryAuthor = 24;
  static constexpr FieldID kAbstract = 25;
  static constexpr FieldID kIsbn = 26;  // ISBN/ISSN
  static constexpr FieldID kUrl = 33;
  static constexpr FieldID kFileAttachments = 34;  // "ozdata:" paths and file:// URLs
  static constexpr FieldID kNumberOfVolumes = 38;
  static constexpr FieldID kPages = 39;
  static constexpr FieldID kCustom6 = 40;
  static constexpr FieldID kYear = 41;
  static constexpr FieldID kTypeOfWork = 43;
  static constexpr FieldID kEdition = 44;
  static constexpr FieldID kLabel = 45;
  static constexpr FieldID kAlternateTitle = 46;
  static constexpr FieldID kShortTitle = 47;
  static constexpr FieldID kCallNumber = 48;
  static constexpr FieldID kAccessionNumber = 49;
  static constexpr FieldID kSection = 50;
  static constexpr FieldID kOriginalPublication = 51;
  static constexpr FieldID kReprintEdition = 52;
  static constexpr FieldID kReviewedItem = 53;
  static constexpr FieldID kAuthorAddress = 54;
  static constexpr FieldID kFigure = 55;  // a file relative to the data folder
  static constexpr FieldID kCaption = 56;
  static constexpr FieldID kSubsidiaryAuthor = 57;
  static constexpr FieldID kCustom7 = 58;
  static constexpr FieldID kDoi = 59;
  static constexpr FieldID kTranslatedAuthor = 60;
  static constexpr FieldID kTranslatedTitle = 61;
  static constexpr FieldID kNameOfDatabase = 62;
  static constexpr FieldID kDatabaseProvider = 63;
  static constexpr FieldID kResearchNotes = 64;
  static constexpr FieldID kLanguage = 65;
  static constexpr FieldID kAccessDate = 66;
  static constexpr FieldID kCustom8 = 67;
  static constexpr FieldID kAdded = 68;     // kept as the record's date, not as text
  static constexpr FieldID kModified = 69;  // likewise
  static constexpr FieldID kFullTextDownload = 70;
  static constexpr FieldID kRead = 71;
  static constexpr FieldID kRating = 72;
  // A record's foreign key: its number in the key's library, that library's id
  // and the key's time stamp. Read only; a save never stores them.
  static constexpr FieldID kForeignKey = 20485;
  static constexpr FieldID kForeignDbId = 20486;
  static constexpr FieldID kForeignStamp = 20488;

  // Saving a record rewrites every field from kFirstStored to kLastStored.
  static constexpr FieldID kFirstStored = 3;
  static constexpr FieldID kLastStored = 72;
};

}  // namespace HVServices
