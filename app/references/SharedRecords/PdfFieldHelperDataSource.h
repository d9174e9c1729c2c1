#pragma once

#include <string>

class LibraryRecordDocument;
class OZRecord;

// Where a file-attachment helper finds the record it serves.
class PdfFieldHelperDataSource {
 public:
  virtual ~PdfFieldHelperDataSource() = default;
  virtual LibraryRecordDocument* libraryDocument() const = 0;
  virtual std::string recordID() const = 0;
  virtual OZRecord* ozRecord() = 0;
};
