#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// Lets the owner of a task's bag, and of the containers the bag names, free them while the
// task's calls are under way. A call's thread reads them only while it builds its request
// (CSyncSoapWorker::Do), inside a Reading; Close, on the owner's thread, waits for a reading
// under way and lets none begin after it. A reading does no network I/O and waits for
// nothing, so the wait is short whatever the service does.
class SyncBagGuard {
 public:
  // One request built from the bag: open from its making until End (or its end).
  class Reading {
   public:
    // With no guard the bag outlives the call (its caller waits for it) and is always open.
    explicit Reading(SyncBagGuard* guard);
    ~Reading() { End(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // False when the owner has gone: the bag must not be read.
    explicit operator bool() const { return m_open; }
    void End();

   private:
    SyncBagGuard* m_guard;
    bool m_open = false;
  };

  // Waits for a reading under way to end; later ones are refused.
  void Close();
  bool Closed() const;

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_ended;
  int m_reading = 0;
  bool m_closed = false;
};

using SyncBagGuardPtr = std::shared_ptr<SyncBagGuard>;
