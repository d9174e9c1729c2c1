#pragma once

#include <cstdint>

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
class IWideString;
}  // namespace HVServices

namespace Refloom {

// One record as the record parser hands it out: a library record, a new
// record, or a record read from record text. A save rewrites fields 3 to 72;
// fields 2, 20485, 20486 and 20488 are never stored.
class IParsedRecord : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult SetReferenceType(
      HVServices::ReferenceTypeID type) noexcept = 0;
  // Seconds since 1970 UTC; 0 when not recorded.
  [[nodiscard]] virtual HVServices::HVResult GetDates(std::int64_t* added,
                                                      std::int64_t* modified) noexcept = 0;
  // A field's plain text; field 1 gives the reference type as decimal text.
  [[nodiscard]] virtual HVServices::HVResult GetFieldText(
      HVServices::FieldID field, HVServices::IWideString** text) noexcept = 0;
  // Stores the record; an unsaved new record becomes a library record. The key
  // of the stored record comes back.
  [[nodiscard]] virtual HVServices::HVResult Save(std::uint8_t updateTerms,
                                                  HVServices::IString** key) noexcept = 0;
  // Delivers a field's styled text through OnFormatText calls.
  [[nodiscard]] virtual HVServices::HVResult GetField(
      HVServices::FieldID field, HVServices::IFormatServiceCallback* callback) noexcept = 0;
  // A field's new value is the concatenation of the pieces added between
  // BeginField and EndField.
  [[nodiscard]] virtual HVServices::HVResult BeginField(HVServices::FieldID field) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult AddFieldText(
      HVServices::FieldID field, const wchar_t* text,
      const HVServices::IFormatServiceCallback::TextAttributes& attributes) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult EndField(HVServices::FieldID field) noexcept = 0;
};

}  // namespace Refloom
