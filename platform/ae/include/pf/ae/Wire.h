#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"

namespace pf::ae {

// The bytes that carry one event between processes:
//
//   frame      = "PFAE" version:u16 flags:u16 length:u32 payload[length]
//   payload    = one record descriptor of type 'aevt' (the event, below)
//   descriptor = type:u32 form:u8 then
//                  form 0, bytes:  size:u32 data[size]
//                  form 1, list:   count:u32 descriptor*count
//                  form 2, record: count:u32 (keyword:u32 descriptor)*count
//   event      = 'evcl' type, 'evid' type, 'rtid' shor, 'tran' long, 'addr' the target,
//                'repq' bool (a reply is wanted), 'prms' record of the parameters
//
// Header integers are little-endian; descriptor data is in the machine's order. A payload
// over 16 MiB, nesting over 32 or anything truncated, unknown or left over is malformed.
class Wire {
 public:
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr std::uint16_t kVersion = 1;
  static constexpr std::uint32_t kMaxPayload = 16u * 1024 * 1024;
  static constexpr int kMaxDepth = 32;

  // The payload length announced by a frame's first kHeaderSize bytes; kErrNotADescriptor
  // for a wrong magic, version or a length over kMaxPayload.
  [[nodiscard]] static Status readHeader(std::string_view header, std::uint32_t& length);

  [[nodiscard]] static Status encodeDescriptor(const Descriptor& d, std::string& out);
  // One whole descriptor that fills bytes exactly; depth counts from 1 for the outermost.
  [[nodiscard]] static Status decodeDescriptor(std::string_view bytes, Descriptor& out);

  // A whole frame (header and payload) for event.
  [[nodiscard]] static Status encodeEvent(const Event& event, bool replyWanted, std::string& frame);
  // An event from a payload (the frame without its header).
  [[nodiscard]] static Status decodeEvent(std::string_view payload, Event& event,
                                          bool& replyWanted);
};

}  // namespace pf::ae
