/*
 * Fetches the user agent from whichever runtime is current.
 */
#include "pf/UserAgent.h"

#include "pf/Runtime.h"

namespace pf {

UserAgent& UserAgent::current() {
  return Runtime::current().userAgent();
}

}  // namespace pf
