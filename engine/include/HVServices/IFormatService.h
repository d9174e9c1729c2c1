#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IFormatServiceCallback;

// Service 2: formatting with output styles.
class IFormatService : public Ovalith::IBase {
 public:
  // Formats a request (UTF-8 XML, root "format_request": a style, citation groups and
  // notes in document order, and a bibliography): every citation group, note, category
  // heading and bibliography entry is one record of the callback, in that order.
  [[nodiscard]] virtual HVResult FormatRequest(const char* request,
                                               IFormatServiceCallback* callback) noexcept = 0;
};

}  // namespace HVServices
