/*
 * Gives callers access to PDF files in two ways: a path becomes a document object that answers for
 * its page count and its texts by kind, or a path is asked directly for its DOIs. The document is
 * an object of its own per opened file, while the service is an engine singleton whose Release
 * never destroys it.
 */
#pragma once

#include <memory>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IPdfFileService.h"
#include "engine/src/services/core/CEngineObject.h"
#include "pf/pdf/Document.h"

namespace ozcore {

// One PDF file the engine opened for the program.
class CPdfDocument : public Ovalith::CBaseObject<Refloom::IPdfDocument> {
 public:
  static CPdfDocument* Create(std::unique_ptr<pf::pdf::Document> document);

  HVServices::HVResult GetPageCount(std::int32_t* count) noexcept override;
  HVServices::HVResult GetStrings(std::int32_t kind,
                                  HVServices::IWideStringList** strings) noexcept override;

 private:
  explicit CPdfDocument(std::unique_ptr<pf::pdf::Document> document)
      : m_document(std::move(document)) {}

  // Sole owner: the opened file's document is destroyed together with this object.
  std::unique_ptr<pf::pdf::Document> m_document;
};

// Extension 118: PDF files read by the engine.
class CPdfFileService : public CEngineObject<Refloom::IPdfFileService> {
 public:
  HVServices::HVResult OpenPdf(const char* path,
                               Refloom::IPdfDocument** document) noexcept override;
  HVServices::HVResult GetDOIs(const char* path, HVServices::IStringList** dois) noexcept override;
};

}  // namespace ozcore
