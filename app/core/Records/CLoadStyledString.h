#pragma once

#include <functional>

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBaseObject.h"
#include "foundation/Common/CStyledString.h"

// Receives one field's formatted text from the engine: each piece becomes a
// run of the collected styled string.
class CLoadStyledString : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  static CLoadStyledString* CreateInstance() { return new CLoadStyledString(); }

  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndRecord() noexcept override { return 0; }

  const CStyledString& Value() const { return m_value; }

  // The run element of a piece of text with the engine's attributes.
  static CStyleRunElement RunFor(int length, const TextAttributes& attributes);
  static TextAttributes AttributesOf(const CStyleRunElement& run);

  // What takes a styled string's text piece by piece: each piece with its attributes.
  using PieceSink =
      std::function<HVServices::HVResult(const wchar_t* piece, const TextAttributes& attributes)>;
  // Sends a styled string to the engine a run at a time; text that no run covers (a value
  // without runs at all, say) goes last as plain text rather than being dropped. Answers 0,
  // or the first failing code, at which the send stops.
  static HVServices::HVResult SendPieces(const CStyledString& text, const PieceSink& add);

 private:
  CLoadStyledString() = default;

  CStyledString m_value;
};
