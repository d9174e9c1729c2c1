#include "app/core/Records/CLoadStyledString.h"

#include <cwchar>

#include "HVServices/ResultCodes.h"
#include "foundation/Common/CaughtFailure.h"

CStyleRunElement CLoadStyledString::RunFor(int length, const TextAttributes& attributes) {
  CStyleRunElement run;
  run.length = length;
  run.face = attributes.style;
  run.size = attributes.size;
  run.charSet = attributes.charset;
  run.SetFontName(std::wstring_view(attributes.fontName,
                                    wcsnlen(attributes.fontName, std::size(attributes.fontName))));
  return run;
}

HVServices::IFormatServiceCallback::TextAttributes CLoadStyledString::AttributesOf(
    const CStyleRunElement& run) {
  TextAttributes attributes;
  const std::wstring_view font = run.FontName();
  const std::size_t n = std::min<std::size_t>(font.size(), std::size(attributes.fontName) - 1);
  std::wmemcpy(attributes.fontName, font.data(), n);
  attributes.fontName[n] = L'\0';
  attributes.style = run.face;
  attributes.size = run.size;
  attributes.charset = run.charSet;
  return attributes;
}

HVServices::HVResult CLoadStyledString::OnFormatText(const wchar_t* text,
                                                     const TextAttributes& attributes) noexcept {
  try {
    if (!text) return 0;
    const int length = static_cast<int>(std::wcslen(text));
    if (length == 0) return 0;
    m_value.AddStyledText(text, length, RunFor(length, attributes));
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}
