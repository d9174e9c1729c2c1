#pragma once

#include "app/core/Threads/CThreadedTaskException.h"
#include "app/core/Threads/ThreadArgs.h"

// One synchronous call: the caller's arguments, the arguments of a response sent back
// during the call, and the exception slot (code 0 and empty texts at the start).
struct ThreadMessageData {
  ThreadArgs args;
  ThreadArgs response;
  CThreadedTaskException exception;
};
