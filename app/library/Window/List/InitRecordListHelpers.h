#pragma once

#include <string>

// Fixes this process's private pasteboard type of the reference list:
// "Refloom.RecordListCachedData." and a string unique to the process. Once.
void InitRecordListHelpers();
// That type; empty before InitRecordListHelpers.
const std::string& RecordListCachedDataType();
