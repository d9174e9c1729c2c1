#pragma once

#include <cstdint>

namespace Refloom {

// Import types: what the importer's file operation reads.
namespace ImportType {
inline constexpr std::int32_t kOtherLibrary = 1;    // the records given, of another library
inline constexpr std::int32_t kBibTeX = 2;          // BibTeX and BibLaTeX
inline constexpr std::int32_t kRIS = 3;             // RIS
inline constexpr std::int32_t kMedline = 5;         // the NLM MEDLINE (PubMed) tagged format
inline constexpr std::int32_t kCitationIndex = 6;   // citation-index tagged exports
inline constexpr std::int32_t kRefer = 7;           // Refer (%A, %T)
inline constexpr std::int32_t kAnyFile = 8;         // any of these, told by the file's content
inline constexpr std::int32_t kFilter = 9;          // through the filter or connection file given
inline constexpr std::int32_t kRecordXmlFile = 11;  // a file of record XML
inline constexpr std::int32_t kRecordXml = 13;      // record XML handed over as text
}  // namespace ImportType

}  // namespace Refloom
