/*
 * Sets or resets a comment as a whole; Clear goes through Set with zeros and nulls, so both leave
 * every member assigned and no old text behind.
 */
#include "app/core/Records/OZRecordComment.h"

void OZRecordComment::Set(std::uint64_t newId, std::uint64_t newCreated, std::uint64_t newModified,
                          const wchar_t* newAttribute1, const wchar_t* newAttribute2,
                          const CStyledString& newText) {
  id = newId;
  created = newCreated;
  modified = newModified;
  attribute1 = newAttribute1 ? newAttribute1 : L"";
  attribute2 = newAttribute2 ? newAttribute2 : L"";
  text = newText;
}

void OZRecordComment::Clear() {
  Set(0, 0, 0, nullptr, nullptr, CStyledString());
}
