/*
 * Writes a record list into a caller's stream by choosing the data source and print format that
 * fit and handing both to PrintToFile.
 */
#include "app/library/Window/Document/RecordListOutput.h"

#include <filesystem>

#include "app/library/Window/Document/COZVProgressiveXMLDS.h"
#include "app/library/Window/Document/CPrintRecordListDataSource.h"
#include "app/library/Window/Document/PrintServices.h"
#include "formats/stylefile/builtin/BuiltInStyles.h"
#include "pf/Bundle.h"

namespace RecordListOutput {

bool SaveRecordList(HVServices::IRecordList* list, int format, const std::string& progressMessage,
                    std::ostream& out) {
  // Format 10 is outside what PrintToFile takes, so the XML source supplies the markup and is
  // printed as plain UTF-8 text.
  if (format == PrintStream::kRecordXml) {
    COZVProgressiveXMLDS source(list);
    // Failure() is asked after the run because the source is read while printing. The cast to
    // short matters: the catch in ReferenceExport::SaveRecordList matches that exact type.
    const bool done = PrintToFile(source, PrintStream::kUtf8Text, out);
    // A record that could not be read leaves a document cut short: the caller hears of it.
    if (const auto failure = source.Failure()) throw static_cast<short>(*failure);
    return done;
  }
  CPrintRecordListDataSource source(list, progressMessage);
  return PrintToFile(source, format, out);
}

bool FormatSummary(HVServices::IRecordList* list, std::ostream& out) {
  std::wstring layout = std::wstring(Ovalith::BuiltInStyles::kSummaryLayoutName) + L".ozs";
  // Without a main bundle the layout stays a bare file name.
  if (const pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle())
    layout = (bundle->resourcePath() / std::filesystem::path(layout)).wstring();
  CPrintRecordListDataSource source(list, std::string(), layout,
                                    CPrintRecordListDataSource::Order::kAsCurrentStyle);
  return PrintToFile(source, PrintStream::kRtf, out);
}

}  // namespace RecordListOutput
