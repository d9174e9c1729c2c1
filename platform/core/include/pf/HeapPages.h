#pragma once

#include <cstddef>

namespace pf {

// For a batch job that builds a large structure once and exits: the heap is grown by
// `reserve` bytes up front and asked for 2 MB pages where the kernel gives them on
// request, so that filling it takes a page fault per 2 MB instead of per 4 KB (each a
// trip through the hypervisor on a virtual machine). Untouched reserve costs no memory.
// Answers whether the kernel took the request; the job runs either way.
bool preferLargeHeapPages(std::size_t reserve);

// For a batch job that streams: it fills and frees blocks of the same sizes part after
// part, on a few threads. Freed memory is kept for the next part instead of going back
// to the system and being faulted in again, blocks up to 32 MB come from the heap, and
// the threads share `arenas` heaps, so that a short-lived worker thread does not grow a
// heap of its own. A long job gives its free room back every so often (trimFreedHeap);
// the job ends when it is done, and its memory goes back with it.
void keepFreedHeap(int arenas);

// During or after a long piece of work whose short-lived threads each leave free room in
// the heap they used: what the heaps hold free goes back to the system now, kept freed
// heap or not. The room kept would otherwise grow with the length of the work, not with
// what one part of it needs, as blocks of one part land in the holes another left.
void trimFreedHeap();

}  // namespace pf
