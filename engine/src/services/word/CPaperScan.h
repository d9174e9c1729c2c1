#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IPaperScan.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/services/word/CWordLinkServer.h"

namespace ozcore {

class CRequest;

// Papers scanned for their temporary citations, which the open libraries resolve as the
// add-in's resolving does; and a copy of a paper with them formatted.
class CScannedPaper : public Ovalith::CBaseObject<Refloom::IScannedPaper> {
 public:
  explicit CScannedPaper(CRequest& request) : m_server(request) {}

  HVServices::HVResult AddPaper(const wchar_t* path,
                                HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult Rescan(HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult GetResult(HVServices::IString** xml) noexcept override;
  HVServices::HVResult SetStyle(const wchar_t* style) noexcept override;
  HVServices::HVResult SetNumberingStart(std::int32_t first) noexcept override;
  HVServices::HVResult FormatPaper(std::int32_t index, const wchar_t* outputPath,
                                   HVServices::IProgress* progress) noexcept override;

 private:
  struct Line {
    std::wstring cite;
    std::vector<std::pair<std::string, std::int64_t>> records;
  };
  struct Paper {
    std::filesystem::path path;
    std::vector<Line> lines;
  };
  // Reads one paper's citations; the engine code of a failure.
  HVServices::HVResult Scan(Paper& paper);

  CWordLinkServer m_server;
  std::vector<Paper> m_papers;
  std::wstring m_style;
  std::int32_t m_start = 1;
};

// Extension 109.
class CPaperScan : public CEngineObject<Refloom::IPaperScan> {
 public:
  explicit CPaperScan(CRequest& request) : m_request(request) {}
  HVServices::HVResult CreateScannedPaper(Refloom::IScannedPaper** paper) noexcept override;

 private:
  CRequest& m_request;
};

}  // namespace ozcore
