#pragma once

#include "HVServices/Types.h"

namespace HVServices {

// Global reference-type ids that code names; the reference-type table holds
// the rest. Output styles number types locally, through extension 110.
struct RefTypes {
  static constexpr ReferenceTypeID kBookSection = 5;
  static constexpr ReferenceTypeID kBook = 6;
  static constexpr ReferenceTypeID kGeneric = 13;  // lists every field
  static constexpr ReferenceTypeID kJournalArticle = 17;
  static constexpr ReferenceTypeID kEditedBook = 28;
  static constexpr ReferenceTypeID kDefault = kJournalArticle;  // the type of a new record
};

}  // namespace HVServices
