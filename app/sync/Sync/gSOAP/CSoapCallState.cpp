#include "app/sync/Sync/gSOAP/CSoapCallState.h"

#include <stdsoap2.h>

CSoapCallState* CSoapCallState::Of(struct soap* soap) {
  return soap ? static_cast<CSoapCallState*>(soap->user) : nullptr;
}
