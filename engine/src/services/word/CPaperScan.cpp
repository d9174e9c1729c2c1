/*
 * Scans papers for temporary citations, reports which library records each one matches, and writes
 * copies with the citations formatted. AddPaper scans and keeps a paper, GetResult turns the kept
 * lines into XML, and FormatPaper reads the file again and has the link server format its groups.
 * Style and starting number are kept between calls and used by the next FormatPaper. CPaperScan
 * only makes the scanned-paper objects.
 */
#include "engine/src/services/word/CPaperScan.h"

#include "HVServices/ResultCodes.h"
#include "engine/src/services/core/CEngineCall.h"
#include "formats/papers/PaperText.h"
#include "formats/papers/PaperWriting.h"
#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace ozcore {

using HVServices::HVResult;

namespace {

// The user's delimiters of temporary citations.
std::pair<std::wstring, std::wstring> Delimiters() {
  // Each delimiter falls back on its own: with only the opening one unset, the result is a brace
  // and the user's closing text.
  const wchar_t* open = Common::Preferences::strOpenExpr;
  const wchar_t* close = Common::Preferences::strCloseExpr;
  return {open && *open ? open : L"{", close && *close ? close : L"}"};
}

std::string Attribute(const std::wstring& text) {
  return pf::xmlEscaped(pf::wideToUtf8Replacing(text));
}

}  // namespace

// Fills the paper with one line per citation, not per group, so a group citing two works gives two
// lines. The old lines go first, so a paper that can't be read is left with none.
HVResult CScannedPaper::Scan(Paper& paper) {
  paper.lines.clear();
  std::string why;
  if (!Papers::PaperKindOf(paper.path))
    return CEngineCall::Fail(HVServices::kErrScanInvalidFormat,
                             paper.path.filename().string() + ": " +
                                 "the paper is none of RTF, OpenDocument text or Word's .docx");
  const std::optional<std::wstring> text = Papers::ReadPaperText(paper.path, why);
  if (!text)
    return CEngineCall::Fail(HVServices::kErrScanFile, paper.path.filename().string() + ": " + why);
  const auto [open, close] = Delimiters();
  for (const Papers::CitationGroup& group : Papers::FindCitationGroups(*text, open, close)) {
    for (const WT::Citation& citation : CWordLinkServer::CitationsOfGroup(group.inside)) {
      Line line;
      // As the add-in writes it, less the separator a citation without a year leaves over.
      std::wstring shown(WT::UnformattedSpec(false).MakeUnformatted(citation).View());
      // Strips the whole run from the end: "Smith, " loses the space, then the comma, and becomes
      // "Smith".
      while (!shown.empty() && (shown.back() == L' ' || shown.back() == L','))
        shown.pop_back();
      line.cite = open + shown + close;
      // With neither an author nor a number parsed, the group's own text is shown instead of a
      // rebuilt citation.
      if (citation.Author.IsEmpty() && citation.RecNum.IsEmpty())
        line.cite = open + group.inside + close;
      for (const auto& [library, recno] : m_server.MatchCitation(citation))
        line.records.emplace_back(library, recno);
      paper.lines.push_back(std::move(line));
    }
  }
  return 0;
}

// A paper is kept only after a successful scan, so the index FormatPaper takes counts the accepted
// papers from 0.
HVResult CScannedPaper::AddPaper(const wchar_t* path, HVServices::IProgress*) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!path || !*path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No paper.");
    Paper paper;
    paper.path = std::filesystem::path(pf::wideToUtf8Replacing(path));
    if (HVResult rc = Scan(paper)) return rc;
    m_papers.push_back(std::move(paper));
    return 0;
  });
}

// Stops at the first paper that fails: those before it are fresh, and those after it keep their
// earlier lines.
HVResult CScannedPaper::Rescan(HVServices::IProgress*) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    for (Paper& paper : m_papers)
      if (HVResult rc = Scan(paper)) return rc;
    return 0;
  });
}

HVResult CScannedPaper::GetResult(HVServices::IString** xml) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (m_papers.empty()) return CEngineCall::Fail(HVServices::kErrNoProperty, "No paper scanned.");
    std::string out = "<ScanPaper>";
    for (const Paper& paper : m_papers)
      for (const Line& line : paper.lines) {
        // The number of records decides the flags: none sets UnMatched, one sets Matches, and two
        // give Count 2 with only Ambig set.
        const std::size_t n = line.records.size();
        out += "<ScanLine Cite=\"" + Attribute(line.cite) + "\" Count=\"" + std::to_string(n) +
               "\" Matches=\"" + (n == 1 ? "1" : "0") + "\" UnMatched=\"" + (n == 0 ? "1" : "0") +
               "\" Ambig=\"" + (n > 1 ? "1" : "0") + "\">";
        for (const auto& [library, recno] : line.records)
          out += "<RecordID database=\"" + pf::xmlEscaped(library) + "\" recNum=\"" +
                 std::to_string(recno) + "\"/>";
        out += "</ScanLine>";
      }
    out += "</ScanPaper>";
    return CEngineCall::SetString(xml, out);
  });
}

HVResult CScannedPaper::SetStyle(const wchar_t* style) noexcept {
  m_style = style ? style : L"";
  return 0;
}

HVResult CScannedPaper::SetNumberingStart(std::int32_t first) noexcept {
  // Zero and negative starts become 1.
  m_start = first > 0 ? first : 1;
  return 0;
}

HVResult CScannedPaper::FormatPaper(std::int32_t index, const wchar_t* outputPath,
                                    HVServices::IProgress*) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (index < 0 || static_cast<std::size_t>(index) >= m_papers.size() || !outputPath)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No such paper.");
    const Paper& paper = m_papers[static_cast<std::size_t>(index)];
    std::string why;
    // The text is read again instead of relying on the last scan, so the positions of the groups
    // belong to the same text that the replacements are made for.
    const std::optional<std::wstring> text = Papers::ReadPaperText(paper.path, why);
    if (!text) return CEngineCall::Fail(HVServices::kErrScanFile, why);
    const auto [open, close] = Delimiters();
    const std::vector<Papers::CitationGroup> groups =
        Papers::FindCitationGroups(*text, open, close);
    std::vector<std::vector<WT::Citation>> citations;
    for (const Papers::CitationGroup& group : groups)
      citations.push_back(CWordLinkServer::CitationsOfGroup(group.inside));
    const CWordLinkServer::TextFormatting formatted =
        m_server.FormatCitationGroups(citations, m_style, m_start);
    std::vector<Papers::PaperReplacement> replacements;
    // A group without formatted text gets no replacement, so its temporary citation stays in the
    // copy. The pairing works because the server returns its groups in the order given.
    for (std::size_t g = 0; g < groups.size() && g < formatted.groups.size(); ++g)
      if (formatted.groups[g])
        replacements.push_back({groups[g].start, groups[g].length, *formatted.groups[g]});
    if (!Papers::WriteFormattedPaper(paper.path,
                                     std::filesystem::path(pf::wideToUtf8Replacing(outputPath)),
                                     replacements, formatted.bibliography, why))
      return CEngineCall::Fail(HVServices::kErrScanFile, why);
    return 0;
  });
}

HVResult CPaperScan::CreateScannedPaper(Refloom::IScannedPaper** paper) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!paper) return CEngineCall::Fail(HVServices::kErrNullParameter, "No paper out.");
    // The new object keeps a reference to the request through its link server, so the request has
    // to outlive it.
    auto* made = new CScannedPaper(m_request);
    made->AddRef();  // the caller's reference
    *paper = made;
    return 0;
  });
}

}  // namespace ozcore
