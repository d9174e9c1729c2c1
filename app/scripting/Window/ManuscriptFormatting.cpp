/*
 * Formats a manuscript through the engine and returns RTF: one text for each citation, then the
 * whole. FormatManuscript prints a data source whose single DoNext hands the engine a callback;
 * the callback gathers the pieces of a citation into paragraphs and, at its end, renders them
 * through StyledParagraphsAsRtf, a second print with its own source and stream. Both sources open
 * their stream with the same page layout and close it themselves.
 */
#include "app/scripting/Window/ManuscriptFormatting.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <sstream>

#include "HVServices/IFormatService.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/PrintServices.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"

namespace Refloom::Scripting {

namespace {

constexpr std::int16_t kManuscriptMargin = 1440;  // twips: an inch
constexpr int kHangingIndent = 720;               // twips: half an inch
constexpr int kDefaultManuscriptFontSize = 12;

PrintStream::PageLayout ManuscriptLayout() {
  PrintStream::PageLayout layout;
  layout.marginTop = layout.marginLeft = layout.marginBottom = layout.marginRight =
      kManuscriptMargin;
  layout.showPageNumbers = true;
  layout.firstPageDifferent = true;
  layout.pageNumberPosition = 1;
  layout.pageNumberAlignment = 1;
  layout.paragraph.spaceAfter = 1;
  std::wstring font = L"Helvetica Neue";
  int size = kDefaultManuscriptFontSize;
  // The preferences replace the defaults only where they are usable: an empty font name keeps
  // Helvetica Neue, and a size that does not read as a positive number keeps 12. For example
  // "14.5" reads as 14, and "large" reads as 0 and is passed over.
  if (pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny()) {
    if (auto name = defaults->stringForKey("prefFontsDisplayFont"); name && !name->empty())
      font = pf::utf8ToWideReplacing(*name);
    if (auto points = defaults->stringForKey("prefFontsDisplayFontSize"))
      if (const int read = std::atoi(points->c_str()); read > 0) size = read;
  }
  // A longer font name is cut: at most the array's size less one is copied, so its last element
  // stays as the layout set it up.
  std::wcsncpy(layout.fontName, font.c_str(), std::size(layout.fontName) - 1);
  layout.fontSize = size;
  return layout;
}

// Writes styled paragraphs, each with its own indent, into a stream opened and closed here.
class StyledParagraphsSource : public PrintStream::IDataSource {
 public:
  explicit StyledParagraphsSource(const std::vector<std::pair<CStyledString, bool>>& paragraphs)
      : m_paragraphs(paragraphs) {}
  bool Begin(PrintStream::IStream& stream) override {
    stream.Open(ManuscriptLayout());
    return true;
  }
  bool DoNext(PrintStream::IStream& stream) override {
    for (const auto& [text, hanging] : m_paragraphs) {
      PrintStream::Paragraph layout;
      layout.leftIndent = hanging ? kHangingIndent : 0;
      // The negative first indent cancels the left one: 720 - 720 = 0, so the first line starts at
      // the margin and the following lines half an inch in.
      layout.firstIndent = hanging ? -kHangingIndent : 0;
      stream.SetParagraph(layout);
      int at = 0;
      for (int r = 0; r < text.runs.GetSize() && at < text.GetLength(); ++r) {
        const CStyleRunElement& run = text.runs[r];
        // The runs follow one another from the start of the text and are cut to what is left of
        // it: with 10 characters and runs of 6 and 8, the second writes min(8, 4) = 4.
        const int length = std::min(run.length, text.GetLength() - at);
        if (length <= 0) continue;
        PrintStream::Font font;
        const std::wstring_view name = run.FontName();
        std::copy_n(name.data(), std::min(name.size(), std::size(font.name) - 1), font.name);
        font.face = run.face;
        font.size = run.size;
        font.charset = run.charSet;
        stream.SetFont(font);
        stream.Write(text.text.data() + at, static_cast<std::size_t>(length));
        at += length;
      }
      // Characters that no run covers are still written, in a default font, so no text is lost.
      if (at < text.GetLength()) {
        stream.SetFont(PrintStream::Font());
        stream.Write(text.text.data() + at, static_cast<std::size_t>(text.GetLength() - at));
      }
    }
    stream.Close();
    return false;
  }

