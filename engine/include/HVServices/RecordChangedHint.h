#pragma once

#include <cstdint>

#include "HVServices/Types.h"

namespace HVServices {

// What a record change touched, delivered with OnRecordChangedEx.
struct RecordChangedHint {
  enum : std::uint32_t {
    kFields = 0x01,       // field text; field names the field when only one changed
    kReadStatus = 0x02,   // field 71
    kRating = 0x04,       // field 72
    kType = 0x08,         // the reference type
    kAttachments = 0x10,  // file attachments or figure
  };
  std::uint32_t what = 0;
  FieldID field = 0;  // 0 when several fields or none changed
};

}  // namespace HVServices
