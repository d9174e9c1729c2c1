#include "platform/pdf/src/PopplerBackend.h"

#include <cairo.h>
#include <poppler.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace pf::pdf {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

std::string takeString(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

std::string annotKind(PopplerAnnotType type) {
  switch (type) {
    case POPPLER_ANNOT_TEXT:
      return "Text";
    case POPPLER_ANNOT_LINK:
      return "Link";
    case POPPLER_ANNOT_FREE_TEXT:
      return "FreeText";
    case POPPLER_ANNOT_HIGHLIGHT:
      return "Highlight";
    case POPPLER_ANNOT_UNDERLINE:
      return "Underline";
    case POPPLER_ANNOT_STRIKE_OUT:
      return "StrikeOut";
    case POPPLER_ANNOT_SQUIGGLY:
      return "Squiggly";
    case POPPLER_ANNOT_SQUARE:
      return "Square";
    case POPPLER_ANNOT_CIRCLE:
      return "Circle";
    case POPPLER_ANNOT_LINE:
      return "Line";
    case POPPLER_ANNOT_STAMP:
      return "Stamp";
    case POPPLER_ANNOT_INK:
      return "Ink";
    default:
      return "Unknown";
  }
}

// A regular file's bytes; false for anything else or a failed read.
bool readWholeFile(const std::string& path, std::string& data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) data.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

class PopplerBackend final : public Backend {
 public:
  explicit PopplerBackend(PopplerDocument* document) : document_(document) {}

  int pageCount() const override { return poppler_document_get_n_pages(document_.get()); }

  std::string pageText(int index) const override {
    GPtr<PopplerPage> page = pageAt(index);
    return page ? takeString(poppler_page_get_text(page.get())) : std::string();
  }

  Metadata metadata() const override {
    PopplerDocument* d = document_.get();
    return {
        takeString(poppler_document_get_title(d)),   takeString(poppler_document_get_author(d)),
        takeString(poppler_document_get_subject(d)), takeString(poppler_document_get_keywords(d)),
        takeString(poppler_document_get_creator(d)), takeString(poppler_document_get_producer(d))};
  }

  std::optional<Rect> pageSize(int index) const override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return std::nullopt;
    Rect size;
    poppler_page_get_size(page.get(), &size.width, &size.height);
    return size;
  }

  std::vector<AnnotationData> annotations(int index) const override {
    std::vector<AnnotationData> out;
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return out;
    GList* mapping = poppler_page_get_annot_mapping(page.get());
    for (GList* item = mapping; item; item = item->next) {
      auto* m = static_cast<PopplerAnnotMapping*>(item->data);
      AnnotationData a;
      a.kind = annotKind(poppler_annot_get_annot_type(m->annot));
      a.bounds = {m->area.x1, m->area.y1, m->area.x2 - m->area.x1, m->area.y2 - m->area.y1};
      a.contents = takeString(poppler_annot_get_contents(m->annot));
      out.push_back(std::move(a));
    }
    poppler_page_free_annot_mapping(mapping);
    return out;
  }

  std::optional<Image> render(int index, double scale) const override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page || !(scale > 0) || scale > 16) return std::nullopt;
    double w = 0, h = 0;
    poppler_page_get_size(page.get(), &w, &h);
    Image image;
    image.width = static_cast<int>(w * scale + 0.5);
    image.height = static_cast<int>(h * scale + 0.5);
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page.get(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    image.stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    image.pixels.assign(data, data + static_cast<std::size_t>(image.stride) * image.height);
    cairo_surface_destroy(surface);
    return image;
  }

 private:
  GPtr<PopplerPage> pageAt(int index) const {
    if (index < 0 || index >= pageCount()) return nullptr;
    return GPtr<PopplerPage>(poppler_document_get_page(document_.get(), index));
  }

  GPtr<PopplerDocument> document_;
};

}  // namespace

std::unique_ptr<Backend> openPopplerBackend(const std::string& path, const std::string& password,
                                            OpenError& error) {
  // The bytes are read here rather than through a file URL, so any name opens.
  std::string data;
  if (!readWholeFile(path, data)) {
    error = OpenError::NotFound;
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  GError* failure = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(
      bytes, password.empty() ? nullptr : password.c_str(), &failure);
  g_bytes_unref(bytes);
  if (!document) {
    error = failure && failure->domain == POPPLER_ERROR && failure->code == POPPLER_ERROR_ENCRYPTED
                ? OpenError::NeedsPassword
                : OpenError::Damaged;
    if (failure) g_error_free(failure);
    return nullptr;
  }
  error = OpenError::None;
  return std::make_unique<PopplerBackend>(document);
}

}  // namespace pf::pdf
