/*
 * Prints a record list by having the engine's format service write it, in one output style, to a
 * print stream. The constructor settles the style and the order, and may sort the caller's list in
 * place. Begin opens the stream with the page layout, then DoNext sends the XML from FormatRequest
 * together with a callback that writes to that same stream, and closes it. Begin therefore has to
 * come before DoNext.
 */
#include "app/library/Window/Document/CPrintRecordListDataSource.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "HVServices/IProgress.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IFormatRecordListService.h"
#include "app/core/Common/CXmlWriter.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/SortSpec.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/Output/CFormatterCallback.h"
#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/StyleUtils.h"
#include "pf/TextConversion.h"

namespace {

constexpr const wchar_t* kRecordListFont = L"Helvetica Neue";
constexpr std::int16_t kRecordListMargin = 1440;  // twips: an inch

// Sorts the list as the current output style sorts its bibliography, when it sorts by
// listed fields; any other sort, or no current style, leaves the order as it is.
void SortAsCurrentStyle(HVServices::IRecordList* list) {
  // With fewer than two records there is nothing to order, so the style is not loaded at all.
  if (!list || list->GetCount() < 2) return;
  const std::wstring& current = Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
  std::wstring path;
  Ovalith::BibStyleRec style;
  if (current.empty() || !Ovalith::StyleUtils::ResolveStylePath(current, path) ||
      !Ovalith::StyleUtils::GetStyleWithPath(path, style))
    return;
  const Ovalith::StyleSortRec& sort = style.bibliography.sort;
  if (sort.sortMode != 0) return;
  SortSpec spec;
  Refloom::ISpecialTransformService* transform = GetTransformService();
  // The count comes from the style record, so it is held between 0 and kMaxKeys; a larger one
  // would index past the keys array.
  const int count = std::clamp(sort.fields.count, 0, Ovalith::SortFieldsRec::kMaxKeys);
  for (int i = 0; i < count; ++i) {
    HVServices::FieldID field = sort.fields.keys[std::size_t(i)].fieldId;
    // A style's field number is translated to the global one where the service knows it. With no
    // service, a failed call or an answer of 0, the style's own number is used unchanged.
    HVServices::FieldID global = 0;
    if (transform && transform->LocalToGlobalFieldID(field, &global) == 0 && global != 0)
      field = global;
    spec.AppendField(field, sort.fields.keys[std::size_t(i)].descending == 0);
  }
  spec.locale = sort.fields.sortText;
  // A style that lists no keys leaves the list alone. A failed sort is raised from here, and so
  // out of the constructor that asked for it.
  if (const std::string xml = spec.GetXML(); !spec.keys.empty() && !xml.empty())
    HVServices::FailOnError(list->SortRecords(xml.c_str()));
}

}  // namespace

// The style is read once, here: changing the current style afterwards does not affect this source.
CPrintRecordListDataSource::CPrintRecordListDataSource(HVServices::IRecordList* list,
                                                       std::string progressMessage)
    : m_list(list),
      m_progressMessage(std::move(progressMessage)),
      m_style(Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle()) {}

CPrintRecordListDataSource::CPrintRecordListDataSource(HVServices::IRecordList* list,
                                                       std::string progressMessage,
                                                       std::wstring style, Order order)
    : m_list(list),
      m_progressMessage(std::move(progressMessage)),
      m_style(std::move(style)),
      m_bibliographyOrder(order == Order::kBibliography) {
  // For this order FormatRequest writes no "order" element, so the engine follows the list. The
  // list must therefore be in its final order before DoNext runs.
  if (order == Order::kAsCurrentStyle) SortAsCurrentStyle(list);
}

bool CPrintRecordListDataSource::Begin(PrintStream::IStream& stream) {
  PrintStream::PageLayout layout;
  layout.marginTop = layout.marginLeft = layout.marginBottom = layout.marginRight =
      kRecordListMargin;
  layout.showPageNumbers = true;
  layout.firstPageDifferent = true;
  layout.pageNumberPosition = 1;
  layout.pageNumberAlignment = 1;
  // The name is shorter than the bound, so wcsncpy also fills the rest with zeros; the last
  // element is left as the layout set it.
  std::wcsncpy(layout.fontName, kRecordListFont, std::size(layout.fontName) - 1);
  layout.fontSize = static_cast<int>(defaultFontSize());
  layout.paragraph.spaceAfter = 1;
  stream.Open(layout);
  return true;
}

std::string CPrintRecordListDataSource::FormatRequest() const {
  Common::CXmlWriter writer(true);
  writer.OpenElement(L"format_reflist");
  writer.OpenElement(L"style");
  writer.CloseElement(m_style.c_str());
  // DoNext makes the same test: an empty message means neither this element nor a progress object.
  if (!m_progressMessage.empty()) {
    writer.OpenElement(L"progress-message");
    writer.CloseElement(pf::utf8ToWideReplacing(m_progressMessage).c_str());
  }
  // Our engine formats in the list's order unless asked for the style's own.
  if (m_bibliographyOrder) {
    writer.OpenElement(L"order");
    writer.CloseElement(L"bibliography");
  }
  writer.CloseElement();
  std::string xml;
  writer.GetOutput(xml);
  return xml;
}

bool CPrintRecordListDataSource::DoNext(PrintStream::IStream& stream) {
  Ovalith::CBasePtr<HVServices::IProgress> progress;
  if (!m_progressMessage.empty())
    progress = Ovalith::CBasePtr<HVServices::IProgress>(Refloom::CreateProgressCallback());
  const std::string request = FormatRequest();
  Ovalith::CBasePtr<HVServices::IFormatServiceCallback> callback = MakeFormatterCallback(&stream);
  Refloom::IFormatRecordListService* service = GetFormatRecordListService();
  // Raises when the service is absent, so the call below does not go through a null pointer.
  if (!service) HVServices::FailOnError(HVServices::kErrNotImplemented);
  HVServices::FailOnError(
      service->FormatRecordList(m_list.get(), request.c_str(), callback.get(), progress.get()));
  // The callback writes to the stream, so this reference to it is given up while the stream is
  // still open.
  callback = nullptr;
  stream.Close();
  return false;
}
