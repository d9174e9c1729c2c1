#pragma once

#include <memory>
#include <string>

#include "pf/pdf/Backend.h"
#include "pf/pdf/Document.h"

namespace pf::pdf {

// The backend over poppler-glib. It lives in a module of its own (platform/pdf/poppler),
// loaded at the first document opened or page written, so that the programs' jobs that
// read no PDF start without poppler, cairo and the libraries under them. Only the
// module's sources see poppler and cairo.
std::unique_ptr<Backend> openPopplerBackend(const std::string& path, const std::string& password,
                                            OpenError& error);

// The module's entries, found by these names (writePng calls the second). The backend
// answered is owned by the caller.
using OpenBackendEntry = Backend* (*)(const std::string& path, const std::string& password,
                                      OpenError& error);
using WritePngEntry = bool (*)(const Image& image, const std::string& path);
inline constexpr const char* kOpenBackendEntry = "pf_pdf_OpenBackend";
inline constexpr const char* kWritePngEntry = "pf_pdf_WritePng";

}  // namespace pf::pdf
