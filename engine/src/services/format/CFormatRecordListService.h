/*
 * Declares a service with no state of its own: it works through a FormatServices object shared
 * with the other formatting services.
 */
#pragma once

#include "Refloom/IFormatRecordListService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class FormatServices;

// Extension 113: a record list formatted as bibliography entries.
class CFormatRecordListService : public CEngineObject<Refloom::IFormatRecordListService> {
 public:
  explicit CFormatRecordListService(FormatServices& shared) : m_shared(shared) {}

  HVServices::HVResult FormatRecordList(HVServices::IRecordList* list, const char* request,
                                        HVServices::IFormatServiceCallback* callback,
                                        HVServices::IProgress* progress) noexcept override;

 private:
  // Not owned. InstallFormatServices gives the object to the request, and it has to live as long
  // as this service.
  FormatServices& m_shared;
};

}  // namespace ozcore
