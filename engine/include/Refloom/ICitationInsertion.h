#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices

namespace Refloom {

// Extension 137: cites records in the word processor's document through its
// add-in.
class ICitationInsertion : public Ovalith::IBase {
 public:
  // At most this many records are cited at once; the rest of a list is left out.
  static constexpr std::int32_t kMaxCitations = 250;

  // Sends the citations of the list's first records (in the list's order) to
  // the add-in of the running word processor. kErrNoProperty when no word processor
  // runs; `sent` tells how many citations went.
  [[nodiscard]] virtual HVServices::HVResult InsertCitations(HVServices::IDatabase* database,
                                                             HVServices::IRecordList* records,
                                                             std::int32_t* sent) noexcept = 0;
};

}  // namespace Refloom
