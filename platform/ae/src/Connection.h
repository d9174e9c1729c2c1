#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/ae/Wire.h"

namespace pf::ae::detail {

// One socket connection of the manager: an incoming one (a peer sends events, we answer) or
// an outgoing one (we sent one event and may wait for its reply).
struct Connection {
  std::uint64_t id = 0;
  int fd = -1;
  bool incoming = true;
  std::vector<std::string> modes;
  int sourceId = 0;  // the run-loop source, 0 when not watched
  short events = 0;
  pid_t peerPid = 0;

  std::string in;
  // The frame being read, taken from in as it comes: a large one is not held as its bytes.
  bool reading = false;
  Wire::EventReader reader;
  std::string out;
  std::size_t outPos = 0;
  bool readClosed = false;         // the peer will send nothing more
  bool closeAfterFlush = false;    // refused or done: close once out is written
  int serving = 0;                 // handlers running for its events; reading waits meanwhile
  std::uint64_t lastActivity = 0;  // the manager's count of reads and accepts at its last one

  // Outgoing only.
  SendMode mode = SendMode::NoReply;
  std::int16_t returnID = 0;
  std::int32_t transactionID = 0;
  bool done = false;
  Status status = kNoErr;
  Event reply;
  pf::Ref<pf::Timer> timer;
  std::optional<pf::Runtime::WorkToken> work;
  // What is left of a waiting send's event, encoded into out as the socket takes it.
  std::unique_ptr<Wire::EventWriter> writer;
  static constexpr std::size_t kWriteChunk = 256 * 1024;

  bool hasOutput() const { return outPos < out.size() || (writer && !writer->done()); }
  // The next piece of the event once out is all sent.
  void refill() {
    out.clear();
    outPos = 0;
    if (writer) writer->next(out, kWriteChunk);
  }
  // What it holds in memory: the unfinished messages read and the bytes not yet sent.
  std::size_t buffered() const {
    return in.size() + (reading ? reader.taken() : 0) + (out.size() - outPos);
  }
};

}  // namespace pf::ae::detail
