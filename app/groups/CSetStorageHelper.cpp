#include "app/groups/CSetStorageHelper.h"

#include "HVServices/IRequest.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IGroupsExtension.h"
#include "app/core/Services/EngineServices.h"

namespace {

Refloom::IGroupsExtension* groupsExtension() {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<Refloom::IGroupsExtension*>(
                       request->GetExtension(HVServices::ExtensionID::kGroups))
                 : nullptr;
}

}  // namespace

bool CSetStorageHelper::get_reader(HVServices::IGroups* groups,
                                   Ovalith::CBasePtr<Refloom::IGroupSetReader>& reader) {
  reader = nullptr;
  Refloom::IGroupsExtension* extension = groups ? groupsExtension() : nullptr;
  return extension && extension->GetSetReader(groups, reader.Out()) == 0 && reader;
}

bool CSetStorageHelper::get_writer(HVServices::IGroups* groups,
                                   Ovalith::CBasePtr<Refloom::IGroupSetWriter>& writer) {
  writer = nullptr;
  Refloom::IGroupsExtension* extension = groups ? groupsExtension() : nullptr;
  return extension && extension->GetSetWriter(groups, writer.Out()) == 0 && writer;
}
