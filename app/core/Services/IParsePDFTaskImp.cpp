#include "app/core/Services/IParsePDFTaskImp.h"

#include <new>
#include <string>

#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IPdfFileService.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace Refloom {

IParsePDFTask* IParsePDFTaskImp::CreateInstance() noexcept {
  return new (std::nothrow) IParsePDFTaskImp();
}

HVServices::HVResult IParsePDFTaskImp::raw_ParsePDF(const wchar_t* path,
                                                    HVServices::IStringList** strings,
                                                    HVServices::IProgress* /*progress*/,
                                                    bool* ok) noexcept {
  if (ok) *ok = false;
  if (!path || !strings) return 0;
  try {
    // An engine without its PDF extension reads nothing; that is not a fault of the task.
    IPdfFileService* files = GetPdfFileService();
    if (!files) return 0;
    const std::optional<std::string> utf8 = pf::wideToUtf8(path);
    if (!utf8) return 0;
    Ovalith::CBasePtr<IPdfDocument> document;
    if (files->OpenPdf(utf8->c_str(), document.Out()) != 0 || !document) return 0;
    Ovalith::CBasePtr<HVServices::IWideStringList> pages;
    if (document->GetStrings(PdfStrings::kPageTexts, pages.Out()) != 0 || !pages) return 0;
    // The engine reads the texts as UTF-8, one per page.
    Ovalith::CBasePtr<HVServices::IStringList> list(HVServices::IStringListImp::CreateInstance());
    if (!list) return 0;
    for (std::uint32_t i = 0; i < pages->size(); ++i) {
      const wchar_t* page = pages->item(static_cast<std::int32_t>(i));
      list->push_back(pf::wideToUtf8Replacing(page ? page : L"").c_str());
    }
    *strings = list.Detach();
    if (ok) *ok = true;
  } catch (...) {
    Common::LogCaught();
    if (ok) *ok = false;
  }
  return 0;
}

}  // namespace Refloom
