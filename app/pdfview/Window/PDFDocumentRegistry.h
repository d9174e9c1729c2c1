#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/pdfview/Window/OZPDFDocument.h"
#include "pf/Ref.h"

namespace Refloom {

// Something that shows a shared PDF document: a PDF pane or a PDF window. When the file is
// reverted it is handed the new document of that file.
class PDFDocumentOwner {
 public:
  virtual void reloadPDFDocument(const std::string& path,
                                 const pf::Ref<OZPDFDocument>& document) = 0;

 protected:
  ~PDFDocumentOwner() = default;
};

// The PDF documents of one library: one document per full file path, shared by its owners,
// each owner registered once. An entry lives exactly while it has an owner.
class PDFDocumentRegistry {
 public:
  // The shared document of the file, the owner registered with it; null (nothing stored)
  // when the file is no readable PDF.
  pf::Ref<OZPDFDocument> getPDFDoc_owner(const std::string& path, PDFDocumentOwner* owner);
  // Removes the owner; the last owner's going releases the document.
  void closePDFDoc_owner(const std::string& path, PDFDocumentOwner* owner);
  // Reads the file again and hands the new document to every owner. False (the old
  // document kept) when the file no longer reads as a PDF.
  bool revertPDFDoc(const std::string& path);

  // The registered document of a path, without registering anyone.
  OZPDFDocument* documentForPath(const std::string& path) const;
  std::size_t numberOfOwners(const std::string& path) const;
  std::size_t size() const { return m_entries.size(); }

 private:
  struct Entry {
    pf::Ref<OZPDFDocument> document;
    std::vector<PDFDocumentOwner*> owners;
  };
  std::map<std::string, Entry> m_entries;
};

}  // namespace Refloom
