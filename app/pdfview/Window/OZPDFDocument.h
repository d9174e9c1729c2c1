#pragma once

#include <string>

#include "pf/Ref.h"
#include "pf/pdf/Document.h"

namespace Refloom {

// The document class of every PDF the viewer shows: the platform's document, made from a
// file path. The library document keeps one per file and shares it among its views.
class OZPDFDocument : public pf::pdf::Document {
 public:
  // The document of the file at a path; null (with the reason) when it is no readable PDF.
  [[nodiscard]] static pf::Ref<OZPDFDocument> initWithURL(const std::string& path,
                                                          pf::pdf::OpenError* error = nullptr);

  OZPDFDocument(std::unique_ptr<pf::pdf::Backend> backend, std::string path)
      : pf::pdf::Document(std::move(backend), std::move(path)) {}

  // The platform's page for the index, unchanged.
  pf::pdf::Page* pageAtIndex(int index) override { return pf::pdf::Document::pageAtIndex(index); }
};

}  // namespace Refloom
