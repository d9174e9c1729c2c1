#pragma once

#include "HVServices/ResultCodes.h"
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
  // Formats the temporary citations of a manuscript (UTF-8 text, citations written with the
  // user's delimiters) in the current output style. Each citation group that the open
  // libraries resolve is one cite of the callback (OnBeginCite, its runs, OnEndCite), in the
  // text's order; then the text with those groups formatted is one record, and each
  // bibliography entry one record after it. A group none of whose citations is found stays
  // as written.
  [[nodiscard]] virtual HVResult FormatManuscript(const char* /*text*/,
                                                  IFormatServiceCallback* /*callback*/) noexcept {
    return kErrNotImplemented;
  }
};

}  // namespace HVServices
