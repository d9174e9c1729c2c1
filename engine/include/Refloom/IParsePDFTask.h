#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IProgress;
class IStringList;
}  // namespace HVServices

namespace Refloom {

// A PDF-parsing task made by the application's factory (id 135). It may run
// off the main thread.
class IParsePDFTask : public Ovalith::IBase {
 public:
  // The text strings of a PDF file; ok tells whether the file was read.
  [[nodiscard]] virtual HVServices::HVResult raw_ParsePDF(const wchar_t* path,
                                                          HVServices::IStringList** strings,
                                                          HVServices::IProgress* progress,
                                                          bool* ok) noexcept = 0;
};

}  // namespace Refloom
