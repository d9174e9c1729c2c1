#pragma once

#include <cstdint>

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
class IWideString;
class IWideStringList;
}  // namespace HVServices

namespace Refloom {

// How GetFieldTerms takes a field apart into the entries a subject index lists.
enum FieldTermsFlags : std::int32_t {
  kFieldTermsNames = 0x1,   // a field of names gives one entry per name (per line)
  kFieldTermsPlain = 0x2,   // plain text: the entries carry no styles (always given)
  kFieldTermsOthers = 0x4,  // another field gives one entry per term, split as its list
};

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
  // The field's entries, trimmed, in their order (FieldTermsFlags). Without the flag of its
  // kind a field is one entry, its line breaks kept; a field split by terms is split at
  // line breaks and at the delimiters of the term list linked to it (a new list's
  // semicolon and backslash when none is). Empty entries are left out.
  [[nodiscard]] virtual HVServices::HVResult GetFieldTerms(
      HVServices::FieldID field, std::int32_t flags,
      HVServices::IWideStringList** terms) noexcept = 0;
};

}  // namespace Refloom
