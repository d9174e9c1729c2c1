#include <string>

#include "pf/Module.h"
#include "pf/pdf/PngFile.h"
#include "platform/pdf/src/PopplerBackend.h"

namespace pf::pdf {

namespace {

// The module's entry of that name, loaded once for the process; null when it cannot be.
template <typename Entry>
Entry popplerEntry(const char* name) {
  std::string why;
  return reinterpret_cast<Entry>(moduleEntry(PF_PDF_MODULE, PF_PDF_MODULE_NAME, name, &why));
}

}  // namespace

std::unique_ptr<Backend> openPopplerBackend(const std::string& path, const std::string& password,
                                            OpenError& error) {
  static const OpenBackendEntry open = popplerEntry<OpenBackendEntry>(kOpenBackendEntry);
  if (!open) {
    // Without the reader no file can be read as a PDF.
    error = OpenError::Damaged;
    return nullptr;
  }
  return std::unique_ptr<Backend>(open(path, password, error));
}

bool writePng(const Image& image, const std::string& path) {
  static const WritePngEntry write = popplerEntry<WritePngEntry>(kWritePngEntry);
  return write && write(image, path);
}

}  // namespace pf::pdf
