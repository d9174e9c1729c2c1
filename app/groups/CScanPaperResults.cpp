#include "app/groups/CScanPaperResults.h"

#include <cwchar>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IUIDatabase.h"
#include "app/core/Common/CXmlWriter.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/XML-Lite/CXMLTree.h"

namespace {

// A count written as digits; anything else reads as 0.
std::int32_t scanCount(const Ovalith::CAttributes& attributes, const wchar_t* name) {
  std::wstring text;
  if (!attributes.get(name, text)) return 0;
  return static_cast<std::int32_t>(std::wcstol(text.c_str(), nullptr, 10));
}

bool scanRowChosen(const ScanPaperResult& row, bool matched, bool unmatched, bool ambiguous) {
  return (matched && row.matched != 0) || (unmatched && row.unmatched != 0) ||
         (ambiguous && row.ambiguous != 0);
}

}  // namespace

void CScanPaperResults::parse_result(const std::string& xml) {
  ambiguousTotal = matchedTotal = unmatchedTotal = 0;
  try {
    Ovalith::CXMLTree tree(xml.data(), xml.size(), 15);
    Ovalith::CElementCollection lines;
    if (!tree.set_query(L"ScanPaper.ScanLine") || !tree.get_collection(lines, true)) return;
    const Ovalith::_xml_node* previous = nullptr;
    for (const Ovalith::CElement& line : lines) {
      // Text inside an element splits it into pieces of one element.
      if (line.iter().start == previous) continue;
      previous = line.iter().start;
      ScanPaperResult row;
      (void)line.attributes().get(L"Cite", row.citation);
      row.count = scanCount(line.attributes(), L"Count");
      row.matched = scanCount(line.attributes(), L"Matches");
      row.unmatched = scanCount(line.attributes(), L"UnMatched");
      row.ambiguous = scanCount(line.attributes(), L"Ambig");
      Ovalith::CXMLTree::iterator child;
      child = line.iter();
      if (child.reset(Ovalith::iter_children) && child.filter(L"RecordID")) {
        for (child._get_next(1); !(child == Ovalith::CXMLTree::kEnd); child._get_next(1)) {
          std::wstring database, number;
          if (!child->attributes().get(L"database", database) ||
              !child->attributes().get(L"recNum", number))
            continue;
          Common::CXmlWriter writer(true);
          writer.OpenElement(L"RecordID");
          writer.AddAttribute(L"database", database.c_str());
          writer.AddAttribute(L"recNum", number.c_str());
          writer.CloseElement();
          std::string reference;
          writer.GetOutput(reference);
          row.databases.push_back(database);
          row.recordNumbers.push_back(number);
          row.recordReferences.push_back(reference);
        }
      }
      matchedTotal += row.matched;
      unmatchedTotal += row.unmatched;
      ambiguousTotal += row.ambiguous;
      rows.push_back(std::move(row));
    }
  } catch (...) {
    // An answer that does not read leaves the rows read so far.
    Common::LogCaught();
  }
}

std::uint32_t CScanPaperResults::get_num_rows(bool matched, bool unmatched, bool ambiguous) const {
  std::uint32_t n = 0;
  for (const ScanPaperResult& row : rows)
    if (scanRowChosen(row, matched, unmatched, ambiguous)) ++n;
  return n;
}

ScanPaperResult CScanPaperResults::get_result(std::uint32_t index, bool matched, bool unmatched,
                                              bool ambiguous) const {
  for (const ScanPaperResult& row : rows)
    if (scanRowChosen(row, matched, unmatched, ambiguous) && index-- == 0) return row;
  return ScanPaperResult();
}

namespace ScanPaper {

std::string scanPaperAutogroupName() {
  return Common::LocalString("Scan Paper");
}

void CreateAutoGroups(const std::string& name, const std::string& fileType,
                      const RecordsByLibrary& records) {
  for (const auto& [database, list] : records) {
    Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
    if (!database || database->GetUIDatabase(ui.Out()) != 0 || !ui) return;
    const HVServices::HVResult rc =
        fileType.empty()
            ? ui->CreateAutoGroup(name.c_str(), list.get(), 1105, 1106)
            : ui->CreateAutoGroupWithIconRule(name.c_str(), list.get(), fileType.c_str());
    if (rc != 0) return;
  }
}

void DeleteAutoGroups(const std::string& name) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  Ovalith::CBasePtr<HVServices::IDatabaseList> open;
  if (!service || service->GetDatabaseList(open.Out()) != 0 || !open) return;
  for (std::int32_t i = 0; i < open->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
    if (open->GetDatabaseAt(i, database.Out()) != 0 || !database ||
        database->GetUIDatabase(ui.Out()) != 0 || !ui || ui->DeleteAutoGroup(name.c_str()) != 0)
      return;
  }
}

}  // namespace ScanPaper
