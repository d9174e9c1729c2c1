/*
 * Opens a PDF with poppler's GLib interface and answers the Backend calls by drawing through cairo
 * and copying poppler's results into the module's own types. A file is read whole into memory
 * first, then parsed from there, and the backend keeps both the parsed document and the bytes. The
 * per-page methods fetch a fresh page object by index, and an index out of range gives an empty
 * result or false. What poppler or cairo allocates is released before a method returns. Removing
 * annotations changes the shared in-memory document, so it has to come before the drawings that
 * should lack them.
 */
#include "platform/pdf/src/PopplerBackend.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "pf/pdf/Outline.h"

namespace pf::pdf {

namespace {

// Drops one reference, so a GPtr may only be given a reference the caller owns; a borrowed object
// would be released once too often.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a string the library allocated: it is copied, then freed here, so the argument must
// not be used afterwards. Null gives an empty string, and g_free accepts null.
std::string takeString(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// stopDrawingAnnotations compares these names with its caller's list, so a changed spelling
// silently stops matching. Types without a case share "Unknown".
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
    case POPPLER_ANNOT_POPUP:
      return "Popup";
    case POPPLER_ANNOT_WIDGET:
      return "Widget";
    default:
      return "Unknown";
  }
}

// A regular file's bytes; false for anything else or a failed read.
bool readWholeFile(const std::string& path, std::string& data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The check is made on the open descriptor, not on the path, so the file tested is the file read
  // even if the path is replaced meanwhile.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // The size is only a hint for the allocation; the loop reads until read returns 0, so a file
  // that grows or shrinks meanwhile does not break it.
  if (ok) data.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    // The bytes read so far stay in data after a failure, so a caller must go by the result and
    // not by whether data is empty.
    if (n < 0) {
      ok = false;
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

// Cairo hands over the PDF in pieces, in order; the closure is the string that collects them and
// must outlive the surface.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The drawing's coordinates (display space, y down from the crop box's top left, the page
// turned) of a point of page space.
cairo_matrix_t displayMatrix(const Rect& crop, int rotation) {
  // The arguments of cairo_matrix_init are xx, yx, xy, yy, x0, y0, with x' = xx*x + xy*y + x0 and
  // y' = yx*x + yy*y + y0. For a crop box at (10, 20), 100 wide and 200 high, a turn of 90 sends
  // the lower left corner (10, 20) to (0, 0), the top left of the turned page.
  cairo_matrix_t m;
  switch (rotation) {
    case 90:  // dx = y - cy, dy = x - cx
      cairo_matrix_init(&m, 0, 1, 1, 0, -crop.minY(), -crop.minX());
      break;
    case 180:  // dx = maxX - x, dy = y - cy
      cairo_matrix_init(&m, -1, 0, 0, 1, crop.maxX(), -crop.minY());
      break;
    case 270:  // dx = maxY - y, dy = maxX - x
      cairo_matrix_init(&m, 0, -1, -1, 0, crop.maxY(), crop.maxX());
      break;
    // Any value other than 90, 180 or 270 lands here as unturned, so rotations must be normalised
    // first. With the same box, the top left corner (10, 220) becomes (0, 0).
    default:  // dx = x - cx, dy = maxY - y
      cairo_matrix_init(&m, 1, 0, 0, -1, -crop.minX(), crop.maxY());
      break;
  }
  return m;
}

class PopplerBackend final : public Backend {
 public:
  // Takes over the caller's reference to the document; bytes is a second share of the buffer
  // poppler reads from.
  PopplerBackend(PopplerDocument* document, std::shared_ptr<const std::string> bytes)
      : document_(document), bytes_(std::move(bytes)) {}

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
    poppler_page_get_size(page.get(), &size.size.width, &size.size.height);
    return size;
  }

  std::vector<AnnotationData> annotations(int index) const override {
    std::vector<AnnotationData> out;
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return out;
    // The mapping owns its entries and is freed as a whole below, so everything kept from it is
    // copied inside the loop.
    GList* mapping = poppler_page_get_annot_mapping(page.get());
    for (GList* item = mapping; item; item = item->next) {
      auto* m = static_cast<PopplerAnnotMapping*>(item->data);
      AnnotationData a;
      a.kind = annotKind(poppler_annot_get_annot_type(m->annot));
      // Corners become an origin and a size: x1 = 10 and x2 = 60 give x 10 and width 50.
      a.bounds = {m->area.x1, m->area.y1, m->area.x2 - m->area.x1, m->area.y2 - m->area.y1};
      a.contents = takeString(poppler_annot_get_contents(m->annot));
      out.push_back(std::move(a));
    }
    poppler_page_free_annot_mapping(mapping);
    return out;
  }

  std::optional<Image> render(int index, double scale) const override {
    return renderTurned(index, scale, 0);
  }

  // The turn given by extra comes on top of the one poppler already applies from the file, so it
  // is the difference between the wanted rotation and the file's.
  std::optional<Image> renderTurned(int index, double scale, int extra) const override {
    GPtr<PopplerPage> page = pageAt(index);
    // Written as !(scale > 0) so that a NaN is refused too, which scale <= 0 would let through.
    if (!page || !(scale > 0) || scale > 16) return std::nullopt;
    double w = 0, h = 0;
    poppler_page_get_size(page.get(), &w, &h);
    // Brings negative and large turns into 0 to 359: -90 becomes 270 and 450 becomes 90. A turn
    // that is no multiple of 90 is drawn unturned.
    extra = ((extra % 360) + 360) % 360;
    const bool quarter = extra == 90 || extra == 270;
    Image image;
    // Rounds to the nearest pixel, with the sides swapped for a quarter turn: 841.9 points at
    // scale 1 give 842 pixels.
    image.width = static_cast<int>((quarter ? h : w) * scale + 0.5);
    image.height = static_cast<int>((quarter ? w : h) * scale + 0.5);
    // The cap bounds the buffer: at four bytes a pixel, 20000 by 20000 is already 1.6 GB.
    if (image.width <= 0 || image.height <= 0 || image.width > 20000 || image.height > 20000)
      return std::nullopt;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Cairo returns an error surface rather than null on failure, so the status is what tells, and
    // the surface is destroyed in that case as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    // A new ARGB32 surface is transparent, so the paper is painted white before the page is drawn
    // over it.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Scaling comes before the turn, so the translations below are in page points and not in
    // pixels.
    cairo_scale(cr, scale, scale);
    // A further turn of the drawing as the library makes it (y down): clockwise by extra.
    switch (extra) {
      // With y down a positive angle turns clockwise, which swings the page to the left of the
      // origin; the shift by h brings it back. On a page 792 high, the bottom left (0, 792) lands
      // at (0, 0).
      case 90:
        cairo_translate(cr, h, 0);
        cairo_rotate(cr, M_PI / 2);
        break;
      case 180:
        cairo_translate(cr, w, h);
        cairo_rotate(cr, M_PI);
        break;
      case 270:
        cairo_translate(cr, 0, w);
        cairo_rotate(cr, -M_PI / 2);
        break;
      default:
        break;
    }
    poppler_page_render(page.get(), cr);
    cairo_destroy(cr);
    // Pending drawing must be flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    // Rows may be padded, so a reader must step by stride and not by width * 4. The pixels are
    // copied because the surface frees its own when destroyed.
    image.stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    image.pixels.assign(data, data + static_cast<std::size_t>(image.stride) * image.height);
    cairo_surface_destroy(surface);
    return image;
  }

  std::optional<TextLayout> textLayout(int index) const override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return std::nullopt;
    TextLayout layout;
    layout.utf8 = takeString(poppler_page_get_text(page.get()));
    PopplerRectangle* rects = nullptr;
    guint count = 0;
    // The rectangles follow the characters of the text fetched above, in the same order. When
    // poppler gives none, boxes stays empty while utf8 may still hold text.
    if (poppler_page_get_text_layout(page.get(), &rects, &count)) {
      layout.boxes.reserve(count);
      for (guint i = 0; i < count; ++i)
        layout.boxes.push_back(
            Rect(rects[i].x1, rects[i].y1, rects[i].x2 - rects[i].x1, rects[i].y2 - rects[i].y1));
      g_free(rects);
    }
    return layout;
  }

  std::vector<LinkData> links(int index) const override {
    std::vector<LinkData> out;
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return out;
    // The height flips the areas to y down: on a page 792 high, an area from y 700 to 720 starts
    // 72 below the top and is 20 high.
    double w = 0, h = 0;
    poppler_page_get_size(page.get(), &w, &h);
    GList* mapping = poppler_page_get_link_mapping(page.get());
    for (GList* item = mapping; item; item = item->next) {
      auto* m = static_cast<PopplerLinkMapping*>(item->data);
      LinkData link;
      // The mapping's areas have y up from the shown page's bottom.
      link.area =
          Rect(m->area.x1, h - m->area.y2, m->area.x2 - m->area.x1, m->area.y2 - m->area.y1);
      // A link whose action is missing or of another type is still returned, with its area but
      // neither address nor page.
      PopplerAction* action = m->action;
      if (action && action->type == POPPLER_ACTION_URI && action->uri.uri)
        link.uri = action->uri.uri;
      if (action && action->type == POPPLER_ACTION_GOTO_DEST)
        destinationOf(action->goto_dest.dest, link.pageIndex, link.point);
      out.push_back(std::move(link));
    }
    poppler_page_free_link_mapping(mapping);
    return out;
  }

  // A document without an outline gives a root without children, not null.
  Ref<OutlineItem> outline() const override {
    auto root = make<OutlineItem>();
    PopplerIndexIter* iter = poppler_index_iter_new(document_.get());
    if (iter) {
      addOutline(iter, *root, 0);
      poppler_index_iter_free(iter);
    }
    return root;
  }

  std::pair<int, int> version() const override {
    guint major = 1, minor = 4;
    poppler_document_get_pdf_version(document_.get(), &major, &minor);
    return {static_cast<int>(major), static_cast<int>(minor)};
  }

  bool isEncrypted() const override {
    // The trailer of an encrypted file names its security handler; trailers are never
    // compressed, so the name shows in the bytes.
    return bytes_->find("/Encrypt") != std::string::npos;
  }
  bool allowsPrinting() const override {
    return poppler_document_get_permissions(document_.get()) & POPPLER_PERMISSIONS_OK_TO_PRINT;
  }
  bool allowsCopying() const override {
    return poppler_document_get_permissions(document_.get()) & POPPLER_PERMISSIONS_OK_TO_COPY;
  }
  // The pointer is borrowed from bytes_ and must not be used after the backend is gone.
  const std::string* fileBytes() const override { return bytes_.get(); }

  std::optional<Rect> cropBox(int index) const override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return std::nullopt;
    // The corners may come in either order, so the smaller one is taken as origin: x1 = 600 and x2
    // = 0 give x 0 and width 600.
    PopplerRectangle r;
    poppler_page_get_crop_box(page.get(), &r);
    return Rect(std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::fabs(r.x2 - r.x1),
                std::fabs(r.y2 - r.y1));
  }

