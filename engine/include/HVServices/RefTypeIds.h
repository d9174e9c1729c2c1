#pragma once

#include "HVServices/Types.h"

namespace HVServices {

// Global reference-type ids that code names; the reference-type table holds
// the rest. Output styles number types locally, through extension 110.
struct RefTypes {
  static constexpr ReferenceTypeID kBookSection = 5;
  static constexpr ReferenceTypeID kBook = 6;
  static constexpr ReferenceTypeID kComputerProgram = 9;
  static constexpr ReferenceTypeID kConferenceProceedings = 10;
  static constexpr ReferenceTypeID kWebPage = 12;
  static constexpr ReferenceTypeID kGeneric = 13;  // lists every field
  static constexpr ReferenceTypeID kJournalArticle = 17;
  static constexpr ReferenceTypeID kMagazineArticle = 19;
  static constexpr ReferenceTypeID kNewspaperArticle = 23;
  static constexpr ReferenceTypeID kPatent = 25;
  static constexpr ReferenceTypeID kReport = 27;
  static constexpr ReferenceTypeID kEditedBook = 28;
  static constexpr ReferenceTypeID kThesis = 32;
  static constexpr ReferenceTypeID kUnpublishedWork = 34;
  static constexpr ReferenceTypeID kDataset = 36;
  static constexpr ReferenceTypeID kConferencePaper = 47;
  static constexpr ReferenceTypeID kEncyclopedia = 48;
  static constexpr ReferenceTypeID kSerial = 58;
  static constexpr ReferenceTypeID kDefault = kJournalArticle;  // the type of a new record
};

}  // namespace HVServices
