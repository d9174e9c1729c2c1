#pragma once

#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupSetStorage.h"

// The way to the stored set list and stored sets of a group store's library,
// through the engine's groups extension.
class CSetStorageHelper {
 public:
  static bool get_reader(HVServices::IGroups* groups,
                         Ovalith::CBasePtr<Refloom::IGroupSetReader>& reader);
  static bool get_writer(HVServices::IGroups* groups,
                         Ovalith::CBasePtr<Refloom::IGroupSetWriter>& writer);
};
