/*
 * Converts between the engine's text pieces and a styled string, in both directions. Incoming text
 * goes through OnFormatText, which appends it to m_value with a run built by RunFor. SendPieces
 * does the reverse: it cuts a string along its runs and passes each piece to a sink with the
 * attributes from AttributesOf.
 */
#include "app/core/Records/CLoadStyledString.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "HVServices/ResultCodes.h"
#include "foundation/Common/CaughtFailure.h"

CStyleRunElement CLoadStyledString::RunFor(int length, const TextAttributes& attributes) {
  CStyleRunElement run;
  run.length = length;
  run.face = attributes.style;
  run.size = attributes.size;
  run.charSet = attributes.charset;
  // wcsnlen stops at the end of the array, so a font name that fills it without a terminator is
  // still read within bounds.
  run.SetFontName(std::wstring_view(attributes.fontName,
                                    wcsnlen(attributes.fontName, std::size(attributes.fontName))));
  return run;
}

HVServices::IFormatServiceCallback::TextAttributes CLoadStyledString::AttributesOf(
    const CStyleRunElement& run) {
  TextAttributes attributes;
  const std::wstring_view font = run.FontName();
  // One place is kept for the terminator; a longer font name is cut to fit.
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
    // An empty piece adds no run to the value.
    if (length == 0) return 0;
    m_value.AddStyledText(text, length, RunFor(length, attributes));
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}

// Text "abcdef" with runs of 2 and 3 is sent as "ab" and "cde", then "f" with the attributes of a
// default run. Empty text sends nothing and returns 0.
HVServices::HVResult CLoadStyledString::SendPieces(const CStyledString& text,
                                                   const PieceSink& add) {
  const int length = text.GetLength();
  int position = 0;
  for (int i = 0; i < text.runs.GetSize() && position < length; ++i) {
    const CStyleRunElement& run = text.runs[i];
    // A negative run length counts as 0, and a run that reaches past the text is clipped to what
    // is left.
    const int count = std::min(std::max(run.length, 0), length - position);
    if (count > 0) {
      // The copy gives the piece its own terminator, which the sink needs because it receives no
      // length.
      const std::wstring piece =
          text.text.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
      // The first nonzero result ends the sending and is returned; later pieces are not sent.
      if (const HVServices::HVResult rc = add(piece.c_str(), AttributesOf(run))) return rc;
    }
    position += std::max(run.length, 0);
  }
  // Characters that no run covers are still delivered, so the runs need not add up to the text's
  // length.
  if (position < length) {
    const std::wstring rest = text.text.substr(static_cast<std::size_t>(position));
    return add(rest.c_str(), AttributesOf(CStyleRunElement{}));
  }
  return 0;
}
