/*
 * Lends the address of one member map, first to the transfer bag and later to a bus message;
 * nothing here copies the map, so this object must outlive the bag's use of it.
 */
#include "app/library/controllers/sync/SyncSharing.h"

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "formats/transfer/ITransferDetails.h"

namespace {

// The groups pane's set of the groups others share.
constexpr std::int64_t kSharedGroupsAutoSet = 9;

}  // namespace

void SyncSharing::Install(Transfer::ITransferDetails* bag) {
  if (bag) (void)bag->SetInfo(Transfer::kSharedGroupMap, static_cast<void*>(&m_groups));
}

bool SyncSharing::PostGroups() {
  // The message carries the map's address as a plain word.
  Controller::ParameterVector v{kSharedGroupsAutoSet, Controller::Wire::Word(&m_groups)};
  return m_library.Send(Controller::BusMsg::kPostToAutoGroups, &v) != 0;
}
