#include "app/library/Window/Document/RecordListOutput.h"

#include "app/library/Window/Document/COZVProgressiveXMLDS.h"
#include "app/library/Window/Document/CPrintRecordListDataSource.h"
#include "app/library/Window/Document/PrintServices.h"

namespace RecordListOutput {

bool SaveRecordList(HVServices::IRecordList* list, int format, const std::string& progressMessage,
                    std::ostream& out) {
  if (format == PrintStream::kRecordXml) {
    COZVProgressiveXMLDS source(list);
    const bool done = PrintToFile(source, PrintStream::kUtf8Text, out);
    // A record that could not be read leaves a document cut short: the caller hears of it.
    if (const auto failure = source.Failure()) throw static_cast<short>(*failure);
    return done;
  }
  CPrintRecordListDataSource source(list, progressMessage);
  return PrintToFile(source, format, out);
}

}  // namespace RecordListOutput
