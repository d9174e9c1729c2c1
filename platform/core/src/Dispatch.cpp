/*
 * Gives short access to the current runtime's main and global queues.
 */
#include "pf/Dispatch.h"

#include "pf/Runtime.h"

namespace pf::dispatch {

MainQueue& main() {
  return Runtime::current().mainQueue();
}

GlobalQueue& global() {
  return Runtime::current().globalQueue();
}

}  // namespace pf::dispatch