  void stopDrawingAnnotations(int index, const std::vector<std::string>& types) override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page) return;
    GList* mapping = poppler_page_get_annot_mapping(page.get());
    // Matches are gathered first and removed afterwards, so the page's annotations do not change
    // during the walk.
    std::vector<PopplerAnnot*> drop;
    for (GList* item = mapping; item; item = item->next) {
      auto* m = static_cast<PopplerAnnotMapping*>(item->data);
      const std::string kind = annotKind(poppler_annot_get_annot_type(m->annot));
      if (std::find(types.begin(), types.end(), kind) != types.end()) drop.push_back(m->annot);
    }
    // The removal only changes poppler's copy in memory; the file is written elsewhere.
    for (PopplerAnnot* a : drop)
      poppler_page_remove_annot(page.get(), a);
    // Freed only after the removals, because the pointers in drop are borrowed from the mapping.
    poppler_page_free_annot_mapping(mapping);
  }

  // Here rotation must be the turn poppler itself draws with, since the drawing is turned back by
  // it; the piece comes out in unturned page space.
  std::string pdfDataForRect(int index, const Rect& r, const Rect& crop,
                             int rotation) const override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page || r.isEmpty()) return {};
    std::string out;
    // A PDF surface counts in points, so the new page has exactly the size of r.
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendToString, &out, r.width(), r.height());
    cairo_t* cr = cairo_create(surface);
    // Output space (y down from r's top left) from the drawing's display space.
    cairo_matrix_t display = displayMatrix(crop, rotation);
    cairo_matrix_t toPage = display;
    if (cairo_matrix_invert(&toPage) == CAIRO_STATUS_SUCCESS) {
      cairo_matrix_t output;
      // Maps page space to the cut piece: for r at (100, 200), 50 wide and 30 high, (100, 230)
      // goes to (0, 0) and (150, 200) to (50, 30).
      cairo_matrix_init(&output, 1, 0, 0, -1, -r.minX(), r.maxY());
      cairo_matrix_t m;
      // Cairo applies the first operand first: from poppler's drawing back to page space, then on
      // to the output.
      cairo_matrix_multiply(&m, &toPage, &output);
      cairo_set_matrix(cr, &m);
      poppler_page_render_for_printing(page.get(), cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF into out, so the status and the string are complete
    // only after it.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? out : std::string();
  }

  bool drawForPrinting(int index, void* context, const Rect& crop, int fileRotation,
                       int rotation) const override {
    GPtr<PopplerPage> page = pageAt(index);
    if (!page || !context) return false;
    auto* cr = static_cast<cairo_t*>(context);
    // The library draws in the display space of the file's own turn; the page prints in that
    // of the turn the reader gave it.
    cairo_matrix_t fromLibrary = displayMatrix(crop, fileRotation);
    if (cairo_matrix_invert(&fromLibrary) != CAIRO_STATUS_SUCCESS) return false;
    const cairo_matrix_t shown = displayMatrix(crop, rotation);
    cairo_matrix_t m;
    // When both rotations are equal the two matrices cancel out and m is the identity.
    cairo_matrix_multiply(&m, &fromLibrary, &shown);
    // The context belongs to the caller, so its matrix and clip are restored after the page.
    cairo_save(cr);
    // The clip is set before the transform, so its rectangle is in the shown page's own space,
    // with the sides swapped for a quarter turn.
    cairo_rectangle(cr, 0, 0, (rotation % 180 ? crop.height() : crop.width()),
                    (rotation % 180 ? crop.width() : crop.height()));
    cairo_clip(cr);
    // Adds to the context's matrix instead of replacing it, so a scale or an offset the caller has
    // set still applies.
    cairo_transform(cr, &m);
    poppler_page_render_for_printing(page.get(), cr);
    cairo_restore(cr);
    // A cairo context keeps its first error, so this one check covers all the calls above.
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }

 private:
  // Each call returns a new reference that the GPtr releases; null stands for an index out of
  // range.
  GPtr<PopplerPage> pageAt(int index) const {
    if (index < 0 || index >= pageCount()) return nullptr;
    return GPtr<PopplerPage>(poppler_document_get_page(document_.get(), index));
  }

  void destinationOf(PopplerDest* dest, std::optional<int>& pageIndex,
                     std::optional<Point>& point) const {
    if (!dest) return;
    // Set only for a destination looked up by name, which must be freed here; the one passed in
    // still belongs to its action.
    PopplerDest* found = nullptr;
    if (dest->type == POPPLER_DEST_NAMED && dest->named_dest)
      found = dest = poppler_document_find_dest(document_.get(), dest->named_dest);
    // Poppler counts pages from 1, so page_num 1 becomes index 0. A name that is not found leaves
    // dest null and both results unset.
    if (dest && dest->page_num > 0) {
      pageIndex = dest->page_num - 1;
      if (dest->change_left || dest->change_top) point = Point{dest->left, dest->top};
    }
    if (found) poppler_dest_free(found);
  }

  // Adds the entry at iter and its following siblings to parent, descending into children before
  // moving on. A new iterator already stands on its first entry, hence the do loop.
  void addOutline(PopplerIndexIter* iter, OutlineItem& parent, int depth) const {
    // Bounds the recursion: the top entries are at depth 0, and whatever lies below depth 32 is
    // left out.
    if (depth > 32) return;
    do {
      PopplerAction* action = poppler_index_iter_get_action(iter);
      auto item = make<OutlineItem>();
      // An entry without an action still becomes an item, so its children keep their place in the
      // tree.
      if (action) {
        // A title that is not valid UTF-8 gives an empty label rather than dropping the entry.
        if (action->any.title)
          item->setLabel(String::fromUtf8(action->any.title).value_or(String()));
        if (action->type == POPPLER_ACTION_GOTO_DEST) {
          std::optional<int> pageIndex;
          std::optional<Point> point;
          destinationOf(action->goto_dest.dest, pageIndex, point);
          // A target whose page could not be resolved leaves the item without a destination.
          if (pageIndex) item->setDestination(Destination{*pageIndex, point});
        }
        poppler_action_free(action);
      }
      if (PopplerIndexIter* child = poppler_index_iter_get_child(iter)) {
        addOutline(child, *item, depth + 1);
        poppler_index_iter_free(child);
      }
      parent.addChild(item);
    } while (poppler_index_iter_next(iter));
  }

  GPtr<PopplerDocument> document_;
  std::shared_ptr<const std::string> bytes_;
};

