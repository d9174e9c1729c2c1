#include "pf/pdf/Document.h"

#include <algorithm>

#include "platform/pdf/src/PopplerBackend.h"

namespace pf::pdf {

std::unique_ptr<Document> Document::open(const std::string& path, OpenError* error,
                                         const std::string& password) {
  OpenError why = OpenError::None;
  std::unique_ptr<Backend> backend = openPopplerBackend(path, password, why);
  if (error) *error = why;
  if (!backend) return nullptr;
  return std::make_unique<Document>(std::move(backend));
}

Document::Document(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Document::~Document() = default;

int Document::pageCount() const {
  return backend_->pageCount();
}

Metadata Document::metadata() const {
  return backend_->metadata();
}

std::string Document::text(int first, int last) const {
  first = std::max(first, 0);
  last = std::min(last, pageCount() - 1);
  std::string out;
  for (int page = first; page <= last; ++page) {
    out += backend_->pageText(page);
    if (out.empty() || out.back() != '\n') out += '\n';
  }
  return out;
}

std::optional<Rect> Document::pageSize(int page) const {
  return backend_->pageSize(page);
}

std::vector<AnnotationData> Document::annotations(int page) const {
  return backend_->annotations(page);
}

std::optional<Image> Document::render(int page, double scale) const {
  return backend_->render(page, scale);
}

const char* describe(OpenError error) {
  switch (error) {
    case OpenError::None:
      return "no error";
    case OpenError::NotFound:
      return "the file cannot be read";
    case OpenError::Damaged:
      return "the file is not a PDF file or is damaged";
    case OpenError::NeedsPassword:
      return "the file is protected by a password";
  }
  return "unknown error";
}

}  // namespace pf::pdf
