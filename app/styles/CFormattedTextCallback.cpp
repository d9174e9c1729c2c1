/*
 * Gathers the pieces of text a formatter sends into a list of paragraphs. OnBeginRecord notes
 * where the record starts, OnFormatText splits and appends, and OnEndRecord completes the last
 * paragraph; TakeParagraphs then hands the list over and resets the state. Exceptions are caught
 * and returned as result codes.
 */
#include "app/styles/CFormattedTextCallback.h"

#include <cwchar>
#include <string_view>

#include "HVServices/ResultCodes.h"
#include "app/core/Records/CLoadStyledString.h"
#include "foundation/Common/CaughtFailure.h"

HVServices::HVResult CFormattedTextCallback::OnFormatText(
    const wchar_t* text, const TextAttributes& attributes) noexcept {
  try {
    if (!text) return 0;
    std::wstring_view rest(text);
    while (!rest.empty()) {
      if (m_newParagraph) {
        // A paragraph is made only when text arrives, so a return at the end of a piece leaves no
        // empty paragraph behind.
        m_paragraphs.emplace_back();
        m_newParagraph = false;
        if (rest.front() == L'\v') {
          m_paragraphs.back().hanging = true;
          rest.remove_prefix(1);
          // The tab may have been the whole piece, so the loop condition must be tested again.
          continue;
        }
      }
      // A piece may hold several paragraphs: each carriage return ends one.
      const std::size_t end = rest.find(L'\r');
      // The return stays with its paragraph: "ab\rcd" is taken as 3 characters, then 2.
      const std::size_t length = end == std::wstring_view::npos ? rest.size() : end + 1;
      const int count = static_cast<int>(length);
      m_paragraphs.back().text.AddStyledText(rest.data(), count,
                                             CLoadStyledString::RunFor(count, attributes));
      m_newParagraph = end != std::wstring_view::npos;
      rest.remove_prefix(length);
    }
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult CFormattedTextCallback::OnBeginRecord() noexcept {
  m_newParagraph = true;
  m_recordStart = m_paragraphs.size();
  return 0;
}

HVServices::HVResult CFormattedTextCallback::OnEndRecord() noexcept {
  try {
    m_newParagraph = true;
    if (m_paragraphs.size() == m_recordStart) return 0;  // the record gave no text
    CStyledString& last = m_paragraphs.back().text;
    // The text can be empty here when a record sent only a vertical tab.
    if (last.IsEmpty() || last.text.back() != L'\r') last += L'\r';
    m_recordStart = m_paragraphs.size();
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}

std::vector<FormattedParagraph> CFormattedTextCallback::TakeParagraphs() {
  std::vector<FormattedParagraph> out = std::move(m_paragraphs);
  // A moved-from vector has no guaranteed content.
  m_paragraphs.clear();
  m_newParagraph = true;
  m_recordStart = 0;
  return out;
}
