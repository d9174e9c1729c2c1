#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace pf {

// A write to a socket the peer or a cancel shut (TLS writes on its own, also while it reads)
// raises SIGPIPE, which would end the program: held blocked on this thread while the object
// lives, and one raised meanwhile taken back.
class HeldSigPipe {
 public:
  HeldSigPipe() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
  }
  ~HeldSigPipe() {
    sigset_t pending;
    sigemptyset(&pending);
    if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec none{};
      (void)sigtimedwait(&m_pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  HeldSigPipe(const HeldSigPipe&) = delete;
  HeldSigPipe& operator=(const HeldSigPipe&) = delete;

 private:
  sigset_t m_pipe{};
  sigset_t m_previous{};
  bool m_wasPending = false;
};

}  // namespace pf
