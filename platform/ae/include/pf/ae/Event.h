#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"

namespace pf::ae {

// An event: class, id, target address, return id, transaction id and parameters (keyword →
// descriptor; '----' is the direct object). A reply is an event of class 'aevt', id 'ansr'
// with the return id of the event it answers.
class Event {
 public:
  // The null event (class and id 0): what a handler gets as reply when none is wanted.
  Event();
  // kAutoGenerateReturnID gives the event a new return id of this process.
  Event(FourCC eventClass, FourCC eventID, Descriptor target,
        std::int16_t returnID = kAutoGenerateReturnID,
        std::int32_t transactionID = kAnyTransactionID);

  // The reply to event: 'aevt'/'ansr', the same return id and transaction, no target.
  static Event replyTo(const Event& event);

  bool isNull() const { return eventClass_ == 0 && eventID_ == 0; }
  FourCC eventClass() const { return eventClass_; }
  FourCC eventID() const { return eventID_; }
  const Descriptor& target() const { return target_; }
  void setTarget(Descriptor target) { target_ = std::move(target); }
  std::int16_t returnID() const { return returnID_; }
  std::int32_t transactionID() const { return transactionID_; }
  bool isReply() const { return eventClass_ == kClassCore && eventID_ == kEventAnswer; }

  // The process that sent the event, as the receiving socket saw it; 0 for a local event.
  pid_t senderPid() const { return senderPid_; }
  void setSenderPid(pid_t pid) { senderPid_ = pid; }

  // Parameters.
  void putParam(FourCC key, Descriptor value);
  const Descriptor* param(FourCC key) const { return params_.find(key); }
  // The parameter as another type; nullopt when it is missing or does not coerce.
  std::optional<Descriptor> param(FourCC key, FourCC desiredType) const;
  bool hasParam(FourCC key) const { return params_.has(key); }
  bool removeParam(FourCC key) { return params_.remove(key); }
  // All parameters, a record in the order they were put.
  const Descriptor& params() const { return params_; }
  void setParams(Descriptor params);

  // Attributes: 'evcl', 'evid' ('type'), 'rtid' ('shor'), 'tran' ('long'), 'addr' (the
  // target), 'from' (the sender as 'kpid', events from another process only).
  std::optional<Descriptor> attribute(FourCC key) const;

  // The reply's error number ('errn'), 0 when it has none.
  Status errorNumber() const;

 private:
  FourCC eventClass_ = 0;
  FourCC eventID_ = 0;
  Descriptor target_;
  std::int16_t returnID_ = 0;
  std::int32_t transactionID_ = 0;
  pid_t senderPid_ = 0;
  Descriptor params_ = Descriptor::record(kTypeEvent);
};

}  // namespace pf::ae