// Sets error on every path. The backend returned is newly allocated and belongs to the caller;
// null comes with a reason in error.
Backend* openBackend(const std::string& path, const std::string& password, OpenError& error) {
  // The bytes are read here rather than through a file URL, so any name opens.
  std::string data;
  if (!readWholeFile(path, data)) {
    error = OpenError::NotFound;
    return nullptr;
  }
  // Poppler reads the bytes where they are; they live while poppler or the backend (which
  // gives them to the file's own reader) holds them.
  auto shared = std::make_shared<const std::string>(std::move(data));
  // GBytes does not copy the data. It gets its own share of the string, held in a small heap
  // object that the free function deletes with the last reference.
  GBytes* bytes = g_bytes_new_with_free_func(
      shared->data(), shared->size(),
      [](gpointer held) { delete static_cast<std::shared_ptr<const std::string>*>(held); },
      new std::shared_ptr<const std::string>(shared));
  GError* failure = nullptr;
  // An empty password is passed as null, that is, as none given.
  PopplerDocument* document = poppler_document_new_from_bytes(
      bytes, password.empty() ? nullptr : password.c_str(), &failure);
  // Gives up only this function's reference; if the document was made, it holds its own.
  g_bytes_unref(bytes);
  if (!document) {
    // Only poppler's encryption error asks for a password; any other failure to parse counts as
    // damage.
    error = failure && failure->domain == POPPLER_ERROR && failure->code == POPPLER_ERROR_ENCRYPTED
                ? OpenError::NeedsPassword
                : OpenError::Damaged;
    if (failure) g_error_free(failure);
    return nullptr;
  }
  error = OpenError::None;
  return new PopplerBackend(document, std::move(shared));
}

}  // namespace

}  // namespace pf::pdf

// The module's entries (the only names it exports), checked against the types the loader
// calls them by.
extern "C" __attribute__((visibility("default"))) pf::pdf::Backend* pf_pdf_OpenBackend(
    const std::string& path, const std::string& password, pf::pdf::OpenError& error) {
  return pf::pdf::openBackend(path, password, error);
}
// A lookup by name carries no type, so a change to one signature without the other has to fail
// here, when building.
static_assert(std::is_same_v<decltype(&pf_pdf_OpenBackend), pf::pdf::OpenBackendEntry>);
