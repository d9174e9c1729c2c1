#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IProgress;
class IString;
}  // namespace HVServices

namespace Refloom {

// One scan of one paper or several (RTF, OpenDocument text, .docx): the temporary
// citations of every paper added, matched against the open libraries.
class IScannedPaper : public Ovalith::IBase {
 public:
  // Reads a paper and adds its citations; kErrScanInvalidFormat for a file of another kind,
  // kErrScanFile for one that cannot be read.
  [[nodiscard]] virtual HVServices::HVResult AddPaper(const wchar_t* path,
                                                      HVServices::IProgress* progress) noexcept = 0;
  // Reads every paper again and matches its citations anew.
  [[nodiscard]] virtual HVServices::HVResult Rescan(HVServices::IProgress* progress) noexcept = 0;
  // The result, UTF-8 XML: a "ScanPaper" document of one "ScanLine" per citation, in the
  // papers' order, with its text ("Cite"), the number of records it names ("Count") and
  // whether that is one ("Matches"), none ("UnMatched") or several ("Ambig"), and a
  // "RecordID" element (library path, record number) for each record. kErrNoProperty
  // before any paper was added.
  [[nodiscard]] virtual HVServices::HVResult GetResult(HVServices::IString** xml) noexcept = 0;
  // The output style the formatting uses (a name; empty: the current one) and the number
  // its numbering starts at.
  [[nodiscard]] virtual HVServices::HVResult SetStyle(const wchar_t* style) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult SetNumberingStart(std::int32_t first) noexcept = 0;
  // Writes a copy of paper index (from 0, in the order added) at outputPath, of the same
  // kind, its temporary citations formatted and its bibliography after its text.
  [[nodiscard]] virtual HVServices::HVResult FormatPaper(
      std::int32_t index, const wchar_t* outputPath, HVServices::IProgress* progress) noexcept = 0;
};

// Extension 109: makes scanned papers.
class IPaperScan : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult CreateScannedPaper(IScannedPaper** paper) noexcept = 0;
};

}  // namespace Refloom
