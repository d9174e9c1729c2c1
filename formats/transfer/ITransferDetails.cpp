#include "formats/transfer/ITransferDetails.h"

#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"

namespace Transfer {

std::int32_t GetString(ITransferDetails& bag, const wchar_t* key, std::wstring& value) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  const std::int32_t result = bag.GetInfo(key, text.Out());
  if (result == errNone) value = text ? text->c_str() : L"";
  return result;
}

std::int32_t GetString(ITransferDetails& bag, const char* key, std::string& value) {
  Ovalith::CBasePtr<HVServices::IString> text;
  const std::int32_t result = bag.GetInfo(key, text.Out());
  if (result == errNone) value = text ? text->c_str() : "";
  return result;
}

}  // namespace Transfer
