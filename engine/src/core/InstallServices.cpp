#include "core/CRequest.h"

namespace ozcore {

// Every engine part enters its services and extensions here, one line each.
void InstallServices(CRequest& request) {
  (void)request;
}

}  // namespace ozcore
