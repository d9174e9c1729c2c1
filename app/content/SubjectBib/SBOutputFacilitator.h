#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBaseObject.h"
#include "foundation/Common/CStyledString.h"

namespace pf::print {
struct PrintInfo;
}

namespace PrintStream {
class IStream;
struct Paragraph;
}  // namespace PrintStream

// Where a subject bibliography is written: the title block at the start, a styled heading
// per term, and each term's references, which the engine formats. A vertical tab (U+000B)
// in styled text ends a reference's paragraph.
class SBFormatServiceCallback;

class ISBOutputFacilitator {
 public:
  static constexpr wchar_t kLineSeparator = L'\x0B';

  virtual ~ISBOutputFacilitator() = default;
  virtual void Init() = 0;
  // Twips.
  virtual void SetMargins(std::int64_t left, std::int64_t right, std::int64_t top,
                          std::int64_t bottom) = 0;
  virtual void WriteStyledText(const CStyledString& text) = 0;
  // The references formatted in the output style from the running number on, written as
  // styled text; the number then moves past them. An engine failure (reported) passes on
  // as its code.
  virtual void WriteRecList(HVServices::IRecordList* list);

  // The number of the next reference formatted.
  std::uint64_t m_refNumber = 1;
  // The current term's heading, repeated before each of its references when the setting
  // asks for it.
  CStyledString m_termHeading;

 protected:
  // Has the engine format the list into the callback from the running number, and moves
  // the number past it.
  void FormatList(HVServices::IRecordList* list, SBFormatServiceCallback& callback);
};

// The engine's formatted runs of one record list, collected as one styled string. A run
// without a font or a size takes the output's. Each reference starts with a line separator
// and ends its paragraph: the engine sets neither between the records of a list.
class SBFormatServiceCallback : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  SBFormatServiceCallback(std::wstring fontName, int fontSize);
  HVServices::HVResult OnBeginRecord() noexcept override;
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndRecord() noexcept override;

  const CStyledString& text() const { return m_text; }
  // Why a piece could not be taken (its writing failed); empty when none failed.
  const std::string& failure() const { return m_failure; }

 protected:
  // Where each piece goes: the collected text, unless a subclass takes it elsewhere.
  virtual void Emit(std::wstring_view text, const CStyleRunElement& run);

 private:
  CStyleRunElement RunFor(std::size_t length, const TextAttributes& attributes) const;

  CStyledString m_text;
  std::wstring m_fontName;
  int m_fontSize;
  // The record has its separator and no text yet.
  bool m_recordStart = false;
  std::string m_failure;
  // The last character and style given out, for the end of a record.
  wchar_t m_lastChar = 0;
  std::uint16_t m_lastFace = 0;
};

// The request that formats a list in the output style, numbered from the start number.
std::string MakeFormatSpec(const std::wstring& style, std::uint64_t startNumber);

// Writes into an output stream (a file being saved, or the pages printed): the title
// centred, then the references as hanging paragraphs; the page's margins go to the print
// settings of this output, when there are any.
class CIStreamFacilitator : public ISBOutputFacilitator {
 public:
  void setStream(PrintStream::IStream* stream) { m_stream = stream; }
  void setPrintInfo(pf::print::PrintInfo* info) { m_printInfo = info; }

  void Init() override;
  void SetMargins(std::int64_t left, std::int64_t right, std::int64_t top,
                  std::int64_t bottom) override;
  void WriteStyledText(const CStyledString& text) override;
  // The references go into the stream as the engine formats them, piece by piece.
  void WriteRecList(HVServices::IRecordList* list) override;
  // One piece of styled text.
  void WriteRun(std::wstring_view text, const CStyleRunElement& run);

  // The paragraph of the references: half an inch of hanging indent, a line after.
  static PrintStream::Paragraph BodyParagraph();

 private:
  PrintStream::IStream* m_stream = nullptr;
  pf::print::PrintInfo* m_printInfo = nullptr;
};
