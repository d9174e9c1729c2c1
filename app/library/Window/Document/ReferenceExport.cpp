/*
 * Maps the export formats to pop-up items and file extensions, and writes records in them.
 * SaveRecordList splits the work: RIS and BibTeX are made as text from the record fields, while
 * the other formats go through RecordListOutput under a chosen output style. ExportToFile runs it
 * into memory first and touches the file only after success.
 */
#include "app/library/Window/Document/ReferenceExport.h"

#include <optional>
#include <sstream>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/RecordTextExport.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/Output/PrintStream.h"
#include "pf/FileOps.h"

namespace ReferenceExport {

using HVServices::HVResult;

std::optional<std::int32_t> FormatOfPopupItem(int item) {
  // The order is that of the pop-up's items, so item 0 is tagged text and item 4 is RIS;
  // reordering either side alone would export the wrong format.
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

// Gives "refs.txt" in RIS as "refs.ris" and "refs" as "refs.ris". A format without an extension
// returns the path untouched.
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
  // Appended rather than set with replace_extension, which would cut the last part off a name such
  // as "Smith et al. 2020".
  made += "." + extension;
  return made;
}

HVResult SaveRecordList(HVServices::IRecordList* records, std::int32_t format,
                        const std::wstring& style, std::ostream& out) {
  if (!records) return HVServices::kErrNullParameter;
  if (format == kRis || format == kBibTeX) {
    std::string text;
    const HVResult rc = ExportRecordsAsText(
        records,
        format == kRis ? Refloom::RecordExportFormat::kRis : Refloom::RecordExportFormat::kBibTeX,
        text);
    // Written before the code is checked, so text made ahead of a failure still reaches the
    // stream.
    out << text;
    if (rc) return rc;
    return out ? HVServices::kNoError : HVServices::kErrGeneric;
  }
  if (format != kRecordXml && (format < PrintStream::kRtf || format > PrintStream::kTaggedText))
    return HVServices::kErrNotImplemented;
  // The optional keeps the chosen style in force until the function returns; an empty name leaves
  // the current style in use.
  std::optional<Ovalith::ScopedOutputStyle> chosen;
  if (!style.empty()) chosen.emplace(style);
  try {
    if (!RecordListOutput::SaveRecordList(records, format, std::string(), out))
      return HVServices::kErrGeneric;
  } catch (short code) {
    // Engine failures arrive as a thrown short and become the return value here, so callers have
    // codes alone to check for them.
    return code;
  }
  return out ? HVServices::kNoError : HVServices::kErrGeneric;
}

HVResult ExportToFile(const std::filesystem::path& path, HVServices::IRecordList* records,
                      std::int32_t format, const std::wstring& style) {
  // Buffering the whole export means a failed run returns before the existing file is touched.
  std::ostringstream out;
  if (HVResult rc = SaveRecordList(records, format, style, out)) return rc;
  if (pf::FileOps::current().writeAtomically(path.string(), out.str()) != 0)
    return HVServices::kErrFileAccessDenied;
  return HVServices::kNoError;
}

}  // namespace ReferenceExport
