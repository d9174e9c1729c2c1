/*
 * Turns record lists into styled references and writes them to a print stream. A facilitator asks
 * the format service for a list, and the service calls back for each record and each piece of
 * text. The base callback collects the pieces into one styled string, while the stream callback
 * hands each piece straight to WriteRun. Both ways go through FormatList, which also keeps the
 * running reference number. Init has to come before the references, because it writes the title
 * and then leaves the stream in their hanging paragraph.
 */
#include "app/content/SubjectBib/SBOutputFacilitator.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <stdexcept>

#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Common/CXmlWriter.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/styles/Output/PrintStream.h"
#include "pf/print/PrintOperation.h"

namespace {

// Font names of formatted runs are cut to this many characters.
constexpr std::size_t kRunFontNameLength = 31;

// Cuts the name to fit and ends it with a null: a capacity of 32 takes at most 31 characters. The
// capacity must be at least 1, since 0 would wrap around in the subtraction.
void sbCopyName(wchar_t* out, std::size_t capacity, std::wstring_view name) {
  const std::size_t n = std::min(name.size(), capacity - 1);
  std::wmemcpy(out, name.data(), n);
  out[n] = L'\0';
}

}  // namespace

// --- the shared part

void ISBOutputFacilitator::FormatList(HVServices::IRecordList* list,
                                      SBFormatServiceCallback& callback) {
  Refloom::IFormatRecordListService* service = GetFormatRecordListService();
  if (!service) HVServices::FailOnError(HVServices::kErrNotImplemented);
  const std::string request =
      MakeFormatSpec(SubjectBibController::GetInstance().outputStyleName(), m_refNumber);
  const HVServices::HVResult code =
      service->FormatRecordList(list, request.c_str(), &callback, nullptr);
  // The output failed, not the engine: the failure is said as it is.
  if (!callback.failure().empty()) throw std::runtime_error(callback.failure());
  HVServices::FailOnError(code);
  // Reached only when both checks passed, so a failed list uses up no numbers. From number 5, a
  // list of 3 records leaves 8 for the next one; a negative count adds nothing.
  m_refNumber += static_cast<std::uint64_t>(std::max<std::int64_t>(list->GetCount(), 0));
}

void ISBOutputFacilitator::WriteRecList(HVServices::IRecordList* list) {
  if (!list) return;
  const SubjectBibController& c = SubjectBibController::GetInstance();
  Ovalith::CBasePtr<SBFormatServiceCallback> callback(
      new SBFormatServiceCallback(c.m_fontName, c.FontSizeValue()));
  // This throws on a failure, so nothing of the list is written here unless all of it was
  // formatted.
  FormatList(list, *callback);
  WriteStyledText(callback->text());
}

SBFormatServiceCallback::SBFormatServiceCallback(std::wstring fontName, int fontSize)
    : m_fontName(std::move(fontName)), m_fontSize(fontSize) {}

CStyleRunElement SBFormatServiceCallback::RunFor(std::size_t length,
                                                 const TextAttributes& attributes) const {
  CStyleRunElement run;
  run.length = static_cast<std::int32_t>(length);
  run.face = attributes.style;
  // A size below 4 counts as missing, and so does a font name of fewer than two characters below;
  // both then come from the output's settings.
  run.size = attributes.size >= 4 ? attributes.size : static_cast<std::uint16_t>(m_fontSize);
  const std::wstring_view font(attributes.fontName,
                               wcsnlen(attributes.fontName, std::size(attributes.fontName)));
  run.SetFontName(font.size() >= 2
                      ? font
                      : std::wstring_view(m_fontName)
                            .substr(0, std::min(m_fontName.size(), kRunFontNameLength)));
  return run;
}

void SBFormatServiceCallback::Emit(std::wstring_view text, const CStyleRunElement& run) {
  m_text.AddStyledText(text.data(), static_cast<int>(text.size()), run);
}

HVServices::HVResult SBFormatServiceCallback::OnBeginRecord() noexcept {
  try {
    const wchar_t separator = ISBOutputFacilitator::kLineSeparator;
    Emit(std::wstring_view(&separator, 1), RunFor(1, TextAttributes{}));
    m_lastChar = separator;
    m_lastFace = 0;
    m_recordStart = true;
  } catch (const std::exception& e) {
    // An exception leaving a noexcept method would end the program. Its text is kept instead, and
    // FormatList throws it again once the service has returned.
    m_failure = e.what();
    return HVServices::kErrGeneric;
  }
  return 0;
}

HVServices::HVResult SBFormatServiceCallback::OnFormatText(
    const wchar_t* text, const TextAttributes& attributes) noexcept {
  if (!text || !*text) return 0;
  try {
    std::wstring_view piece(text);
    // The engine's own separator of a hanging entry: the record has one already.
    if (m_recordStart && piece.front() == ISBOutputFacilitator::kLineSeparator)
      piece.remove_prefix(1);
    // Cleared even when the piece was only a separator, so at most one separator is dropped per
    // record. A null or empty text returned earlier and leaves the flag set.
    m_recordStart = false;
    if (piece.empty()) return 0;
    Emit(piece, RunFor(piece.size(), attributes));
    m_lastChar = piece.back();
    m_lastFace = attributes.style;
  } catch (const std::exception& e) {
    m_failure = e.what();
    return HVServices::kErrGeneric;
  }
  return 0;
}

