/*
 * Builds events and replies and gives access to their parameters and attributes. A new event draws
 * a return id from a counter shared by the whole process, and replyTo copies that id and the
 * transaction id, so that the sender can match the answer. Parameters live in one record
 * descriptor, while attributes are made from the event's own fields on request.
 */
#include "pf/ae/Event.h"

#include <atomic>

namespace pf::ae {

namespace {

// Return ids of this process: never 0 or kAutoGenerateReturnID, wrapping after 65534.
std::atomic<std::uint16_t> gNextReturnID{1};

// The atomic add alone keeps concurrent callers from getting the same step, so relaxed order is
// enough. Counts above 32767 come out negative: 32768 becomes -32768.
std::int16_t newReturnID() {
  for (;;) {
    auto id = static_cast<std::int16_t>(gNextReturnID.fetch_add(1, std::memory_order_relaxed));
    if (id != 0 && id != kAutoGenerateReturnID) return id;
  }
}

}  // namespace

Event::Event() = default;

Event::Event(FourCC eventClass, FourCC eventID, Descriptor target, std::int16_t returnID,
             std::int32_t transactionID)
    : eventClass_(eventClass),
      eventID_(eventID),
      target_(std::move(target)),
      returnID_(returnID == kAutoGenerateReturnID ? newReturnID() : returnID),
      transactionID_(transactionID) {}

Event Event::replyTo(const Event& event) {
  // Passing kAutoGenerateReturnID on would make the constructor draw a fresh id that matches
  // nothing, so it becomes 0.
  return Event(kClassCore, kEventAnswer, Descriptor(),
               event.returnID_ == kAutoGenerateReturnID ? std::int16_t{0} : event.returnID_,
               event.transactionID_);
}

void Event::putParam(FourCC key, Descriptor value) {
  params_.put(key, std::move(value));
}

// nullopt means either that the parameter is absent or that it does not convert to desiredType.
std::optional<Descriptor> Event::param(FourCC key, FourCC desiredType) const {
  const Descriptor* d = params_.find(key);
  if (!d) return std::nullopt;
  return d->coerce(desiredType);
}

void Event::setParams(Descriptor params) {
  // Anything but a record is ignored and the old parameters stay.
  if (!params.isRecord()) return;
  params.setRecordType(kTypeEvent);
  params_ = std::move(params);
}

std::optional<Descriptor> Event::attribute(FourCC key) const {
  switch (key) {
    case kAttrEventClass:
      return Descriptor::fromType(eventClass_);
    case kAttrEventID:
      return Descriptor::fromType(eventID_);
    case kAttrReturnID:
      return Descriptor::fromShort(returnID_);
    case kAttrTransactionID:
      return Descriptor::fromLong(transactionID_);
    case kAttrAddress:
      return target_;
    case kAttrSender:
      if (senderPid_ <= 0) return std::nullopt;
      return Descriptor::fromProcessID(senderPid_);
    default:
      return std::nullopt;
  }
}

Status Event::errorNumber() const {
  const Descriptor* d = params_.find(kKeyErrorNumber);
  if (!d) return kNoErr;
  // An error number that is present but unreadable must not pass for success, so it counts as
  // kErrCorruptData.
  return d->toLong().value_or(kErrCorruptData);
}

}  // namespace pf::ae
