#include "app/library/Window/Document/ReportException.h"

#include <optional>

#include "app/core/Window/OZBasicAlert.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

namespace Controller {

void ReportException(const char* text) {
  // Bytes that are not UTF-8 (a path, an engine's message) still show, replaced.
  const pf::String message = pf::String::literal(pf::utf8Replacing(text ? text : ""));
  (void)OZBasicAlert(pf::String(u"Refloom"), message, std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace Controller
