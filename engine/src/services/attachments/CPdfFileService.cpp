/*
 * Opens PDF files and hands out their page count, page texts and document information, or the DOIs
 * found in a file. OpenPdf gives a CPdfDocument that keeps the opened document for later calls,
 * while GetDOIs works straight from a path and returns only a list. Failures of both go through
 * OpenFailure, so the same open error gives the same result code.
 */
#include "engine/src/services/attachments/CPdfFileService.h"

#include <string>
#include <vector>

#include "engine/src/attachments/PdfDois.h"
#include "engine/src/services/attachments/CWideTextList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

using OZ::Store::TextCodec;

namespace {

// The three errors tested by name get codes of their own; any other one, and so also a value added
// later, is reported as a damaged file with the description from the PDF library.
HVServices::HVResult OpenFailure(pf::pdf::OpenError error, const std::string& path) {
  const std::string name = OZ::Store::quotedName(path);
  if (error == pf::pdf::OpenError::NotFound)
    return CEngineCall::Fail(HVServices::kErrSourcePDFMissing,
                             "The PDF file " + name + " cannot be read.");
  if (error == pf::pdf::OpenError::TooLarge)
    return CEngineCall::Fail(HVServices::kErrMemory, "The PDF file " + name + " is not read: " +
                                                         pf::pdf::describe(error) + ".");
  if (error == pf::pdf::OpenError::NeedsPassword)
    return CEngineCall::Fail(HVServices::kErrFileAccessDenied,
                             "The PDF file " + name + " is protected by a password.");
  return CEngineCall::Fail(
      HVServices::kErrDatabaseDamaged,
      "The file " + name + " cannot be opened: " + pf::pdf::describe(error) + ".");
}

}  // namespace

CPdfDocument* CPdfDocument::Create(std::unique_ptr<pf::pdf::Document> document) {
  return new CPdfDocument(std::move(document));
}

HVServices::HVResult CPdfDocument::GetPageCount(std::int32_t* count) noexcept {
  if (!count) return HVServices::kErrNullParameter;
  *count = m_document->pageCount();
  return HVServices::kNoError;
}

HVServices::HVResult CPdfDocument::GetStrings(std::int32_t kind,
                                              HVServices::IWideStringList** strings) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!strings) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *strings = nullptr;
    std::vector<std::wstring> items;
    if (kind == Refloom::PdfStrings::kPageTexts) {
      // One item per page, in order, even when a page's text is empty, so item 0 belongs to the
      // first page; a three-page document gives items 0 to 2.
      for (int page = 0; page < m_document->pageCount(); ++page)
        items.push_back(TextCodec::toWide(m_document->text(page, page)));
    } else if (kind == Refloom::PdfStrings::kInformation) {
      const pf::pdf::Metadata info = m_document->metadata();
      // The order is fixed and empty fields are kept, so a reader can rely on the positions: title
      // 0, author 1, subject 2, keywords 3.
      for (const std::string* text : {&info.title, &info.author, &info.subject, &info.keywords})
        items.push_back(TextCodec::toWide(*text));
    } else {
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "No strings of kind " + std::to_string(kind) + ".");
    }
    CWideTextList* list = CWideTextList::Create(std::move(items));
    list->AddRef();
    *strings = list;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfFileService::OpenPdf(const char* path,
                                              Refloom::IPdfDocument** document) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path || !document) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path.");
    *document = nullptr;
    pf::pdf::OpenError error = pf::pdf::OpenError::None;
    auto opened = pf::pdf::Document::open(path, &error);
    if (!opened) return OpenFailure(error, path);
    // The new object takes over the opened document, so it does not depend on the service after
    // this call.
    CPdfDocument* made = CPdfDocument::Create(std::move(opened));
    made->AddRef();
    *document = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfFileService::GetDOIs(const char* path,
                                              HVServices::IStringList** dois) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path || !dois) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path.");
    *dois = nullptr;
    std::vector<std::string> found;
    pf::pdf::OpenError error = pf::pdf::OpenError::None;
    // False is treated as a failure to open the file. A file that is read but yields no DOI gives
    // success with an empty list.
    if (!PdfDois::OfFile(path, found, &error)) return OpenFailure(error, path);
    // CGroupIdList serves here just as a list of narrow strings; the items are DOIs, not group
    // ids.
    CGroupIdList* list = CGroupIdList::Create(std::move(found));
    list->AddRef();
    *dois = list;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
