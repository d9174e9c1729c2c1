#pragma once

#include <map>
#include <string>

#include "formats/transfer/SharedItem.h"

class SyncLibrary;

namespace Transfer {
class ITransferDetails;
}

// The groups others share with the account: the service lists them (kListSharedGroups, into
// the map the bag names) before each activity feed, which names them, and they are posted to
// the groups pane's shared-groups set after a run of a library that is not itself shared.
class SyncSharing {
 public:
  using GroupMap = std::map<std::wstring, SharedItem>;

  explicit SyncSharing(SyncLibrary& library) : m_library(library) {}

  // Names the map in the bag, where the listing fills it.
  void Install(Transfer::ITransferDetails* bag);
  const GroupMap& Groups() const { return m_groups; }
  // Posts the listed groups to the groups pane; false when nothing took them.
  bool PostGroups();

 private:
  SyncLibrary& m_library;
  GroupMap m_groups;
};
