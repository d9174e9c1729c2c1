/*
 * Finds and loads the objects of a PDF held in memory. open() follows the cross-reference sections
 * from the end of the file, newest first, into one table of entries, and scans the bytes for
 * objects instead when that yields no pages. Objects are parsed only when object() is asked for
 * them, from their offset or from a compressed object stream, and are then cached. Those lookups
 * are const but update the caches and the nesting counter, so calls on one file from several
 * threads need a lock outside.
 */
#include "platform/pdf/src/CosFile.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "platform/pdf/src/CosParser.h"

namespace pf::pdf::cos {

namespace {

// Both depth limits bound recursion over links that come from the file: the first for chained
// sections, the second for the page tree and for the walk up through parents.
constexpr int kMaxSections = 64;
constexpr int kMaxTreeDepth = 64;
constexpr std::size_t kMaxPages = 1000000;
// Cross-reference and object streams are small; a larger one is a hostile file.
constexpr std::size_t kMaxDecodedStream = 256u * 1024 * 1024;

// Decodes in 64 KB pieces and tolerates damage: whatever came out before an error or an early end
// is returned. Only an error before any output, or a result over the limit, gives nothing.
std::optional<std::string> inflateData(const std::string& in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // Leaves before appending, so the output of the call that failed is not mixed into the result.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    out.append(buffer, sizeof buffer - z.avail_out);
    // Checked after each piece, so memory passes the limit by at most one buffer before the
    // decoding is given up.
    if (out.size() > kMaxDecodedStream) {
      inflateEnd(&z);
      return std::nullopt;
    }
    if (rc == Z_BUF_ERROR) break;  // input ended without a proper end: keep what came
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK && out.empty()) return std::nullopt;
  return out;
}

// The size `in` inflates to, up to `limit`: nothing past it. The output is counted, not kept.
std::optional<std::uint64_t> inflatedSize(const std::string& in, std::uint64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[64 * 1024];
  std::uint64_t total = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // Mirrors inflateData() but overwrites the same buffer each time, so a stream that expands
    // enormously costs no memory. On damaged data the loop ends and the count so far is returned.
    total += sizeof buffer - z.avail_out;
    if (total > limit) {
      inflateEnd(&z);
      return std::nullopt;
    }
    if (rc == Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  return total;
}

// Undoes the PNG predictors (10 to 15) of a decoded stream.
std::optional<std::string> unpredict(const std::string& data, const Object* params) {
  if (!params || !params->isDict()) return data;
  const Object* predictor = params->get("Predictor");
  const long long p = predictor ? predictor->intValue() : 1;
  // A predictor of 1, or none, means the data is already plain. From 10 up the exact value does
  // not matter, because each row states its own filter in its first byte.
  if (p <= 1) return data;
  if (p < 10) return std::nullopt;  // TIFF predictors: not used by the sections read here
  auto param = [&](const char* key, long long fallback) {
    const Object* o = params->get(key);
    return o && o->isInt() ? o->intValue() : fallback;
  };
  const long long colors = std::clamp(param("Colors", 1), 1LL, 32LL);
  const long long bits = std::clamp(param("BitsPerComponent", 8), 1LL, 16LL);
  const long long columns = std::clamp(param("Columns", 1), 1LL, 1LL << 20);
  // The filters look back by whole bytes, so a pixel smaller than a byte still counts as one.
  // Three 8-bit colours give bpp 3; one 1-bit colour gives 1.
  const std::size_t bpp = static_cast<std::size_t>(std::max(1LL, (colors * bits + 7) / 8));
  const std::size_t row = static_cast<std::size_t>((columns * colors * bits + 7) / 8);
  std::string out;
  std::string previous(row, '\0');
  std::size_t pos = 0;
  // Each encoded row is one filter byte and row data bytes. With 4 columns of one byte, 10 bytes
  // of input are two rows and give 8 bytes. An incomplete row at the end is dropped.
  while (pos + 1 + row <= data.size()) {
    const unsigned char type = static_cast<unsigned char>(data[pos]);
    std::string current = data.substr(pos + 1, row);
    for (std::size_t i = 0; i < row; ++i) {
      // a is the byte to the left, b the one above and c the one above left; beyond the edges they
      // are zero. Since current is decoded in place, a is already a decoded value, as the filters
      // require.
      const unsigned char a = i >= bpp ? static_cast<unsigned char>(current[i - bpp]) : 0;
      const unsigned char b = static_cast<unsigned char>(previous[i]);
      const unsigned char c = i >= bpp ? static_cast<unsigned char>(previous[i - bpp]) : 0;
      unsigned char x = static_cast<unsigned char>(current[i]);
      switch (type) {
        case 1:
          x = static_cast<unsigned char>(x + a);
          break;
        case 2:
          // For the filter that adds the row above, a previous row of 1, 0, 16 and stored bytes 0,
          // 0, 5 give 1, 0, 21. Sums wrap at 256 by design.
          x = static_cast<unsigned char>(x + b);
          break;
        case 3:
          x = static_cast<unsigned char>(x + (a + b) / 2);
          break;
        case 4: {
          // The Paeth choice: the neighbour nearest to a + b - c, with ties going to a, then b.
          // For a = 10, b = 20, c = 12 the target is 18, the distances are 8, 2 and 6, and b is
          // used.
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          const unsigned char pred = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
          x = static_cast<unsigned char>(x + pred);
          break;
        }
        default:
          break;
      }
      current[i] = static_cast<char>(x);
    }
    out += current;
    previous = current;
    pos += 1 + row;
  }
  return out;
}

// The caller must make sure that width bytes lie within the data. The bytes 01 2C give 300, and a
// width of 0 gives 0.
long long readBigEndian(const std::string& data, std::size_t at, int width) {
  long long v = 0;
  for (int i = 0; i < width; ++i)
    v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

// The marker may stand anywhere, so leading bytes before the header do not rule a file out.
// Success means at least one page was found: a readable table that leads to no page is treated
// like an unreadable one, and only when the scan finds no page either is the result null.
std::unique_ptr<CosFile> CosFile::open(std::string bytes) {
  if (bytes.find("%PDF") == std::string::npos) return nullptr;
  std::unique_ptr<CosFile> file(new CosFile(std::move(bytes)));
  bool ok = file->readSections();
  if (ok) {
    const Object root =
        file->resolve(file->trailer_.get("Root") ? *file->trailer_.get("Root") : Object());
    if (!root.isDict()) ok = false;
    if (ok) {
      std::vector<ObjectRef> visited;
      file->collectPages(root.get("Pages") ? *root.get("Pages") : Object(), 0, visited);
      if (file->pages_.empty()) ok = false;
    }
  }
  if (!ok) {
    // What the first attempt left must go before the scan. Lookups that failed are cached as null
    // too, and would hide objects the scan finds.
    file->entries_.clear();
    file->cache_.clear();
    file->objectStreams_.clear();
    file->pages_.clear();
    file->reconstruct();
    const Object* rootRef = file->trailer_.get("Root");
    const Object root = file->resolve(rootRef ? *rootRef : Object());
    std::vector<ObjectRef> visited;
    if (root.isDict())
      file->collectPages(root.get("Pages") ? *root.get("Pages") : Object(), 0, visited);
    if (file->pages_.empty()) return nullptr;
  }
  return file;
}

bool CosFile::readSections() {
  const std::size_t tail = bytes_.size() > 4096 ? bytes_.size() - 4096 : 0;
  // The last marker counts, because each update to a PDF appends a new one. It must lie within the
  // final 4096 bytes; an earlier one suggests that the end of the file is missing.
  const std::size_t at = bytes_.rfind("startxref");
  if (at == std::string::npos || at < tail) return false;
  // Nine is the length of "startxref"; the offset follows it.
  Parser p(bytes_, at + 9);
  const std::optional<long long> offset = p.integer();
  if (!offset || *offset <= 0 || *offset >= static_cast<long long>(bytes_.size())) return false;
  lastXRef_ = *offset;
  std::vector<long long> seen;
  if (!readSectionAt(*offset, 0, seen)) return false;
  for (const auto& [num, entry] : entries_)
    size_ = std::max(size_, num + 1);
  // Size may announce more objects than the sections list, so the larger of the two is kept.
  if (const Object* s = trailer_.get("Size")) size_ = std::max<long long>(size_, s->intValue());
  return trailer_.get("Root") != nullptr;
}

// Reads one section and then the older one its Prev names. Entries already present are not
// replaced, so the order, newest first, is what makes the latest version of an object win. A
// section that cannot be parsed fails the whole chain and sends open() to the scan.
bool CosFile::readSectionAt(long long offset, int depth, std::vector<long long>& seen) {
  if (depth > kMaxSections || offset < 0 || offset >= static_cast<long long>(bytes_.size()) ||
      std::find(seen.begin(), seen.end(), offset) != seen.end())
    return depth > 0;  // a loop or a bad link back: keep what was read
  seen.push_back(offset);
  Parser p(bytes_, static_cast<std::size_t>(offset));
  Object trailer;
  bool isStream = false;
  if (p.keyword() == std::string_view("xref")) {
    if (!readTable(p.position(), trailer)) return false;
  } else {
    // keyword() has already moved the parser, so it goes back to the start to read the section as
    // a stream object.
    p.setPosition(static_cast<std::size_t>(offset));
    auto object = p.parseIndirectObject();
    if (!object || !object->second.isStream()) return false;
    const Object* type = object->second.get("Type");
    if (!type || !type->isName("XRef")) return false;
    if (!readXRefStream(object->second)) return false;
    trailer = Object::dict(object->second.entries());
    isStream = true;
  }
  // Only the newest section's trailer describes the file as it now is; older ones serve for their
  // Prev links.
  if (depth == 0) {
    trailer_ = trailer;
    lastXRefIsStream_ = isStream;
  }
  // A hybrid file keeps the compressed objects' entries in a stream beside its table.
  if (const Object* xrefStm = trailer.get("XRefStm"); xrefStm && xrefStm->isInt()) {
    Parser sp(bytes_, static_cast<std::size_t>(std::max(0LL, xrefStm->intValue())));
    if (auto object = sp.parseIndirectObject(); object && object->second.isStream())
      (void)readXRefStream(object->second);
  }
  if (const Object* prev = trailer.get("Prev"); prev && prev->isNumber())
    return readSectionAt(prev->intValue(), depth + 1, seen);
  return true;
}

// A table is a run of subsections, each a first number and a count, then one line per object. "7
// 2" followed by two lines covers objects 7 and 8. Anything that is not a number ends the run, and
// must then be the trailer keyword.
bool CosFile::readTable(std::size_t at, Object& trailer) {
  Parser p(bytes_, at);
  for (;;) {
    const std::size_t mark = p.position();
    const std::optional<long long> start = p.integer();
    if (!start) {
      p.setPosition(mark);
      break;
    }
    const std::optional<long long> count = p.integer();
    if (!count || *start < 0 || *count < 0 || *count > 10000000) return false;
    for (long long i = 0; i < *count; ++i) {
      const std::optional<long long> offset = p.integer();
      const std::optional<long long> gen = p.integer();
      const std::optional<std::string_view> kind = p.keyword();
      if (!offset || !gen || !kind) return false;
      const int num = static_cast<int>(*start + i);
      if (entries_.count(num)) continue;  // a newer section already said
      Entry e;
      // Free entries are stored too, as type 0. Without them an older section would bring a
      // deleted object back.
      e.type = (*kind == "n") ? 1 : 0;
      e.offset = *offset;
      e.gen = static_cast<int>(*gen);
      entries_[num] = e;
    }
  }
  if (p.keyword() != std::string_view("trailer")) return false;
  trailer = p.parseObject();
  return trailer.isDict();
}

// Reads the binary form of the table. W gives the byte width of three fields: with [1 2 1], the
// bytes 01 03 E8 00 mean type 1 at offset 1000, generation 0, and 02 00 0C 05 mean the object at
// index 5 of object stream 12.
bool CosFile::readXRefStream(const Object& stream) {
  const std::optional<std::string> data = decodeStream(stream);
  if (!data) return false;
  const Object* w = stream.get("W");
  if (!w || !w->isArray() || w->items().size() < 3) return false;
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    widths[i] = static_cast<int>(w->items()[static_cast<std::size_t>(i)].intValue());
    // Eight bytes is the most that readBigEndian() can gather in its result.
    if (widths[i] < 0 || widths[i] > 8) return false;
  }
  const std::size_t entrySize = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
  if (entrySize == 0) return false;
  // Index lists pairs of first number and count, with the entries of all ranges packed one after
  // another. Without it there is one range, from 0 to Size.
  std::vector<std::pair<long long, long long>> ranges;
  if (const Object* index = stream.get("Index"); index && index->isArray()) {
    for (std::size_t i = 0; i + 1 < index->items().size(); i += 2)
      ranges.emplace_back(index->items()[i].intValue(), index->items()[i + 1].intValue());
  } else {
    const Object* size = stream.get("Size");
    ranges.emplace_back(0, size ? size->intValue() : 0);
  }
  std::size_t pos = 0;
  for (const auto& [start, count] : ranges) {
    if (start < 0 || count < 0) return false;
    for (long long i = 0; i < count; ++i) {
      // Data shorter than the ranges promise is not an error; the entries read so far stand.
      if (pos + entrySize > data->size()) return true;
      // A type width of 0 means the field is left out, and the format's default is then 1, an
      // ordinary object at an offset.
      const long long type = widths[0] ? readBigEndian(*data, pos, widths[0]) : 1;
      const long long f2 =
          readBigEndian(*data, pos + static_cast<std::size_t>(widths[0]), widths[1]);
      const long long f3 =
          readBigEndian(*data, pos + static_cast<std::size_t>(widths[0] + widths[1]), widths[2]);
      pos += entrySize;
      const long long num = start + i;
      if (num > 100000000 || entries_.count(static_cast<int>(num))) continue;
      Entry e;
      e.type = static_cast<int>(type);
      if (type == 1) {
        e.offset = f2;
        e.gen = static_cast<int>(f3);
      } else if (type == 2) {
        e.streamNum = static_cast<int>(f2);
        e.index = static_cast<int>(f3);
      } else {
        e.type = 0;
      }
      entries_[static_cast<int>(num)] = e;
    }
  }
  return true;
}

// Rebuilds the table by finding each "num gen obj" in the bytes. Objects are visited in file order
// and a later one replaces an earlier one of the same number, since updates are appended.
void CosFile::reconstruct() {
  reconstructed_ = true;
  lastXRef_ = 0;
  lastXRefIsStream_ = false;
  trailer_ = Object::dict();
  std::vector<Object> xrefStreams;
  std::size_t at = 0;
  while ((at = bytes_.find("obj", at)) != std::string::npos) {
    // "num gen obj": walk back over the two numbers.
    std::size_t k = at;
    auto skipBackSpace = [&] {
      while (k > 0 && isPdfWhitespace(bytes_[k - 1]))
        --k;
    };
    auto skipBackDigits = [&] {
      const std::size_t end = k;
      while (k > 0 && std::isdigit(static_cast<unsigned char>(bytes_[k - 1])))
        --k;
      return end - k;
    };
    // For "12 0 obj" this steps back over the space, the 0, the space and the 12, leaving k at the
    // 1. At "endobj" no digits precede the match, so it is passed over.
    skipBackSpace();
    const std::size_t genDigits = skipBackDigits();
    skipBackSpace();
    const std::size_t numDigits = skipBackDigits();
    const bool boundary = k == 0 || isPdfWhitespace(bytes_[k - 1]) || isPdfDelimiter(bytes_[k - 1]);
    // The digit limits keep the numbers within an int, and the boundary test rejects digits that
    // are only the tail of a longer word.
    if (genDigits > 0 && genDigits < 6 && numDigits > 0 && numDigits < 10 && boundary) {
      Parser p(bytes_, k);
      if (auto object = p.parseIndirectObject()) {
        Entry e;
        e.type = 1;
        e.offset = static_cast<long long>(k);
        e.gen = object->first.gen;
        entries_[object->first.num] = e;
        size_ = std::max(size_, object->first.num + 1);
        cache_.erase(object->first.num);
        const Object* type = object->second.get("Type");
        if (type && type->isName("XRef") && object->second.isStream())
          xrefStreams.push_back(object->second);
        // The Root of a cross-reference stream replaces an earlier choice, while a catalog met on
        // the way only fills the gap.
        if (type && type->isName("XRef") && object->second.get("Root"))
          trailer_.set("Root", *object->second.get("Root"));
        if (type && type->isName("Catalog") && !trailer_.get("Root"))
          trailer_.set("Root", Object::reference(object->first));
        // Continues after the whole object, so that "obj" inside its stream data is not taken for
        // another one. At least three bytes are passed, which guarantees progress.
        at = std::max(p.position(), at + 3);
        continue;
      }
    }
    at += 3;
  }
  // Compressed objects are only known through the streams' entries.
  for (const Object& s : xrefStreams) {
    // The scan saw these objects at their offsets, so they keep their entries whatever a stream
    // says about the same numbers.
    std::map<int, Entry> direct = entries_;
    (void)readXRefStream(s);
    for (const auto& [num, e] : direct)
      entries_[num] = e;
  }
  std::size_t t = bytes_.size();
  // Goes backward to the last trailer that has a Root. Its links to other sections are left out,
  // because the scan has replaced those sections.
  while ((t = bytes_.rfind("trailer", t)) != std::string::npos) {
    Parser p(bytes_, t + 7);
    Object trailer = p.parseObject();
    if (trailer.isDict() && trailer.get("Root")) {
      for (const auto& [key, value] : trailer.entries())
        if (key != "Prev" && key != "XRefStm") trailer_.set(key, value);
      break;
    }
    if (t == 0) break;
    --t;
  }
  // Set last, so that the highest number scanned plus one replaces a Size copied from the trailer.
  trailer_.set("Size", Object::integer(size_));
}

// Walks the page tree depth first, so pages_ ends up in reading order. The visited list stops
// loops and also means that a page listed twice is counted once.
void CosFile::collectPages(const Object& node, int depth, std::vector<ObjectRef>& visited) {
  if (depth > kMaxTreeDepth || pages_.size() >= kMaxPages) return;
  if (node.isRef()) {
    if (std::find(visited.begin(), visited.end(), node.ref()) != visited.end()) return;
    visited.push_back(node.ref());
  }
  const Object o = resolve(node);
  if (!o.isDict()) return;
  const Object* kids = o.get("Kids");
  const Object* type = o.get("Type");
  // Kids decide, because Type may be missing; only an explicit Page type makes a node with kids a
  // page.
  if (kids && !(type && type->isName("Page"))) {
    const Object list = resolve(*kids);
    for (const Object& kid : list.items())
      collectPages(kid, depth + 1, visited);
    return;
  }
  // Pages are kept by reference, so one written directly into its parent's list is not recorded.
  if (node.isRef()) pages_.push_back(node.ref());
}

// Attributes such as MediaBox may be set on a parent for all pages below it. The nearest value
// wins, and the depth bound ends a chain of parents that loops.
Object CosFile::pageAttribute(ObjectRef page, const std::string& key) const {
  Object node = object(page);
  for (int depth = 0; depth < kMaxTreeDepth && node.isDict(); ++depth) {
    if (const Object* v = node.get(key)) return resolve(*v);
    const Object* parent = node.get("Parent");
    if (!parent) break;
    node = resolve(*parent);
  }
  return Object();
}

// Follows one reference; a direct value is returned as it is, so callers need not know which they
// hold.
Object CosFile::resolve(const Object& o) const {
  return o.isRef() ? object(o.ref()) : o;
}

// Serves the parser when a stream's Length is itself a reference. It calls back into object()
// while another object is being parsed, which is one reason for the nesting counter there.
std::optional<long long> CosFile::lengthOf(ObjectRef ref) const {
  const Object o = object(ref);
  if (o.isInt()) return o.intValue();
  return std::nullopt;
}

// Looks up by object number, parses on first use and caches the result, null included, so a broken
// object is tried only once. An unknown or free number gives null, as the format demands of a
// reference to nothing.
Object CosFile::object(ObjectRef ref) const {
  if (auto it = cache_.find(ref.num); it != cache_.end()) return it->second;
  auto entry = entries_.find(ref.num);
  // More than 16 nested loads mean that objects need each other to load, for example a stream
  // whose Length refers to itself. Null ends the recursion and is not cached at that point.
  if (entry == entries_.end() || entry->second.type == 0 || resolving_ > 16) return Object();
  ++resolving_;
  Object result;
  if (entry->second.type == 1) {
    const long long offset = entry->second.offset;
    if (offset >= 0 && offset < static_cast<long long>(bytes_.size())) {
      Parser p(bytes_, static_cast<std::size_t>(offset),
               [this](ObjectRef r) { return lengthOf(r); });
      // The number found at the offset must be the one asked for; a stale offset could otherwise
      // return a different object.
      if (auto object = p.parseIndirectObject(); object && object->first.num == ref.num)
        result = std::move(object->second);
    }
  } else {
    result = loadFromObjectStream(entry->second, ref);
  }
  --resolving_;
  cache_[ref.num] = result;
  return result;
}

// Decodes an object stream once and keeps all its objects under the stream's number. A stream that
// cannot be decoded is kept as an empty list, so it is not tried again.
Object CosFile::loadFromObjectStream(const Entry& e, ObjectRef ref) const {
  auto loaded = objectStreams_.find(e.streamNum);
  if (loaded == objectStreams_.end()) {
    std::vector<std::pair<int, Object>> objects;
    const Object stream = object(ObjectRef{e.streamNum, 0});
    if (stream.isStream()) {
      if (const std::optional<std::string> data = decodeStream(stream)) {
        const Object* n = stream.get("N");
        const Object* first = stream.get("First");
        const long long count = n ? std::clamp(n->intValue(), 0LL, 1000000LL) : 0;
        const long long start = first ? first->intValue() : 0;
        // The data starts with N pairs of number and offset, the offsets counted from First. With
        // First 10 and the header "11 0 12 25", object 11 starts at byte 10 and object 12 at byte
        // 35.
        Parser header(*data, 0);
        std::vector<std::pair<int, long long>> offsets;
        for (long long i = 0; i < count; ++i) {
          const std::optional<long long> num = header.integer();
          const std::optional<long long> off = header.integer();
          if (!num || !off) break;
          offsets.emplace_back(static_cast<int>(*num), *off);
        }
        for (const auto& [num, off] : offsets) {
          if (start < 0 || off < 0 || start + off >= static_cast<long long>(data->size())) {
            // A null holds the place, so that later objects keep the position their entries' index
            // refers to.
            objects.emplace_back(num, Object());
            continue;
          }
          // No length lookup is passed here, because the format does not allow streams inside an
          // object stream.
          Parser p(*data, static_cast<std::size_t>(start + off));
          objects.emplace_back(num, p.parseObject());
        }
      }
    }
    loaded = objectStreams_.emplace(e.streamNum, std::move(objects)).first;
  }
  const auto& objects = loaded->second;
  // The index is a shortcut and counts only if the number there agrees; otherwise the list is
  // searched by number.
  if (e.index >= 0 && static_cast<std::size_t>(e.index) < objects.size() &&
      objects[static_cast<std::size_t>(e.index)].first == ref.num)
    return objects[static_cast<std::size_t>(e.index)].second;
  for (const auto& [num, o] : objects)
    if (num == ref.num) return o;
  return Object();
}

// Applies the stream's filters in order, each followed by its predictor. Only Flate is understood,
// so a stream with another filter gives nothing rather than half-decoded data; one without filters
// gives its bytes as they are.
std::optional<std::string> CosFile::decodeStream(const Object& stream) const {
  if (!stream.isStream()) return std::nullopt;
  const Object filter = resolve(stream.get("Filter") ? *stream.get("Filter") : Object());
  const Object params = resolve(stream.get("DecodeParms") ? *stream.get("DecodeParms") : Object());
  std::vector<std::string> filters;
  std::vector<Object> paramList;
  if (filter.isName()) {
    filters.push_back(filter.text());
    paramList.push_back(params.isArray() && !params.items().empty() ? params.items()[0] : params);
  } else if (filter.isArray()) {
    for (std::size_t i = 0; i < filter.items().size(); ++i) {
      filters.push_back(filter.items()[i].text());
      // Parameters pair with filters by position, and a null fills a gap so that both lists stay
      // equally long.
      paramList.push_back(params.isArray() && i < params.items().size() ? params.items()[i]
                                                                        : Object());
    }
  }
  std::string data = stream.streamData();
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (filters[i] != "FlateDecode" && filters[i] != "Fl") return std::nullopt;
    std::optional<std::string> inflated = inflateData(data);
    if (!inflated) return std::nullopt;
    const Object p = resolve(paramList[i]);
    std::optional<std::string> plain = unpredict(*inflated, p.isDict() ? &p : nullptr);
    if (!plain) return std::nullopt;
    data = std::move(*plain);
  }
  return data;
}

// Tells how large a stream becomes without holding the final result. Nothing is returned when the
// size exceeds the limit or an earlier layer cannot be decoded; something that is not a stream
// counts as 0. Predictors are not undone, so their row bytes are included.
std::optional<std::uint64_t> CosFile::decodedSize(const Object& stream, std::uint64_t limit) const {
  if (!stream.isStream()) return 0;
  const Object filter = resolve(stream.get("Filter") ? *stream.get("Filter") : Object());
  std::vector<std::string> filters;
  if (filter.isName()) filters.push_back(filter.text());
  if (filter.isArray())
    for (const Object& f : filter.items())
      filters.push_back(resolve(f).text());
  std::string data = stream.streamData();
  // Flate after Flate: each but the last decoded (within the stream bound), the last counted.
  std::size_t i = 0;
  // Stops at the first filter that is not Flate, and the data is then measured as it stands. For
  // FlateDecode followed by DCTDecode, the result is the size of the JPEG data, not of its pixels.
  for (; i + 1 < filters.size(); ++i) {
    if (filters[i] != "FlateDecode" && filters[i] != "Fl") break;
    std::optional<std::string> inflated = inflateData(data);
    if (!inflated) return std::nullopt;
    data = std::move(*inflated);
  }
  if (i < filters.size() && (filters[i] == "FlateDecode" || filters[i] == "Fl"))
    return inflatedSize(data, limit);
  if (data.size() > limit) return std::nullopt;
  return data.size();
}

}  // namespace pf::pdf::cos
