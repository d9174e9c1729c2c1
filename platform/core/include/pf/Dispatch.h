#pragma once

#include "pf/GlobalQueue.h"
#include "pf/MainQueue.h"

namespace pf::dispatch {

// The current runtime's main queue and global queue.
MainQueue& main();
GlobalQueue& global();

}  // namespace pf::dispatch
