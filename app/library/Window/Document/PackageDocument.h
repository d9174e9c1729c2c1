#pragma once

#include "app/library/Window/Document/LibraryDocument.h"

// The document of a library package: a folder ("Name.ozkp") that holds a library and its
// data folder. It opens the first library inside the folder and shows the package's name.
class PackageDocument : public LibraryDocument {
 public:
  static constexpr const char* kTypeName = "PackageDocumentType";
  static constexpr const char* kExtension = "ozkp";

  PackageDocument();
  ~PackageDocument() override;

  bool readFromFile_ofType(const pf::String& path, const std::string& type) override;
  pf::String displayName() const override;
};
