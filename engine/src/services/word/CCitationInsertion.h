#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

#include "Refloom/ICitationInsertion.h"
#include "engine/src/services/core/CEngineObject.h"
#include "pf/ae/Event.h"

namespace ozcore {

class CRequest;

// Extension 137: the citations of records, sent to the word processor's add-in
// as its insert-citations event.
class CCitationInsertion : public CEngineObject<Refloom::ICitationInsertion> {
 public:
  // Where the event goes: the word processor's process, and the send itself.
  using Locator = std::function<std::optional<pid_t>()>;
  using Sender = std::function<bool(const pf::ae::Event& event)>;

  explicit CCitationInsertion(CRequest& request);

  HVServices::HVResult InsertCitations(HVServices::IDatabase* database,
                                       HVServices::IRecordList* records,
                                       std::int32_t* sent) noexcept override;

  void SetLocator(Locator locator) { m_locator = std::move(locator); }
  void SetSender(Sender sender) { m_sender = std::move(sender); }

 private:
  CRequest& m_request;
  Locator m_locator;
  Sender m_sender;
};

}  // namespace ozcore
