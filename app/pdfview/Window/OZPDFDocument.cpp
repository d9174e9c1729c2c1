/*
 * Opens a file as the viewer's document class, turning away empty paths and folders before any
 * backend is opened.
 */
#include "app/pdfview/Window/OZPDFDocument.h"

#include <filesystem>

namespace Refloom {

pf::Ref<OZPDFDocument> OZPDFDocument::initWithURL(const std::string& path,
                                                  pf::pdf::OpenError* error) {
  pf::pdf::OpenError why = pf::pdf::OpenError::None;
  // With an error code is_directory doesn't throw; a path it can't examine goes on to openBackend.
  std::error_code ec;
  // A folder is never a PDF, whatever its name says.
  if (path.empty() || std::filesystem::is_directory(path, ec)) {
    if (error) *error = pf::pdf::OpenError::NotFound;
    return {};
  }
  std::unique_ptr<pf::pdf::Backend> backend = pf::pdf::Document::openBackend(path, &why);
  if (error) *error = why;
  if (!backend) return {};
  return pf::make<OZPDFDocument>(std::move(backend), path);
}

}  // namespace Refloom
