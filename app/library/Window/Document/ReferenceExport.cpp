#include "app/library/Window/Document/ReferenceExport.h"

#include <sstream>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/RecordTextExport.h"
#include "app/styles/BibliographyWriter.h"
#include "app/styles/RecordListFormatting.h"
#include "pf/FileOps.h"

namespace ReferenceExport {

using HVServices::HVResult;

namespace {

constexpr const wchar_t* kExportFont = L"Helvetica Neue";
constexpr int kExportFontSize = 12;

// One "<record>…</record>" after another, from each record's own export.
HVResult WriteExportRecordXml(HVServices::IRecordList* records, std::ostream& out) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return HVServices::kErrNotImplemented;
  static const std::string kOpen = "<xml><records>", kClose = "</records></xml>";
  std::string body;
  for (std::int64_t i = 0; i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (HVResult rc = records->GetRecordKey(i, key.Out())) return rc;
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    if (HVResult rc = records->GetRecordDatabase(key->c_str(), database.Out())) return rc;
    Ovalith::CBasePtr<HVServices::IString> xml;
    if (HVResult rc = extension->ExportRecord(database.get(), key->c_str(), 63, xml.Out()))
      return rc;
    std::string one = xml ? xml->c_str() : "";
    if (one.rfind(kOpen, 0) == 0 && one.size() >= kOpen.size() + kClose.size() &&
        one.compare(one.size() - kClose.size(), kClose.size(), kClose) == 0)
      one = one.substr(kOpen.size(), one.size() - kOpen.size() - kClose.size());
    body += one;
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << kOpen << body << kClose << "\n";
  return HVServices::kNoError;
}

}  // namespace

std::optional<std::int32_t> FormatOfPopupItem(int item) {
  static constexpr std::int32_t kItems[] = {kTaggedText, kRtf, kHtml, kRecordXml, kRis, kBibTeX};
  if (item < 0 || item >= static_cast<int>(std::size(kItems))) return std::nullopt;
  return kItems[item];
}

std::string ExtensionOf(std::int32_t format) {
  switch (format) {
    case kTaggedText:
      return "txt";
    case kRtf:
      return "rtf";
    case kHtml:
      return "html";
    case kRecordXml:
      return "xml";
    case kRis:
      return "ris";
    case kBibTeX:
      return "bib";
    default:
      return {};
  }
}

std::filesystem::path PathForFormat(const std::filesystem::path& path, std::int32_t format) {
  const std::string extension = ExtensionOf(format);
  if (extension.empty()) return path;
  std::filesystem::path made = path;
  // Only an extension of the export formats is replaced: "Smith et al. 2020"
  // keeps its last part.
  const std::string current = made.extension().string();
  for (std::int32_t known : {kTaggedText, kRtf, kHtml, kRecordXml, kRis, kBibTeX})
    if (current == "." + ExtensionOf(known)) {
      made.replace_extension();
      break;
    }
  made += "." + extension;
  return made;
}

HVResult SaveRecordList(HVServices::IRecordList* records, std::int32_t format,
                        const std::wstring& style, std::ostream& out) {
  if (!records) return HVServices::kErrNullParameter;
  if (format == kRecordXml) return WriteExportRecordXml(records, out);
  if (format == kRis || format == kBibTeX) {
    std::string text;
    const HVResult rc = ExportRecordsAsText(
        records,
        format == kRis ? Refloom::RecordExportFormat::kRis : Refloom::RecordExportFormat::kBibTeX,
        text);
    out << text;
    if (rc) return rc;
    return out ? HVServices::kNoError : HVServices::kErrGeneric;
  }
  BibliographyWriter::Format writerFormat;
  switch (format) {
    case kTaggedText:
      writerFormat = BibliographyWriter::Format::kText;
      break;
    case kRtf:
      writerFormat = BibliographyWriter::Format::kRtf;
      break;
    case kHtml:
      writerFormat = BibliographyWriter::Format::kHtml;
      break;
    default:
      return HVServices::kErrNotImplemented;
  }
  Refloom::Styles::RecordListFormatRequest request;
  request.style = style;
  // In the style's order, as its bibliography would list them.
  request.bibliographyOrder = true;
  std::vector<FormattedParagraph> paragraphs;
  if (HVResult rc = Refloom::Styles::FormatRecordList(records, request, paragraphs)) return rc;
  if (format == kTaggedText) out << "\xEF\xBB\xBF";
  BibliographyWriter(writerFormat, kExportFont, kExportFontSize).Write(paragraphs, out);
  return out ? HVServices::kNoError : HVServices::kErrGeneric;
}

HVResult ExportToFile(const std::filesystem::path& path, HVServices::IRecordList* records,
                      std::int32_t format, const std::wstring& style) {
  std::ostringstream out;
  if (HVResult rc = SaveRecordList(records, format, style, out)) return rc;
  if (pf::FileOps::current().writeAtomically(path.string(), out.str()) != 0)
    return HVServices::kErrFileAccessDenied;
  return HVServices::kNoError;
}

}  // namespace ReferenceExport
