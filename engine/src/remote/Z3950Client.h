#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/remote/ZoomSession.h"
#include "engine/src/storage/Status.h"

namespace OZ::Remote {

// A client of one catalogue target (Z39.50: Init, Search, Present, Close) over the YAZ
// toolkit, blocking, each exchange bounded by the target's time-out and stopped at once by
// the cancel flag.
class Z3950Client {
 public:
  Z3950Client() = default;
  Z3950Client(const Z3950Client&) = delete;
  Z3950Client& operator=(const Z3950Client&) = delete;
  ~Z3950Client();

  // Raised from any thread, it ends the exchange under way and the session with it.
  void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

  // Opens the connection and initialises the session.
  Store::Status connect(const ZTarget& target);
  // Searches the target's database; `hits` gets the result count.
  Store::Status search(const std::vector<ZTerm>& query, std::int64_t& hits);
  // Records from the result set, `start` counted from 1.
  Store::Status present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out);
  void close();
  bool connected() const { return m_session && m_session->connected(); }

  // The query in prefix notation (PQF) as the target receives it.
  static std::string prefixQuery(const std::vector<ZTerm>& query);

 private:
  Store::Status result(const ZOutcome& outcome);

  std::unique_ptr<ZoomSession> m_session;
  const std::atomic<bool>* m_cancel = nullptr;
};

}  // namespace OZ::Remote
