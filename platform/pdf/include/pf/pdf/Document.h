#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/pdf/Backend.h"

namespace pf::pdf {

// Why a file did not open.
enum class OpenError {
  None,
  NotFound,       // no readable file at the path
  Damaged,        // not a PDF, or too broken to read
  NeedsPassword,  // encrypted, and the password given does not open it
};

// One open PDF file. A file that cannot be read gives an error, never a crash;
// an encrypted one opens when its user password is empty or given.
class Document {
 public:
  // Opens the file at a path (bytes of the file system's own form).
  [[nodiscard]] static std::unique_ptr<Document> open(const std::string& path,
                                                      OpenError* error = nullptr,
                                                      const std::string& password = {});
  // Opens a document over any backend (the viewer's tests use their own).
  explicit Document(std::unique_ptr<Backend> backend);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  int pageCount() const;
  Metadata metadata() const;
  // The text of the pages from first to last (both counted, from 0, clipped to
  // the document), each page's text ending in a line feed.
  std::string text(int first, int last) const;
  std::string text() const { return text(0, pageCount() - 1); }

  // For the viewer: page sizes, the annotations a page holds, a page drawn.
  std::optional<Rect> pageSize(int page) const;
  std::vector<AnnotationData> annotations(int page) const;
  std::optional<Image> render(int page, double scale) const;

  const Backend& backend() const { return *backend_; }

 private:
  std::unique_ptr<Backend> backend_;
};

// The message for an open error, for logs and alerts.
const char* describe(OpenError error);

}  // namespace pf::pdf
