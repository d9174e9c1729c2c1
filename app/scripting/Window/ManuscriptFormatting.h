#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBasePtr.h"
#include "app/styles/Output/CFormatterCallback.h"
#include "app/styles/Output/PrintStream.h"
#include "foundation/Common/CStyledString.h"

// A manuscript's temporary citations formatted by the engine: each formatted citation as a
// piece of RTF of its own, then the whole formatted text as RTF.
namespace Refloom::Scripting {

// The format-service callback that writes the formatted records into the stream as its
// base does and collects each formatted citation besides.
class CAEFormatterCallback : public CFormatterCallback {
 public:
  static CAEFormatterCallback* CreateInstance() { return new CAEFormatterCallback(); }

  HVServices::HVResult OnBeginCite() noexcept override;
  HVServices::HVResult OnFormatCite(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndCite() noexcept override;

  // The citations collected, each as RTF, in order.
  std::vector<std::string> TakeCitations() { return std::move(m_citations); }

 private:
  CAEFormatterCallback() = default;

  struct Paragraph {
    CStyledString text;
    bool hanging = false;
  };
  bool m_newCitationParagraph = true;
  std::vector<Paragraph> m_paragraphs;
  std::vector<std::string> m_citations;
};

// A new callback bound to the stream, held by the caller.
Ovalith::CBasePtr<CAEFormatterCallback> MakeAEFormatterCallback(PrintStream::IStream* stream);

// The data source of the manuscript's formatting: one call does all the work.
class CASManuscriptDataSource : public PrintStream::IDataSource {
 public:
  explicit CASManuscriptDataSource(const std::string& manuscript) : m_manuscript(manuscript) {}

  bool Begin(PrintStream::IStream& stream) override;
  // An engine failure is queued for the user and raised as its code; the stream is then
  // not closed.
  bool DoNext(PrintStream::IStream& stream) override;

  const std::vector<std::string>& citations() const { return m_citations; }

 private:
  const std::string& m_manuscript;
  std::vector<std::string> m_citations;
};

// One RTF text per formatted citation, then the RTF of the whole output; nothing when the
// engine wrote nothing. Engine failures are raised.
std::optional<std::vector<std::string>> FormatManuscript(const std::string& manuscript);

// Styled paragraphs as one RTF document: the record-list page, a hanging paragraph indented
// half an inch, each paragraph's own indent.
std::string StyledParagraphsAsRtf(const std::vector<std::pair<CStyledString, bool>>& paragraphs);

}  // namespace Refloom::Scripting
