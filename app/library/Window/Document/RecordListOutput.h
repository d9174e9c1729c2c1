#pragma once

#include <ostream>
#include <string>

namespace HVServices {
class IRecordList;
}

// A list of references written in one output format into a caller's stream.
namespace RecordListOutput {

// Format 10 writes the records' XML as UTF-8; any other (3 to 9) the list formatted in the
// current output style. A progress message shows the engine's progress under it. False when
// nothing or only part was written (a file error is shown to the user); an engine failure is
// queued for the user and raised as its code (a short), what was written staying written.
bool SaveRecordList(HVServices::IRecordList* list, int format, const std::string& progressMessage,
                    std::ostream& out);

// The list as RTF in the summary layout ("Summary Display.ozs" in the resource folder), after
// sorting it in place as the current output style sorts its bibliography (a list of fewer than two
// is not sorted). False when nothing or only part was written; an engine failure is raised as with
// SaveRecordList.
bool FormatSummary(HVServices::IRecordList* list, std::ostream& out);

}  // namespace RecordListOutput
