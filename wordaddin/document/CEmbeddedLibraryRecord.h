#pragma once

#include <string>
#include <string_view>

// A reference as an embedded library keeps it, reduced to what tells two references apart:
// its record keys, first author, year and title.
class CEmbeddedLibraryRecord {
 public:
  // From the reference's record XML (UTF-8); text that does not read gives an empty record.
  explicit CEmbeddedLibraryRecord(std::string_view recordXML);

  // Both records are the same reference: their identifying texts are equal.
  bool IsDuplicate(const CEmbeddedLibraryRecord& other) const {
    return identity_ == other.identity_;
  }

 private:
  std::string identity_;
};
