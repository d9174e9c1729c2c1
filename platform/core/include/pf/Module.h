#pragma once

#include <string>

namespace pf {

// A part of the program kept in a shared object of its own and loaded (dlopen) at its first
// use, so that the jobs that never use it start without it and the libraries under it. The
// object is looked for by `fileName` beside the platform's own library (where an installed
// program keeps its modules), at `path` (where the build put it), then by `fileName` where the
// dynamic linker looks. It stays loaded: objects it made may live until the process ends.
// Answers the named entry, or null with the reason in `why`.
void* moduleEntry(const char* path, const char* fileName, const char* entry, std::string* why);

}  // namespace pf
