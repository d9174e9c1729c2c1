/*
 * Opens a PDF and serves its text, pages, searches and selections, and saves changed notes back
 * into it. Two readers share the work: the backend renders and extracts text, while a CosFile
 * parsed on first need from the backend's bytes measures content and supplies the objects for
 * saving. Pages are made on demand and kept in pages_, where searches, selections and edits meet.
 * A save gathers the changed pages into a CosUpdate, writes the result in one step, and marks the
 * notes as saved after that write has succeeded.
 */
#include "pf/pdf/Document.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pf/FileOps.h"
#include "platform/pdf/src/AnnotationCodec.h"
#include "platform/pdf/src/AnnotationPersistence.h"
#include "platform/pdf/src/CosFile.h"
#include "platform/pdf/src/CosUpdate.h"
#include "platform/pdf/src/PopplerBackend.h"
#include "platform/pdf/src/TextFold.h"

namespace pf::pdf {

namespace {

void fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The content a page draws: its content streams and the forms its resources name, each
// form once, nested forms to a depth. Adds their decoded sizes to `total`; false once the
// total passes `limit`.
bool AddPageContent(const cos::CosFile& file, const cos::Object& resources, int depth,
                    std::vector<std::pair<int, int>>& counted, std::uint64_t limit,
                    std::uint64_t& total) {
  // Depth 0 is the page's own resources, so forms are looked up through 17 levels in all.
  constexpr int kMaxFormDepth = 16;
  if (depth > kMaxFormDepth || !resources.isDict()) return true;
  const cos::Object forms =
      file.resolve(resources.get("XObject") ? *resources.get("XObject") : cos::Object());
  if (!forms.isDict()) return true;
  for (const auto& entry : forms.entries()) {
    const cos::Object& value = entry.second;
    // PDF streams are indirect objects, so a value that is not a reference cannot be a form.
    if (!value.isRef()) continue;
    const std::pair<int, int> key{value.ref().num, value.ref().gen};
    // Stops a form that names itself, directly or through another, from being followed in a
    // circle. The key goes in before the type is known, so an image named by several forms is
    // resolved once as well.
    if (std::find(counted.begin(), counted.end(), key) != counted.end()) continue;
    counted.push_back(key);
    const cos::Object form = file.resolve(value);
    if (!form.isStream() || !form.get("Subtype") || !form.get("Subtype")->isName("Form")) continue;
    // Passes what is left of the allowance, so that decoding need not go on beyond it.
    const std::optional<std::uint64_t> size = file.decodedSize(form, limit - total);
    if (!size) return false;
    total += *size;
    const cos::Object inner =
        file.resolve(form.get("Resources") ? *form.get("Resources") : cos::Object());
    if (!AddPageContent(file, inner, depth + 1, counted, limit, total)) return false;
  }
  return true;
}

}  // namespace

// Adds up the decoded content of the whole document, page after page, in one total. A false result
// makes open() refuse the file.
bool Document::contentWithinBound() {
  const cos::CosFile* file = cosFile();
  // What our reader cannot follow (encrypted streams among it) is left to the backend.
  if (!file || file->isEncrypted()) return true;
  std::uint64_t total = 0;
  for (const cos::ObjectRef& page : file->pages()) {
    const cos::Object contents = file->pageAttribute(page, "Contents");
    std::vector<cos::Object> streams;
    if (contents.isArray()) {
      for (const cos::Object& item : contents.items())
        streams.push_back(file->resolve(item));
    } else {
      streams.push_back(contents);
    }
    for (const cos::Object& stream : streams) {
      // The tighter of two bounds applies: with the 256 MB and 512 MB that describe() names, 400
      // MB already counted leaves 112 MB for the next stream.
      const std::uint64_t limit = std::min(kMaxInflatedStream, kMaxInflatedContent - total);
      const std::optional<std::uint64_t> size = file->decodedSize(stream, limit);
      if (!size) return false;
      total += *size;
    }
    // Starts empty for each page, so a form drawn on two pages counts twice, as its text is read
    // twice.
    std::vector<std::pair<int, int>> counted;
    if (!AddPageContent(*file, file->pageAttribute(page, "Resources"), 0, counted,
                        kMaxInflatedContent, total))
      return false;
  }
  return true;
}

// Shared by both ways of opening. The caller's error is written on success too, so a value left
// from an earlier call does not linger.
std::unique_ptr<Backend> Document::openBackend(const std::string& path, OpenError* error,
                                               const std::string& password) {
  OpenError why = OpenError::None;
  std::unique_ptr<Backend> backend = openPopplerBackend(path, password, why);
  if (error) *error = why;
  return backend;
}

std::unique_ptr<Document> Document::open(const std::string& path, OpenError* error,
                                         const std::string& password) {
  std::unique_ptr<Backend> backend = openBackend(path, error, password);
  if (!backend) return nullptr;
  auto document = std::make_unique<Document>(std::move(backend), path);
  // Its text is read to the end: content that inflates past the bound would hold the
  // reader for minutes.
  if (!document->contentWithinBound()) {
    if (error) *error = OpenError::TooLarge;
    return nullptr;
  }
  return document;
}

// Does not measure the content first, so the CosFile is not parsed here but when something first
// calls cosFile().
Ref<Document> Document::openShared(const std::string& path, OpenError* error) {
  std::unique_ptr<Backend> backend = openBackend(path, error);
  if (!backend) return {};
  return make<Document>(std::move(backend), path);
}

Document::Document(std::unique_ptr<Backend> backend, std::string path)
    : backend_(std::move(backend)), path_(std::move(path)) {}

Document::~Document() = default;

int Document::pageCount() const {
  return backend_->pageCount();
}

Metadata Document::metadata() const {
  return backend_->metadata();
}

// Page numbers start at 0 and both ends are included. The range is clamped to the document, and an
// empty range gives an empty string. A line end is added where the text so far lacks one, so pages
// "a" and "b" give "a" and "b" on separate lines, while an empty page after a line end adds
// nothing.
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

// --- the viewer's document

cos::CosFile* Document::cosFile() {
  // The flag is set before the attempt, so a file that cannot be parsed is not tried again at each
  // call. The result is null in that case or when the backend has no bytes. A save to the
  // document's own file replaces cos_, so do not keep the pointer across writeToFile().
  if (!cosRead_) {
    cosRead_ = true;
    if (const std::string* bytes = backend_->fileBytes()) cos_ = cos::CosFile::open(*bytes);
  }
  return cos_.get();
}

// Makes the page at its first request and returns the same one afterwards; pages_ keeps a
// reference to it. Slots of pages not yet requested stay null, which is why loops over pages_ test
// each one.
Page* Document::pageAtIndex(int index) {
  if (index < 0 || index >= pageCount()) return nullptr;
  if (pages_.empty()) pages_.resize(static_cast<std::size_t>(pageCount()));
  Ref<Page>& page = pages_[static_cast<std::size_t>(index)];
  if (!page) page = make<Page>(*this, index);
  return page.get();
}

int Document::indexForPage(const Page* page) const {
  return page && page->document() == this ? page->index() : -1;
}

bool Document::isEncrypted() const {
  return backend_->isEncrypted();
}

bool Document::allowsPrinting() const {
  return backend_->allowsPrinting();
}

bool Document::allowsCopying() const {
  return backend_->allowsCopying();
}

bool Document::allowsEditing() const {
  return whyNotEditable().empty();
}

// Gives the reason as text for the user, empty when editing is possible. The cheap checks come
// first, since the last one may parse the whole file. The cast is needed because cosFile() fills
// its cache on first use. An empty result also guarantees that cosFile() is not null, which
// writeToFile() relies on.
std::string Document::whyNotEditable() const {
  if (isEncrypted()) return "The PDF file is encrypted: notes cannot be saved into it.";
  if (path_.empty()) return "The PDF document has no file to save into.";
  auto* self = const_cast<Document*>(this);
  const cos::CosFile* file = self->cosFile();
  if (!file || file->wasReconstructed())
    return "The PDF file is damaged: notes cannot be saved into it safely.";
  return {};
}

int Document::majorVersion() const {
  return backend_->version().first;
}

int Document::minorVersion() const {
  return backend_->version().second;
}

Ref<OutlineItem> Document::outlineRoot() {
  // A null outline is not remembered, so the backend is asked again at the next call.
  if (!outline_) outline_ = backend_->outline();
  return outline_;
}

// Finds the next match after the selection, or before it when searching backwards, and stops at
// the document's end without wrapping around. Needle and pages are folded with the same options
// and compared in folded form; the start and end tables then lead back to page characters. A
// selection on another document's page gives index -1, so the loop does not run and the result is
// empty.
Ref<Selection> Document::findString(const String& needleText, const Selection* from,
                                    unsigned options) {
  const FoldedText needle = foldText(needleText, options);
  if (needle.text.empty() || pageCount() == 0) return {};
  const bool backwards = options & FindBackwards;
  int pageIndex = backwards ? pageCount() - 1 : 0;
  // Where the search starts on the first page (none: at its start or end).
  bool limited = false;
  std::size_t limit = 0;
  if (from) {
    if (std::optional<Selection::Position> at =
            backwards ? from->firstCharacter() : from->lastCharacter()) {
      pageIndex = indexForPage(at->page);
      // Both limits are in page characters. For a selection of characters 5 to 9, a forward search
      // starts at 10 and a backward match must end by 5, its end being exclusive.
      limit = backwards ? at->index : at->index + 1;
      limited = true;
    }
  }
  for (; pageIndex >= 0 && pageIndex < pageCount(); pageIndex += backwards ? -1 : 1) {
    Page* page = pageAtIndex(pageIndex);
    const FoldedText& hay = page->foldedText(options);
    std::size_t pos = std::u16string::npos;
    if (!backwards) {
      std::size_t startAt = 0;
      if (limited)
        while (startAt < hay.start.size() && hay.start[startAt] < limit)
          ++startAt;
      pos = hay.text.find(needle.text, startAt);
    } else {
      // Here endAt counts the folded characters that may take part in a match.
      std::size_t endAt = hay.text.size();
      if (limited) {
        endAt = 0;
        while (endAt < hay.end.size() && hay.end[endAt] <= limit)
          ++endAt;
      }
      // rfind takes the last permitted start: with endAt 12 and a needle of 4 that is 8. The test
      // keeps the unsigned subtraction from wrapping when too little text is left.
      if (endAt >= needle.text.size())
        pos = hay.text.rfind(needle.text, endAt - needle.text.size());
    }
    // The selection restricts its own page; the pages after it in search order are searched whole.
    limited = false;
    if (pos == std::u16string::npos) continue;
    // Folded and page positions can differ, so the length comes from the tables and not from the
    // needle. A match at 3 of length 2 runs from start[3] to end[4].
    const std::size_t start = hay.start[pos];
    const std::size_t end = hay.end[pos + needle.text.size() - 1];
    return make<Selection>(page, TextRange{start, end - start});
  }
  return {};
}

std::vector<Ref<Selection>> Document::findAll(const String& needleText, unsigned options) {
  std::vector<Ref<Selection>> out;
  // The direction is masked out because matches are collected in reading order.
  const FoldedText needle = foldText(needleText, options & ~FindBackwards);
  if (needle.text.empty()) return out;
  for (int i = 0; i < pageCount(); ++i) {
    Page* page = pageAtIndex(i);
    const FoldedText& hay = page->foldedText(options & ~FindBackwards);
    std::size_t pos = 0;
    while ((pos = hay.text.find(needle.text, pos)) != std::u16string::npos) {
      const std::size_t start = hay.start[pos];
      const std::size_t end = hay.end[pos + needle.text.size() - 1];
      out.push_back(make<Selection>(page, TextRange{start, end - start}));
      // Moves past the whole match, so matches do not overlap: "aa" in "aaaa" is found at 0 and 2.
      // The needle is not empty here, so the search moves on each time.
      pos += needle.text.size();
    }
  }
  return out;
}

Ref<Selection> Document::selectionFromPage_atPoint_toPage_atPoint(Page* start, Point a, Page* end,
                                                                  Point b) {
  // Bad arguments or points with no character near them give an empty selection, not a null one.
  auto s = make<Selection>();
  if (!start || !end || start->document() != this || end->document() != this) return s;
  // The drag may run upwards: pages and points are swapped together so that each point stays with
  // its page.
  if (start->index() > end->index()) {
    std::swap(start, end);
    std::swap(a, b);
  }
  std::optional<std::size_t> from = start->characterIndexNearPoint(a);
  std::optional<std::size_t> to = end->characterIndexNearPoint(b);
  if (start == end) {
    if (!from || !to) return s;
    // On one page the order of the characters decides, not that of the points. The character at hi
    // is left out, so equal positions select nothing.
    const std::size_t lo = std::min(*from, *to), hi = std::max(*from, *to);
    if (hi > lo) s->addSelection(Selection(start, TextRange{lo, hi - lo}));
    return s;
  }
  // Across pages the selection takes the rest of the first, the whole of those between and the
  // beginning of the last. From page 2 to page 5, pages 3 and 4 are taken whole.
  if (from && *from < start->numberOfCharacters())
    s->addSelection(Selection(start, TextRange{*from, start->numberOfCharacters() - *from}));
  for (int i = start->index() + 1; i < end->index(); ++i) {
    Page* p = pageAtIndex(i);
    if (p->numberOfCharacters() > 0)
      s->addSelection(Selection(p, TextRange{0, p->numberOfCharacters()}));
  }
  if (to && *to > 0) s->addSelection(Selection(end, TextRange{0, *to}));
  return s;
}

// A page that was not requested has no Page object, and so no changes to look for.
bool Document::hasChanges() {
  for (const Ref<Page>& page : pages_)
    if (page && page->hasChangedAnnotations()) return true;
  return false;
}

// Saves by appending an update to the bytes read at opening. Saving to the document's own file
// also refreshes the state in memory; saving elsewhere leaves the document tied to its own file
// with its changes still pending there.
bool Document::writeToFile(const std::string& target, std::string* error) {
  if (target.empty()) {
    fail(error, "No file was given to save the PDF document into.");
    return false;
  }
  if (const std::string why = whyNotEditable(); !why.empty()) {
    fail(error, why);
    return false;
  }
  // A link is followed, so that the file it names is the one changed.
  char resolved[PATH_MAX];
  // realpath fails for a file that does not exist yet; the name is then used as given.
  const std::string where = ::realpath(target.c_str(), resolved) ? resolved : target;
  char ownResolved[PATH_MAX];
  const std::string own = ::realpath(path_.c_str(), ownResolved) ? ownResolved : path_;
  const bool toOwnFile = where == own;
  if (toOwnFile && !hasChanges()) return true;

  cos::CosFile& file = *cosFile();
  // The update goes after the bytes that were read: when another program has changed the
  // file since, appending would lose its change.
  if (toOwnFile) {
    std::string current;
    if (!readFile(own, current) || current != file.bytes()) {
      fail(error,
           "The PDF file was changed by another program after it was opened: open it again "
           "before saving notes into it.");
      return false;
    }
  }

  cos::CosUpdate update(file);
  cos::AnnotationCodec codec(file);
  // What has to be recorded on each note after the write. It is held back until then, so a failed
  // write leaves the notes' records as they were.
  struct Written {
    Annotation* note;
    cos::ObjectRef ref;
    cos::Object dict;
  };
  std::vector<Written> written;
  for (const Ref<Page>& page : pages_) {
    if (!page || !page->hasChangedAnnotations()) continue;
    const std::size_t index = static_cast<std::size_t>(page->index());
    if (index >= file.pages().size()) continue;
    const cos::ObjectRef pageRef = file.pages()[index];
    // The page's Annots array is rebuilt from the annotations it has now, so a removed one
    // disappears from the page by not being listed.
    cos::Items list;
    for (const Ref<Annotation>& a : page->annotations()) {
      Annotation::Persistence& p = a->persistence();
      if (a->isNote()) {
        // A note whose P entry names another page needs a new dictionary even if nothing else
        // changed: with P at 12 0 and this page at 15 0 it counts as moved.
        const bool moved = p.fromFile && p.dict.isDict() && p.dict.get("P") &&
                           p.dict.get("P")->isRef() && !(p.dict.get("P")->ref() == pageRef);
        cos::ObjectRef ref = p.ref;
        if (!ref.isSet()) ref = update.allocate();
        if (!p.fromFile || a->isChanged() || moved || p.dropAppearance) {
          cos::Object dict = codec.noteDictionary(*a, pageRef);
          update.put(ref, dict);
          written.push_back({a.get(), ref, dict});
        }
        list.push_back(cos::Object::reference(ref));
      } else if (a->kind() == Annotation::Kind::Popup && a->isChanged() && p.ref.isSet() &&
                 p.dict.isDict()) {
        // Starts from the dictionary in the file and replaces two keys, so the popup's other
        // entries are kept.
        cos::Object dict = p.dict;
        const Rect b = a->bounds();
        dict.set("Rect", cos::Object::array(
                             {cos::Object::number(b.minX()), cos::Object::number(b.minY()),
                              cos::Object::number(b.maxX()), cos::Object::number(b.maxY())}));
        dict.set("Open", cos::Object::boolean(a->isOpen()));
        update.put(p.ref, dict);
        written.push_back({a.get(), p.ref, dict});
        list.push_back(p.entry);
      } else if (p.fromFile) {
        // Links, form fields and other kinds that are not edited here keep the entry they had in
        // the file.
        list.push_back(p.entry);
      }
    }
    cos::Object pageDict = file.object(pageRef);
    if (!pageDict.isDict()) continue;
    if (list.empty())
      pageDict.erase("Annots");
    else
      pageDict.set("Annots", cos::Object::array(std::move(list)));
    const long long fileRotation = file.pageAttribute(pageRef, "Rotate").intValue();
    // Compares after bringing the file's value into 0 to 359, so -90 equals 270 and 450 equals 90.
    // An equal rotation leaves the page's entry as it was written.
    if (page->rotation() != static_cast<int>(((fileRotation % 360) + 360) % 360))
      pageDict.set("Rotate", cos::Object::integer(page->rotation()));
    update.put(pageRef, pageDict);
  }
  if (update.empty()) return true;
  const std::string bytes = update.write();

  struct stat info {};
  // Keeps the permission bits of a file that is replaced; the mask drops the file type bits. A new
  // file gets 0644.
  const mode_t mode = ::stat(where.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  // The result is 0 or an error number that strerror can put into words.
  if (const int rc = FileOps::current().writeAtomically(where, bytes, mode); rc != 0) {
    fail(error, std::string("The PDF file could not be written: ") + std::strerror(rc) + ".");
    return false;
  }
  if (!toOwnFile) return true;

  // The file now holds the update; later saves append to it.
  std::unique_ptr<cos::CosFile> reread = cos::CosFile::open(bytes);
  // This frees the object that `file` and `update` refer to, so neither may be used below this
  // line.
  if (reread) cos_ = std::move(reread);
  // Records what is now in the file, so the next save reuses the same object numbers, compares P
  // with the dictionary just written and does not take these notes for new ones.
  for (Written& w : written) {
    Annotation::Persistence& p = w.note->persistence();
    p.ref = w.ref;
    p.entry = cos::Object::reference(w.ref);
    p.dict = w.dict;
    p.fromFile = true;
    p.dropAppearance = false;
  }
  for (const Ref<Page>& page : pages_)
    if (page) page->didSave();
  return true;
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
    case OpenError::TooLarge:
      return "its content unpacks to more than 256 MB in one part or 512 MB in all, more than "
             "is read";
  }
  // Reached for a value outside the enumeration. Without a default case, compilers can warn when a
  // new error has no text.
  return "unknown error";
}

}  // namespace pf::pdf
