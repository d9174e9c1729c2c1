#pragma once

#include <cstdint>
#include <optional>

#include "pf/print/PrintOperation.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/TextView.h"

// The token a page header or footer holds where the page's number goes.
inline constexpr const char16_t* PrintViewPageNumberToken = u"##PAGE##";

// The text view the program prints: the caller fills it with the text, sets the texts of
// the page headers and footers (left, centre, right; each may hold the page-number token)
// and prints it; the pages go out as PDF through the platform's print operation.
class CustomPrintingView : public pf::TextView {
 public:
  explicit CustomPrintingView(pf::Rect frame = {});

  void setCenterHeader(std::optional<pf::AttributedString> text) {
    m_centerHeader = std::move(text);
  }
  void setLeftHeader(std::optional<pf::AttributedString> text) { m_leftHeader = std::move(text); }
  void setRightHeader(std::optional<pf::AttributedString> text) { m_rightHeader = std::move(text); }
  void setCenterFooter(std::optional<pf::AttributedString> text) {
    m_centerFooter = std::move(text);
  }
  void setLeftFooter(std::optional<pf::AttributedString> text) { m_leftFooter = std::move(text); }
  void setRightFooter(std::optional<pf::AttributedString> text) { m_rightFooter = std::move(text); }
  void setHeader(std::optional<pf::AttributedString> text) { setCenterHeader(std::move(text)); }
  void setFooter(std::optional<pf::AttributedString> text) { setCenterFooter(std::move(text)); }
  const std::optional<pf::AttributedString>& centerHeader() const { return m_centerHeader; }
  const std::optional<pf::AttributedString>& leftHeader() const { return m_leftHeader; }
  const std::optional<pf::AttributedString>& rightHeader() const { return m_rightHeader; }
  const std::optional<pf::AttributedString>& centerFooter() const { return m_centerFooter; }
  const std::optional<pf::AttributedString>& leftFooter() const { return m_leftFooter; }
  const std::optional<pf::AttributedString>& rightFooter() const { return m_rightFooter; }
  const std::optional<pf::AttributedString>& header() const { return m_centerHeader; }
  const std::optional<pf::AttributedString>& footer() const { return m_centerFooter; }

  // The number the first printed page shows; 0 numbers the pages from 1.
  void setPageStart(std::int32_t start) { m_pageStart = start; }
  std::int32_t pageStart() const { return m_pageStart; }
  // No headers or footers on the first page.
  void setSuppressFirst(bool suppress) { m_suppressFirst = suppress; }
  bool suppressFirst() const { return m_suppressFirst; }

  // A copy with the first page-number token replaced by the number of the print
  // operation's page (shifted by pageStart), keeping the text's attributes.
  std::optional<pf::AttributedString> replaceTokensInAttributedString(
      const std::optional<pf::AttributedString>& text, int currentPage) const;
  // The header and footer texts of a page as they are drawn; none on a suppressed first
  // page.
  pf::print::PageBorderTexts drawPageBorderWithSize(int currentPage);
  // A page border has been drawn: the pages are laid out at the paper's size from then on
  // (the print module lays them out from the job, so the view's own frame stays).
  bool beenResized() const { return m_beenResized; }

  // The print question, then the view's text with its page borders into the chosen PDF
  // file; false when cancelled or not written.
  bool runPrintOperation(const pf::print::PrintInfo& info, const std::string& title);
  // The same straight into a file.
  bool writePdf(const pf::print::PrintInfo& info, const std::string& title,
                const std::filesystem::path& file);

 private:
  pf::print::PrintJob printJob(const std::string& title);

  std::optional<pf::AttributedString> m_centerHeader, m_leftHeader, m_rightHeader;
  std::optional<pf::AttributedString> m_centerFooter, m_leftFooter, m_rightFooter;
  std::int32_t m_pageStart = 0;
  bool m_suppressFirst = false;
  bool m_firstPageDrawn = false;
  bool m_beenResized = false;
};
