#pragma once

#include <cstddef>

namespace pf {

// For a batch job that builds a large structure once and exits: the heap is grown by
// `reserve` bytes up front and asked for 2 MB pages where the kernel gives them on
// request, so that filling it takes a page fault per 2 MB instead of per 4 KB (each a
// trip through the hypervisor on a virtual machine). Untouched reserve costs no memory.
// Answers whether the kernel took the request; the job runs either way.
bool preferLargeHeapPages(std::size_t reserve);

}  // namespace pf
