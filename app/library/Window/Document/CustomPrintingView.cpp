/*
 * Turns the view's attributed text into a print job and supplies the header and footer texts for
 * its pages. Printing and writing a PDF both go through printJob, which copies the text run by run
 * and hands over a callback for the page borders. That callback fills in the page number and
 * leaves out the first page's texts when asked to.
 */
#include "app/library/Window/Document/CustomPrintingView.h"

#include <string>

#include "pf/ui/Font.h"

namespace {

std::string printedText(const std::optional<pf::AttributedString>& text) {
  // Only the characters are passed on, without attributes. A text that is not set and one that
  // cannot be converted both print as nothing.
  return text ? text->string().utf8().value_or(std::string()) : std::string();
}

}  // namespace

CustomPrintingView::CustomPrintingView(pf::Rect frame) : pf::TextView(frame) {}

std::optional<pf::AttributedString> CustomPrintingView::replaceTokensInAttributedString(
    const std::optional<pf::AttributedString>& text, int currentPage) const {
  if (!text) return std::nullopt;
  pf::AttributedString copy = *text;
  const std::u16string token = PrintViewPageNumberToken;
  // The search runs over UTF-16 units, so the position and the token's length can be used directly
  // as the range to replace.
  const std::size_t at = copy.string().units().find(token);
  if (at == std::u16string::npos) return copy;
  // With a start of 5, page 1 shows 5 and page 3 shows 7 (3 + 5 - 1). With 0 the page keeps its
  // own number.
  const int number = m_pageStart != 0 ? currentPage + m_pageStart - 1 : currentPage;
  // Only the first token: a second one stays as it is.
  copy.replaceCharacters(pf::Range{at, token.size()}, pf::String::literal(std::to_string(number)));
  return copy;
}

pf::print::PageBorderTexts CustomPrintingView::drawPageBorderWithSize(int currentPage) {
  pf::print::PageBorderTexts texts;
  // Tested before the flag is set on the next line. Suppression goes by the first call after
  // printJob, not by the page number passed in.
  const bool suppressed = m_suppressFirst && !m_firstPageDrawn;
  m_firstPageDrawn = true;
  m_beenResized = true;
  if (suppressed) return texts;
  auto put = [&](const std::optional<pf::AttributedString>& text) {
    return printedText(replaceTokensInAttributedString(text, currentPage));
  };
  texts.centerHeader = put(m_centerHeader);
  texts.leftHeader = put(m_leftHeader);
  texts.rightHeader = put(m_rightHeader);
  texts.centerFooter = put(m_centerFooter);
  texts.leftFooter = put(m_leftFooter);
  texts.rightFooter = put(m_rightFooter);
  return texts;
}

pf::print::PrintJob CustomPrintingView::printJob(const std::string& title) {
  pf::print::PrintJob job;
  job.title = title;
  const pf::AttributedString& text = textStorage();
  // Runs carry only a length, so their start is kept here and moved on by each run's length.
  std::size_t at = 0;
  for (const pf::AttributedString::Run& run : text.runs()) {
    const auto underline = run.attributes.find(pf::UnderlineStyleAttributeName);
    pf::print::PrintRun printed(
        text.string().substring(at, run.length).utf8().value_or(std::string()),
        underline != run.attributes.end() && underline->second.integerValue() != 0);
    // The face and size of the run's own font; the page's when it names none.
    if (const auto font = run.attributes.find(pf::FontAttributeName); font != run.attributes.end())
      if (pf::Ref<pf::Font> f = font->second.objectAs<pf::Font>()) {
        printed.bold = f->isBold();
        printed.italic = f->isItalic();
        printed.fontSize = f->pointSize();
      }
    job.runs.push_back(std::move(printed));
    at += run.length;
  }
  // Each job starts afresh; without this a second print from the same view would show borders on
  // its first page despite suppression.
  m_firstPageDrawn = false;
  // The callback refers to this view and reads the header and footer texts when a page is drawn,
  // so the view must outlive the job.
  job.pageBorder = [this](int page) { return drawPageBorderWithSize(page); };
  return job;
}

bool CustomPrintingView::runPrintOperation(const pf::print::PrintInfo& info,
                                           const std::string& title) {
  return pf::print::runPrintOperation(printJob(title), info);
}

bool CustomPrintingView::writePdf(const pf::print::PrintInfo& info, const std::string& title,
                                  const std::filesystem::path& file) {
  return pf::print::writePdf(printJob(title), info, file);
}
