#pragma once

#include <memory>
#include <string>

#include "pf/pdf/Backend.h"
#include "pf/pdf/Document.h"

namespace pf::pdf {

// The backend over poppler-glib; only this module's sources see poppler.
std::unique_ptr<Backend> openPopplerBackend(const std::string& path, const std::string& password,
                                            OpenError& error);

}  // namespace pf::pdf