HVServices::HVResult SBFormatServiceCallback::OnEndRecord() noexcept {
  m_recordStart = false;
  try {
    // "Smith 2001." goes out as separator, text and "\r", while text already ending in "\r" gets
    // no second one. Zero means that nothing has been given out yet.
    if (m_lastChar != 0 && m_lastChar != L'\r') {
      TextAttributes attributes;
      attributes.style = m_lastFace;
      Emit(L"\r", RunFor(1, attributes));
      m_lastChar = L'\r';
    }
  } catch (const std::exception& e) {
    m_failure = e.what();
    return HVServices::kErrGeneric;
  }
  return 0;
}

std::string MakeFormatSpec(const std::wstring& style, std::uint64_t startNumber) {
  Common::CXmlWriter xml(true);
  xml.OpenElement(L"format_reflist");
  xml.OpenElement(L"style");
  xml.CloseElement(style.c_str());
  xml.OpenElement(L"starting-refnum");
  xml.CloseElement(std::to_wstring(startNumber).c_str());
  xml.CloseElement();
  std::string out;
  xml.GetOutput(out);
  return out;
}

// --- into a stream

PrintStream::Paragraph CIStreamFacilitator::BodyParagraph() {
  PrintStream::Paragraph p;
  p.leftIndent = 720;
  p.firstIndent = -720;
  p.spaceAfter = 1;
  return p;
}

void CIStreamFacilitator::Init() {
  if (!m_stream) return;
  const SubjectBibController& c = SubjectBibController::GetInstance();
  PrintStream::Paragraph centred;
  centred.alignment = 1;
  m_stream->SetParagraph(centred);
  PrintStream::Font font;
  sbCopyName(font.name, std::size(font.name), c.m_fontName);
  font.size = c.FontSizeValue();
  m_stream->SetFont(font);
  const std::wstring title = c.m_title + L"\r\r";
  m_stream->Write(title.c_str(), title.size());
  m_stream->SetParagraph(BodyParagraph());
}

void CIStreamFacilitator::SetMargins(std::int64_t left, std::int64_t right, std::int64_t top,
                                     std::int64_t bottom) {
  // Only this output's own settings: a save changes none, a print its copy.
  if (!m_printInfo) return;
  m_printInfo->horizontallyCentered = false;
  m_printInfo->verticallyCentered = false;
  // Twips become points, 1440 / 20 = 72. The division is done in integers before the cast, so 1450
  // gives 72 as well.
  m_printInfo->leftMargin = static_cast<double>(left / 20);
  m_printInfo->rightMargin = static_cast<double>(right / 20);
  m_printInfo->topMargin = static_cast<double>(top / 20);
  m_printInfo->bottomMargin = static_cast<double>(bottom / 20);
}

void CIStreamFacilitator::WriteStyledText(const CStyledString& s) {
  if (!m_stream || s.runs.GetSize() == 0) return;
  std::size_t p = 0;
  for (int i = 0; i < s.runs.GetSize(); ++i) {
    const CStyleRunElement& run = s.runs[i];
    // A negative length counts as 0 and a run past the end is cut, which keeps p within the text
    // and substr from throwing. With 10 characters and runs of 6 and 8, the pieces are 6 and 4
    // long; characters beyond the last run are not written.
    const std::size_t length =
        std::min(static_cast<std::size_t>(std::max(run.length, 0)), s.text.size() - p);
    WriteRun(std::wstring_view(s.text).substr(p, length), run);
    p += length;
  }
}

void CIStreamFacilitator::WriteRun(std::wstring_view t, const CStyleRunElement& run) {
  if (!m_stream) return;
  const bool repeat = SubjectBibController::GetInstance().m_repeatingTerms;
  PrintStream::Font font;
  const std::wstring_view name = run.FontName();
  sbCopyName(font.name, std::size(font.name), name.empty() ? std::wstring_view(L"Arial") : name);
  font.face = run.face & (kStyleBold | kStyleItalic | kStyleUnderline);
  font.size = run.size;
  m_stream->SetFont(font);
  for (std::size_t k = t.find(kLineSeparator); k != std::wstring_view::npos;
       k = t.find(kLineSeparator)) {
    // Each separator takes one pass, or two when text precedes it. For "ab", separator, "cd", the
    // first pass writes "ab" and leaves the separator in front; the second sets the paragraph and
    // drops it; "cd" is written after the loop. The font is set again after a heading because the
    // heading's runs changed it.
    if (k > 0) {
      m_stream->Write(t.data(), k);
      t.remove_prefix(k);
      if (repeat && !m_termHeading.IsEmpty()) {
        WriteStyledText(m_termHeading);
        m_stream->SetFont(font);
      }
    } else {
      m_stream->SetParagraph(BodyParagraph());
      t.remove_prefix(1);
    }
  }
  if (!t.empty()) m_stream->Write(t.data(), t.size());
}

namespace {

// The engine's pieces straight into the stream, in order, without collecting them first.
class SBStreamCallback : public SBFormatServiceCallback {
 public:
  SBStreamCallback(CIStreamFacilitator& out, std::wstring fontName, int fontSize)
      : SBFormatServiceCallback(std::move(fontName), fontSize), m_out(out) {}

 protected:
  // Pieces bypass the collected string, so text() stays empty here. The facilitator is held by
  // reference and must outlive the callback.
  void Emit(std::wstring_view text, const CStyleRunElement& run) override {
    m_out.WriteRun(text, run);
  }

 private:
  CIStreamFacilitator& m_out;
};

}  // namespace

void CIStreamFacilitator::WriteRecList(HVServices::IRecordList* list) {
  if (!list) return;
  const SubjectBibController& c = SubjectBibController::GetInstance();
  Ovalith::CBasePtr<SBStreamCallback> callback(
      new SBStreamCallback(*this, c.m_fontName, c.FontSizeValue()));
  FormatList(list, *callback);
}
