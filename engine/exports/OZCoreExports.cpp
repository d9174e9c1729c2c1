// The bundle's only exports, under plain names.
#include "HVServices/IRequest.h"
#include "engine/src/services/core/CRequest.h"

extern "C" {

__attribute__((visibility("default"))) HVServices::IRequest* GetRequest() {
  try {
    return &ozcore::CRequest::Shared();
  } catch (...) {
    return nullptr;  // the application treats a missing request as a failed load
  }
}

__attribute__((visibility("default"))) void Init() {
  try {
    ozcore::CRequest::Shared().Init();
  } catch (...) {
  }
}

}  // extern "C"
