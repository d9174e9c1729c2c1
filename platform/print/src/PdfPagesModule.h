#pragma once

#include <filesystem>

#include "pf/print/PrintOperation.h"

namespace pf::print {

// The pages are drawn by cairo in a module of their own (platform/print/cairo), loaded at
// the first job printed, so that the program starts without cairo and the libraries under
// it. Its one entry, found by this name, is writePdf.
using WritePdfEntry = bool (*)(const PrintJob& job, const PrintInfo& info,
                               const std::filesystem::path& file);
inline constexpr const char* kWritePdfEntry = "pf_print_WritePdf";

}  // namespace pf::print
