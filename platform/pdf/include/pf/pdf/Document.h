#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/pdf/Backend.h"
#include "pf/pdf/Outline.h"
#include "pf/pdf/Page.h"
#include "pf/pdf/Selection.h"

namespace pf::pdf {

namespace cos {
class CosFile;
}

// Why a file did not open.
enum class OpenError {
  None,
  NotFound,       // no readable file at the path
  Damaged,        // not a PDF, or too broken to read
  NeedsPassword,  // encrypted, and the password given does not open it
  TooLarge,       // its content unpacks to more than is read (Document::kMaxInflatedContent)
};

// Options of a search, with the platform's numbers.
enum FindOptions : unsigned {
  FindCaseInsensitive = 1,
  FindBackwards = 4,
  FindDiacriticInsensitive = 128,
  FindWidthInsensitive = 256,
};

// One open PDF file. A file that cannot be read gives an error, never a crash; an
// encrypted one opens when its user password is empty or given.
//
// For reading text and metadata (the engine) it is a plain object; for viewing it is
// shared (made with openShared), with pages, selections, search, annotations read from and
// written into the file.
class Document : public Object {
 public:
  // The most that the content of a file opened for its text may unpack to: one stream, and
  // all the pages' streams and forms together. Real papers and books stay far below (a
  // dense map page holds some tens of megabytes); a small file that unpacks to gigabytes is
  // a hostile one, whose reading would take minutes.
  static constexpr std::uint64_t kMaxInflatedStream = 256ull * 1024 * 1024;
  static constexpr std::uint64_t kMaxInflatedContent = 512ull * 1024 * 1024;

  // Opens the file at a path (bytes of the file system's own form) for its text and
  // metadata; one whose content unpacks past the bounds is refused (TooLarge).
  [[nodiscard]] static std::unique_ptr<Document> open(const std::string& path,
                                                      OpenError* error = nullptr,
                                                      const std::string& password = {});
  [[nodiscard]] static Ref<Document> openShared(const std::string& path,
                                                OpenError* error = nullptr);
  // The backend a file opens with (for documents of a subclass).
  [[nodiscard]] static std::unique_ptr<Backend> openBackend(const std::string& path,
                                                            OpenError* error,
                                                            const std::string& password = {});
  // Opens a document over any backend; path is the file it stands for (may be empty).
  explicit Document(std::unique_ptr<Backend> backend, std::string path = {});
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  int pageCount() const;
  Metadata metadata() const;
  // The text of the pages from first to last (both counted, from 0, clipped to the
  // document), each page's text ending in a line feed.
  std::string text(int first, int last) const;
  std::string text() const { return text(0, pageCount() - 1); }

  // Page sizes as shown, the annotations a page holds as data, a page drawn.
  std::optional<Rect> pageSize(int page) const;
  std::vector<AnnotationData> annotations(int page) const;
  std::optional<Image> render(int page, double scale) const;

  const Backend& backend() const { return *backend_; }
  Backend& backend() { return *backend_; }

  // --- the viewer's document
  // The file's path (the document's URL); empty for one made over a backend alone.
  const std::string& path() const { return path_; }
  // The page at an index (null out of range); the same object each time.
  virtual Page* pageAtIndex(int index);
  int indexForPage(const Page* page) const;

  bool isEncrypted() const;
  // Opened with its password already given (this model never holds one locked).
  bool isLocked() const { return false; }
  bool allowsPrinting() const;
  bool allowsCopying() const;
  // Whether notes may be written into the file; why not, when they may not.
  bool allowsEditing() const;
  std::string whyNotEditable() const;
  int majorVersion() const;
  int minorVersion() const;
  Ref<OutlineItem> outlineRoot();

  // The next occurrence of text after the selection (before it with FindBackwards), or
  // from the document's start (end); the search does not wrap round. Null: none.
  Ref<Selection> findString(const String& text, const Selection* from, unsigned options);
  // Every occurrence, in document order.
  std::vector<Ref<Selection>> findAll(const String& text, unsigned options);
  // The text between two points of two pages, in reading order (either way round).
  Ref<Selection> selectionFromPage_atPoint_toPage_atPoint(Page* start, Point a, Page* end, Point b);

  // Whether notes or pages changed since the file was read or last written.
  bool hasChanges();
  // Writes the document with its changes to a file: to its own path as an update appended
  // to the file (through a new file renamed over it, so a failure leaves the file as it
  // was), elsewhere as a copy with the update. False, with the reason, on failure.
  [[nodiscard]] bool writeToFile(const std::string& path, std::string* error = nullptr);

  // --- for pages
  cos::CosFile* cosFile();
  // Whether the pages' content unpacks within the bounds above.
  bool contentWithinBound();

 private:
  std::unique_ptr<Backend> backend_;
  std::string path_;
  std::vector<Ref<Page>> pages_;
  std::unique_ptr<cos::CosFile> cos_;
  bool cosRead_ = false;
  Ref<OutlineItem> outline_;
};

// The message for an open error, for logs and alerts.
const char* describe(OpenError error);

}  // namespace pf::pdf
