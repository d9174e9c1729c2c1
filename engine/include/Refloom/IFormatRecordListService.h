#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IFormatServiceCallback;
class IProgress;
class IRecordList;
}  // namespace HVServices

namespace Refloom {

// Extension 113: formats a record list through a callback.
class IFormatRecordListService : public Ovalith::IBase {
 public:
  // One bibliography entry per record, numbered from "starting-refnum", delivered to the
  // callback before the call returns. The request is UTF-8 XML, root "format_reflist":
  // "style" (a name or a path; empty for the current style), "starting-refnum",
  // "progress-message", and "order" ("bibliography" sorts as the style's bibliography;
  // otherwise the list's order). A paragraph of a hanging entry starts with a vertical
  // tab; a carriage return ends a paragraph. The progress object may be null.
  [[nodiscard]] virtual HVServices::HVResult FormatRecordList(
      HVServices::IRecordList* list, const char* request,
      HVServices::IFormatServiceCallback* callback, HVServices::IProgress* progress) noexcept = 0;
};

}  // namespace Refloom
