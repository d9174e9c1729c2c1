#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IStringList;
class IWideStringList;
}  // namespace HVServices

namespace Refloom {

// One PDF file opened by the engine.
class IPdfDocument : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult GetPageCount(std::int32_t* count) noexcept = 0;
  // Kind 4: the text of each page, one string per page. Kind 5: the document's
  // title, author, subject and keywords, in this order.
  [[nodiscard]] virtual HVServices::HVResult GetStrings(
      std::int32_t kind, HVServices::IWideStringList** strings) noexcept = 0;
};

// Extension 118: PDF files. Paths are UTF-8.
class IPdfFileService : public Ovalith::IBase {
 public:
  // Opens a PDF file (also one encrypted without a user password). A file that
  // is missing gives kErrSourcePDFMissing, one protected by a user password
  // kErrFileAccessDenied, one that is no readable PDF kErrDatabaseDamaged.
  [[nodiscard]] virtual HVServices::HVResult OpenPdf(const char* path,
                                                     IPdfDocument** document) noexcept = 0;
  // The DOIs a PDF file names in its document information and on its first
  // pages, its own first, each once (compared without case), as written; fails as
  // OpenPdf does. May be called on any thread.
  [[nodiscard]] virtual HVServices::HVResult GetDOIs(const char* path,
                                                     HVServices::IStringList** dois) noexcept = 0;
};

// Strings kinds of IPdfDocument::GetStrings.
namespace PdfStrings {
inline constexpr std::int32_t kPageTexts = 4;
inline constexpr std::int32_t kInformation = 5;
}  // namespace PdfStrings

}  // namespace Refloom
