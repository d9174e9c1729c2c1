/*
 * Turns a style's path into an RTF preview. MakeStylePreview builds an XML request, either from
 * the given record keys or from the template resource, and wraps it in a data source. DoFileStream
 * then runs that source against an RTF writer: Begin opens the page, and DoNext has the format
 * service write through a callback into the same stream. Failures travel as exceptions up to
 * MakeStylePreview, which turns them into an empty result.
 */
#include "app/content/Window/StylePreview.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "HVServices/IFormatService.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/styles/Output/CFormatterCallback.h"
#include "app/styles/Output/CStreamWrapper.h"
#include "app/styles/Output/FormatStreamFactory.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Bundle.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Font.h"

namespace {

constexpr std::int16_t kOneInch = 1440;
constexpr int kDefaultPreviewSize = 12;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. In "R&D" the "&" at 1 becomes "&amp;", and the search resumes at 6, on the
// "D".
void ReplaceAllInPreview(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
}

std::string ReadPreviewTemplate() {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  const std::optional<std::filesystem::path> file =
      bundle ? bundle->pathForResource("PreviewTemplate", "xml") : std::nullopt;
  if (!file) return {};
  std::ifstream in(*file, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

}  // namespace

std::string EscapeForPreviewRequest(const std::string& path) {
  std::string text = path;
  // The ampersand has to go first: done after "<", it would turn the fresh "&lt;" into "&amp;lt;".
  ReplaceAllInPreview(text, "&", "&amp;");
  ReplaceAllInPreview(text, "\"", "&quot;");
  ReplaceAllInPreview(text, "'", "&apos;");
  ReplaceAllInPreview(text, ">", "&gt;");
  ReplaceAllInPreview(text, "<", "&lt;");
  return text;
}

std::string MakePreviewRequest(const std::wstring& stylePath,
                               const std::vector<std::string>& keys) {
  const std::string path = EscapeForPreviewRequest(pf::wideToUtf8Replacing(stylePath));
  if (!keys.empty()) {
    std::string request = "<format_request><style>" + path + "</style>";
    std::string bibliography = "<bibliography>";
    // One pass fills two texts, since the citations must all stand before the bibliography. Two
    // keys give two citation elements, then one bibliography with two refs in the same order.
    for (const std::string& key : keys) {
      const std::string k = EscapeForPreviewRequest(key);
      request += "<citation><cite key=\"" + k + "\"/></citation>";
      bibliography += "<ref key=\"" + k + "\"/>";
    }
    return request + bibliography + "</bibliography></format_request>";
  }
  return FillPreviewTemplate(ReadPreviewTemplate(), stylePath);
}

// The inserted path is not searched again, so a "%@" within the path itself stays as it is.
std::string FillPreviewTemplate(std::string request, const std::wstring& stylePath) {
  if (const std::size_t at = request.find("%@"); at != std::string::npos)
    request.replace(at, 2, EscapeForPreviewRequest(pf::wideToUtf8Replacing(stylePath)));
  return request;
}

PrintStream::PageLayout CStylePreviewDataSource::PreviewPageLayout() {
  PrintStream::PageLayout page;
  page.marginTop = page.marginLeft = page.marginBottom = page.marginRight = kOneInch;
  page.showPageNumbers = true;
  page.firstPageDifferent = true;
  page.pageNumberPosition = 1;
  page.pageNumberAlignment = 1;
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  std::wstring font;
  // A stored value that is not a string counts as missing, and the user font is asked instead.
  if (const std::optional<pf::Value> v = defaults.objectForKey("prefFontsDisplayFont");
      v && v->ifString())
    font = pf::utf8ToWideReplacing(*v->ifString());
  else if (pf::Ref<pf::Font> user = pf::Font::userFontOfSize(0))
    font = pf::utf8ToWideReplacing(user->displayName());
  // Cuts a long name so that the copy below stays inside the fixed array and leaves its last
  // element for the terminating zero.
  font.resize(std::min<std::size_t>(font.size(), std::size(page.fontName) - 1));
  std::copy(font.begin(), font.end(), page.fontName);
  page.fontSize = kDefaultPreviewSize;
  if (const std::optional<pf::Value> v = defaults.objectForKey("prefFontsDisplayFontSize");
      v && v->ifString())
    page.fontSize = std::atoi(v->ifString()->c_str());
  return page;
}

bool CStylePreviewDataSource::Begin(PrintStream::IStream& stream) {
  stream.Open(PreviewPageLayout());
  return true;
}

bool CStylePreviewDataSource::DoNext(PrintStream::IStream& stream) {
  HVServices::IFormatService* service = GetFormatService();
  if (!service) HVServices::FailOnError(HVServices::kErrGeneric);
  Ovalith::CBasePtr<HVServices::IFormatService> held(service);
  Ovalith::CBasePtr<HVServices::IFormatServiceCallback> callback = MakeFormatterCallback(&stream);
  // A failing result throws here, so the stream is closed only after a complete run. The callback
  // writes to the stream and is held until the request has returned.
  HVServices::FailOnError(service->FormatRequest(m_request.c_str(), callback.get()));
  stream.Close();
  return false;
}

std::optional<std::string> MakeStylePreview(const std::wstring& stylePath) {
  const Refloom::OZApplicationParts& parts = Refloom::OZApplicationParts::shared();
  // The hook for the selected references may be unset; the empty list then leads to the template's
  // samples.
  const std::vector<std::string> keys =
      parts.previewReferenceKeys ? parts.previewReferenceKeys() : std::vector<std::string>();
  // Has to be a named variable that outlives the source, which keeps a reference to it and not a
  // copy.
  const std::string request = MakePreviewRequest(stylePath, keys);
  CStylePreviewDataSource source(request);
  std::unique_ptr<CFileBasedStream> rtf = CreateFormatStream(PrintStream::kRtf);
  if (!rtf) return std::nullopt;
  std::ostringstream bytes;
  try {
    rtf->AssignFile(bytes);
    DoFileStream(source, *rtf);
  } catch (std::int16_t) {
    // The engine's error is queued for the user; the partial output is dropped.
    return std::nullopt;
  } catch (const std::exception&) {
    Common::LogCaught();
    return std::nullopt;
  }
  // The writer is destroyed before the text is taken, so that anything it writes while going away
  // is in the result.
  rtf.reset();
  return bytes.str();
}
