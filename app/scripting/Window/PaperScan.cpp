#include "app/scripting/Window/PaperScan.h"

namespace Refloom::Scripting {

bool ScanPaperForServices(const std::string&, pid_t) {
  return false;
}

}  // namespace Refloom::Scripting
