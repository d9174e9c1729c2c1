#include "app/core/Services/FailOnError.h"

#include "Coreshelf/ReportFailure.h"
#include "HVServices/ResultCodes.h"
#include "pf/Bundle.h"
#include "pf/String.h"

namespace HVServices {

std::wstring FailureMessage(std::int16_t code) {
  const char* key = ResultCodeKey(code);
  std::string text = key;
  try {
    text = pf::Bundle::mainBundle()->localizedString(key);
  } catch (...) {
    // Without a string table the key is the English text.
  }
  auto s = pf::String::fromUtf8(text);
  return s ? s->wide().value_or(std::wstring()) : std::wstring();
}

void FailOnError(std::int16_t code) {
  if (code == 0) return;
  reportFailure(code, FailureMessage(code));
  throw static_cast<short>(code);
}

}  // namespace HVServices
