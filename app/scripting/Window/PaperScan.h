#pragma once

#include <sys/types.h>

#include <string>

namespace Refloom::Scripting {

// The paper scan window on a paper another program sent (the Services' SCAN): a new scan of
// that one paper. True when the window shows it. When the window closes, the requester (and
// every other program of the user) is told the scan is over.
bool ScanPaperForServices(const std::string& path, pid_t requester);

}  // namespace Refloom::Scripting
