#pragma once

#include <string>

#include "OZWebSyncH.h"
#include "app/sync/Sync/CGetRecordData.h"

// One reference as the nest of maps, lists and values it travels in, both ways.
namespace OZWebSync {

// Fills the request function with the map entry of that key: the map "reference" with the
// reference's state, its groups and, when its content is marked as updated, its content.
// The key must be in the map.
void _add_reference_request(struct soap* soap, fn* function, const CGetRecordDataMap& records,
                            const std::string& key);
// Stores the fields of a bibliographic map into the record; unknown names are skipped.
void ParseBiblioContent(const map& biblio, CGetRecordData& record);

}  // namespace OZWebSync
