#include "app/core/Services/IParsePDFTaskImp.h"

#include <new>

namespace Refloom {

IParsePDFTask* IParsePDFTaskImp::CreateInstance() noexcept {
  return new (std::nothrow) IParsePDFTaskImp();
}

HVServices::HVResult IParsePDFTaskImp::raw_ParsePDF(const wchar_t* /*path*/,
                                                    HVServices::IStringList** /*strings*/,
                                                    HVServices::IProgress* /*progress*/,
                                                    bool* ok) noexcept {
  if (ok) *ok = false;
  return 0;
}

}  // namespace Refloom
