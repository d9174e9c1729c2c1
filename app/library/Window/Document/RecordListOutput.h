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

}  // namespace RecordListOutput
