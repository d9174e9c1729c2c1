#pragma once

#include <cstddef>
#include <vector>

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBaseObject.h"
#include "app/styles/FormattedParagraph.h"

// Receives formatted records from the engine as paragraphs: a carriage return ends a
// paragraph, a vertical tab at a paragraph's start makes it hang (and is dropped), and every
// record that gave text ends its own paragraph, so that consecutive records never run
// together.
class CFormattedTextCallback : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  static CFormattedTextCallback* CreateInstance() { return new CFormattedTextCallback(); }

  HVServices::HVResult OnBeginRecord() noexcept override;
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndRecord() noexcept override;

  const std::vector<FormattedParagraph>& Paragraphs() const { return m_paragraphs; }
  std::vector<FormattedParagraph> TakeParagraphs();

 private:
  CFormattedTextCallback() = default;

  std::vector<FormattedParagraph> m_paragraphs;
  bool m_newParagraph = true;
  std::size_t m_recordStart = 0;  // the first paragraph of the record being received
};
