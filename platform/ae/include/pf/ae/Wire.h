#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// Header integers are little-endian; descriptor data is in the machine's order. Nesting over 32
// or anything truncated, unknown or left over is malformed. A payload over 128 MiB is refused
// as too large: the bound keeps a peer from making the process hold any amount it likes,
// while a long document's request or result (a few hundred bytes a citation) still travels.
class Wire {
 public:
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr std::uint16_t kVersion = 1;
  static constexpr std::uint32_t kMaxPayload = 128u * 1024 * 1024;
  static constexpr int kMaxDepth = 32;

  // The payload length announced by a frame's first kHeaderSize bytes; kErrNotADescriptor
  // for a wrong magic or version, kErrMessageTooLarge for a length over kMaxPayload.
  [[nodiscard]] static Status readHeader(std::string_view header, std::uint32_t& length);

  [[nodiscard]] static Status encodeDescriptor(const Descriptor& d, std::string& out);
  // One whole descriptor that fills bytes exactly; depth counts from 1 for the outermost.
  [[nodiscard]] static Status decodeDescriptor(std::string_view bytes, Descriptor& out);

  // The payload length encodeEvent writes for event, computed without writing it; 0 for an
  // event nested too deep to write.
  [[nodiscard]] static std::size_t eventPayloadSize(const Event& event);

  // Writes an event's frame a piece at a time, so that a large event goes out without a copy
  // of it whole. The event must outlive the writer and stay unchanged while it writes.
  class EventWriter {
   public:
    // kErrMessageTooLarge, or kErrNotADescriptor for nesting too deep: nothing is written.
    [[nodiscard]] Status start(const Event& event, bool replyWanted);
    // Appends the frame's next bytes to out, about budget of them (the header whole).
    void next(std::string& out, std::size_t budget);
    bool done() const { return written_ == frameSize_; }
    std::size_t frameSize() const { return frameSize_; }
    std::size_t payloadSize() const { return payloadSize_; }

   private:
    struct Level {
      const Descriptor* d;
      std::size_t next;  // the next item, or the next data byte of a bytes descriptor
      bool begun;        // its type, form and size or count are written
    };
    std::array<Descriptor, 5> attributes_;
    std::array<std::pair<FourCC, const Descriptor*>, 7> items_{};
    std::size_t nextItem_ = 0;
    std::vector<Level> levels_;
    std::size_t payloadSize_ = 0;
    std::size_t frameSize_ = 0;
    std::size_t written_ = 0;
  };

  // A whole frame (header and payload) for event; kErrMessageTooLarge when its payload would
  // be over kMaxPayload.
  [[nodiscard]] static Status encodeEvent(const Event& event, bool replyWanted, std::string& frame);
  // An event from a payload (the frame without its header).
  [[nodiscard]] static Status decodeEvent(std::string_view payload, Event& event,
                                          bool& replyWanted);

  // Reads an event's payload as it arrives, into its descriptors: a large event is not held
  // as its bytes beside them. The checks are decodeEvent's.
  class EventReader {
   public:
    // For a payload of length bytes (as readHeader gave it).
    void start(std::uint32_t length);
    // Takes what it can of bytes (all of them up to the payload's end); used says how many.
    // kErrNotADescriptor as soon as the payload cannot be an event's.
    [[nodiscard]] Status feed(std::string_view bytes, std::size_t& used);
    bool done() const { return left_ == 0; }
    // How many bytes of the payload it has taken.
    std::size_t taken() const { return length_ - left_; }
    // The event, once done.
    [[nodiscard]] Status finish(Event& event, bool& replyWanted);

   private:
    struct Open {
      Descriptor d;        // a list or record, its items so far
      std::uint32_t left;  // items still to come, or data bytes of a bytes descriptor
      FourCC key;          // the key of a record's item being read
      bool keyed;          // that key is read
      bool bytes;          // a bytes descriptor of type, its data so far
      FourCC type;
      std::string data;
    };
    std::size_t length_ = 0;
    std::size_t left_ = 0;
    std::string head_;  // a part-read key or descriptor heading
    std::vector<Open> open_;
    std::optional<Descriptor> top_;
  };
};

}  // namespace pf::ae
