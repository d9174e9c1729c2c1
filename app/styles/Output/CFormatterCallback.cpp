/*
 * Holds the text of one record as paragraphs of runs and plays it to a print stream when the
 * record ends. OnFormatText only gathers; OnEndRecord sends each paragraph's layout, then the font
 * and text of each run, and empties the store for the next record.
 */
#include "app/styles/Output/CFormatterCallback.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "HVServices/ResultCodes.h"
#include "foundation/Common/CaughtFailure.h"

namespace {

constexpr int kCallbackHangingIndent = 720;  // twips: half an inch

}  // namespace

HVServices::HVResult CFormatterCallback::OnFormatText(const wchar_t* text,
                                                      const TextAttributes& attributes) noexcept {
  try {
    std::wstring_view piece(text ? text : L"");
    if (m_newParagraph || m_paragraphs.empty()) {
      m_paragraphs.emplace_back();
      if (!piece.empty() && piece.front() == L'\v') {
        m_paragraphs.back().hanging = true;
        piece.remove_prefix(1);
      }
    }
    // Text and attributes are kept by value because they are printed only at the end of the
    // record. A null or empty piece still adds a run.
    m_paragraphs.back().runs.push_back(Run{attributes, std::wstring(piece)});
    // Only the last character decides: "a\rb" stays in one paragraph, while "a\r" makes the next
    // piece start a new one.
    m_newParagraph = text && *text && std::wstring_view(text).back() == L'\r';
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult CFormatterCallback::OnEndRecord() noexcept {
  try {
    // Without a stream the record is dropped and still reported as a success.
    if (m_paragraphs.empty() || !m_stream) {
      m_paragraphs.clear();
      m_newParagraph = true;
      return 0;
    }
    PrintStream::Font font;
    for (const HeldParagraph& paragraph : m_paragraphs) {
      PrintStream::Paragraph layout;
      layout.leftIndent = paragraph.hanging ? kCallbackHangingIndent : 0;
      // The negative indent cancels the left one, 720 - 720 = 0, so the first line starts at the
      // margin.
      layout.firstIndent = paragraph.hanging ? -kCallbackHangingIndent : 0;
      m_stream->SetParagraph(layout);
      for (const Run& run : paragraph.runs) {
        const std::size_t length =
            wcsnlen(run.attributes.fontName, std::size(run.attributes.fontName));
        // One font object serves all runs, so the old name must be wiped: a 5-letter name after a
        // 9-letter one would keep its last 4 letters.
        std::fill(std::begin(font.name), std::end(font.name), L'\0');
        std::copy_n(run.attributes.fontName, length, font.name);
        font.face = run.attributes.style;
        font.size = run.attributes.size;
        font.charset = run.attributes.charset;
        m_stream->SetFont(font);
        m_stream->Write(run.text.data(), run.text.size());
      }
    }
    bool ended = false;
    const std::vector<Run>& last = m_paragraphs.back().runs;
    // Empty runs are passed over, so "a\r" followed by an empty run counts as ended and gets no
    // second return.
    for (auto run = last.rbegin(); run != last.rend(); ++run)
      if (!run->text.empty()) {
        ended = run->text.back() == L'\r';
        break;
      }
    if (!ended) m_stream->Write(L"\r", 1);
    m_paragraphs.clear();
    m_newParagraph = true;
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    // Cleared here too, or the failed record would be printed again with the next one.
    m_paragraphs.clear();
    m_newParagraph = true;
    return HVServices::kErrGeneric;
  }
}

Ovalith::CBasePtr<HVServices::IFormatServiceCallback> MakeFormatterCallback(
    PrintStream::IStream* stream) {
  CFormatterCallback* callback = CFormatterCallback::CreateInstance();
  // The stream has to be set before the first record ends, since OnEndRecord discards text when it
  // has none.
  callback->Init(stream);
  return Ovalith::CBasePtr<HVServices::IFormatServiceCallback>(callback);
}
