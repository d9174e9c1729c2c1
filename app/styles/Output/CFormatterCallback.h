#pragma once

#include <string>
#include <vector>

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "app/styles/Output/PrintStream.h"

// Writes the engine's formatted records into an output stream: each record ends its own
// paragraph, and a paragraph the engine began with a vertical tab hangs half an inch.
class CFormatterCallback : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  static CFormatterCallback* CreateInstance() { return new CFormatterCallback(); }

  // Binds the callback to the stream it writes into (not owned).
  void Init(PrintStream::IStream* stream) { m_stream = stream; }

  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndRecord() noexcept override;

 protected:
  CFormatterCallback() = default;

 private:
  struct Run {
    TextAttributes attributes;
    std::wstring text;
  };
  struct HeldParagraph {
    std::vector<Run> runs;
    bool hanging = false;
  };

  PrintStream::IStream* m_stream = nullptr;
  bool m_newParagraph = true;
  std::vector<HeldParagraph> m_paragraphs;
};

// A new callback bound to the stream, held by the caller.
Ovalith::CBasePtr<HVServices::IFormatServiceCallback> MakeFormatterCallback(
    PrintStream::IStream* stream);
