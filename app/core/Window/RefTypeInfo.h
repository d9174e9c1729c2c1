#pragma once

#include <map>
#include <string>

#include "HVServices/Types.h"

// What a reference-type list shows of a type: its name.
struct RefTypeInfo {
  std::wstring name;
};

using RefTypeInfoMap = std::map<HVServices::ReferenceTypeID, RefTypeInfo>;
