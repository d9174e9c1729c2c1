#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "HVServices/Types.h"

namespace HVServices {
class IRecordList;
}

// Writing references to a file in an output style: the export command's
// formats, the file extension each one takes, and the formatted output itself.
namespace ReferenceExport {

// Output formats by their numbers.
inline constexpr std::int32_t kRtf = 3;
inline constexpr std::int32_t kHtml = 5;
inline constexpr std::int32_t kTaggedText = 9;  // UTF-8 led by a byte-order mark
inline constexpr std::int32_t kRecordXml = 10;  // the records as XML, UTF-8
inline constexpr std::int32_t kRis = 11;        // the records' fields as RIS, UTF-8
inline constexpr std::int32_t kBibTeX = 12;     // the records' fields as BibLaTeX, UTF-8

// The format of an item of the export panel's format pop-up (text, RTF, HTML,
// XML, RIS, BibTeX); nothing for another item.
std::optional<std::int32_t> FormatOfPopupItem(int item);
// The file extension of a format ("txt", "rtf", "html", "xml", "ris", "bib"), so that the
// file's name says what it holds; empty for a format not written here.
std::string ExtensionOf(std::int32_t format);
// The path with the format's extension in place of the one it has (or added).
std::filesystem::path PathForFormat(const std::filesystem::path& path, std::int32_t format);

// Formats the records into a stream in an output style (a name or a path;
// empty for the current style); RIS and BibTeX write the fields and need no style. Answers the
// engine's code; 23004 for a format not written here.
HVServices::HVResult SaveRecordList(HVServices::IRecordList* records, std::int32_t format,
                                    const std::wstring& style, std::ostream& out);

// The same into a file, replaced whole only when everything was written: a
// failure leaves what was there. 23016 when the file cannot be written.
HVServices::HVResult ExportToFile(const std::filesystem::path& path,
                                  HVServices::IRecordList* records, std::int32_t format,
                                  const std::wstring& style);

}  // namespace ReferenceExport