 private:
  // Held by reference, so the caller's paragraphs must outlive the print.
  const std::vector<std::pair<CStyledString, bool>>& m_paragraphs;
};

}  // namespace

// --- the callback

HVServices::HVResult CAEFormatterCallback::OnBeginCite() noexcept {
  return 0;
}

// Adds one piece to the citation being built. A piece continues the current paragraph unless the
// one before ended in a paragraph mark. Exceptions become result codes here because the method is
// noexcept.
HVServices::HVResult CAEFormatterCallback::OnFormatCite(const wchar_t* text,
                                                        const TextAttributes& attributes) noexcept {
  try {
    std::wstring_view piece(text ? text : L"");
    if (m_newCitationParagraph || m_paragraphs.empty()) {
      m_paragraphs.emplace_back();
      // A vertical tab at the start of a paragraph marks it as hanging and is not part of the
      // text: L"\v[1] Title\r" becomes the hanging paragraph L"[1] Title\r", and the next piece
      // opens a new one.
      if (!piece.empty() && piece.front() == L'\v') {
        m_paragraphs.back().hanging = true;
        piece.remove_prefix(1);
      }
    }
    CStyleRunElement run;
    // Taken after the tab is removed, so that the run is as long as the text added with it.
    run.length = static_cast<std::int32_t>(piece.size());
    // Superscript and subscript both set read as subscript.
    run.face = (attributes.style & kStyleSubscript)
                   ? static_cast<std::uint16_t>(attributes.style & ~kStyleSuperscript)
                   : attributes.style;
    run.size = attributes.size;
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    run.SetFontName(std::wstring_view(
        attributes.fontName, wcsnlen(attributes.fontName, std::size(attributes.fontName))));
    run.charSet = attributes.charset;
    if (!piece.empty())
      m_paragraphs.back().text.AddStyledText(piece.data(), static_cast<int>(piece.size()), run);
    // An empty piece leaves the paragraph open, so a lone vertical tab makes the paragraph hanging
    // and the next piece supplies its text.
    m_newCitationParagraph = !piece.empty() && piece.back() == L'\r';
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}

HVServices::HVResult CAEFormatterCallback::OnEndCite() noexcept {
  try {
    std::vector<std::pair<CStyledString, bool>> paragraphs;
    for (Paragraph& p : m_paragraphs)
      paragraphs.emplace_back(std::move(p.text), p.hanging);
    // Every citation ends with a paragraph mark, and only one.
    if (!paragraphs.empty() &&
        (paragraphs.back().first.IsEmpty() || paragraphs.back().first.text.back() != L'\r'))
      paragraphs.back().first += L'\r';
    // The state is made ready for the next citation before the rendering, which can fail; the
    // handler below resets it too for failures that come earlier. This is why OnBeginCite has
    // nothing to do.
    m_paragraphs.clear();
    m_newCitationParagraph = true;
    if (!paragraphs.empty()) m_citations.push_back(StyledParagraphsAsRtf(paragraphs));
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    m_paragraphs.clear();
    m_newCitationParagraph = true;
    return HVServices::kErrGeneric;
  }
}

Ovalith::CBasePtr<CAEFormatterCallback> MakeAEFormatterCallback(PrintStream::IStream* stream) {
  Ovalith::CBasePtr<CAEFormatterCallback> callback(CAEFormatterCallback::CreateInstance());
  callback->Init(stream);
  return callback;
}

// --- the source

bool CASManuscriptDataSource::Begin(PrintStream::IStream& stream) {
  stream.Open(ManuscriptLayout());
  return true;
}

bool CASManuscriptDataSource::DoNext(PrintStream::IStream& stream) {
  HVServices::IFormatService* service = GetFormatService();
  if (!service) HVServices::FailOnError(HVServices::kErrNotImplemented);
  Ovalith::CBasePtr<HVServices::IFormatService> held(service);
  Ovalith::CBasePtr<CAEFormatterCallback> callback = MakeAEFormatterCallback(&stream);
  HVServices::FailOnError(service->FormatManuscript(m_manuscript.c_str(), callback.get()));
  stream.Close();
  // The finished citations are moved out of the callback, which is released when this call
  // returns.
  std::vector<std::string> collected = callback->TakeCitations();
  m_citations.insert(m_citations.end(), std::make_move_iterator(collected.begin()),
                     std::make_move_iterator(collected.end()));
  return false;
}

std::optional<std::vector<std::string>> FormatManuscript(const std::string& manuscript) {
  CASManuscriptDataSource source(manuscript);
  std::ostringstream whole;
  (void)PrintToFile(source, PrintStream::kRtf, whole);
  // Whether the output holds text decides the result; when it is empty the collected citations are
  // dropped as well.
  if (whole.str().empty()) return std::nullopt;
  std::vector<std::string> pieces = source.citations();
  pieces.push_back(whole.str());
  return pieces;
}

// OnEndCite calls this while the manuscript is still being printed, so it uses a source and an
// output of its own and leaves the outer stream alone.
std::string StyledParagraphsAsRtf(const std::vector<std::pair<CStyledString, bool>>& paragraphs) {
  StyledParagraphsSource source(paragraphs);
  std::ostringstream rtf;
  (void)PrintToFile(source, PrintStream::kRtf, rtf);
  return rtf.str();
}

}  // namespace Refloom::Scripting
