/*
 * Holds an Office package in memory: read() expands a zip archive into named parts, callers look
 * up and change them, and write() makes a new archive in the same order. A part is held whole in
 * parts_, or deflated in packed_ with a null entry in parts_, until bytes() asks for it again.
 * Strict packages are translated to Transitional names on reading and back on writing, so the code
 * between sees one form. Content types and relationships are XML parts too, parsed and serialized
 * again for each change; setBytes() and remove() drop what was cached from the old bytes.
 */
#include "platform/word/src/Package.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace pf::word::detail {

namespace {

// What a package may hold, counted as its parts expand, never as the archive declares them.
// Word opens no file over 512 MB; XML parts, which become trees, are held far smaller,
// since a tree takes many times the bytes of its text and a few hundred kilobytes of
// archive can expand to gigabytes.
constexpr std::size_t kMaxPart = 256u << 20;
constexpr std::size_t kMaxXmlPart = 64u << 20;
constexpr std::size_t kMaxTotal = 512u << 20;

const char* kContentTypes = "[Content_Types].xml";

// The namespaces and relationship types whose names differ between the Strict and the
// Transitional forms; the more specific names come first.
constexpr std::pair<std::string_view, std::string_view> kStrictNames[] = {
    {"http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships/customProperties",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"http://purl.oclc.org/ooxml/officeDocument/extendedProperties",
     "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/customProperties",
     "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes",
     "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"},
    {"http://purl.oclc.org/ooxml/officeDocument/math",
     "http://schemas.openxmlformats.org/officeDocument/2006/math"},
    {"http://purl.oclc.org/ooxml/officeDocument/sharedTypes",
     "http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes"},
    {"http://purl.oclc.org/ooxml/officeDocument/bibliography",
     "http://schemas.openxmlformats.org/officeDocument/2006/bibliography"},
    {"http://purl.oclc.org/ooxml/officeDocument/customXml",
     "http://schemas.openxmlformats.org/officeDocument/2006/customXml"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main",
     "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
     "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/main",
     "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"http://purl.oclc.org/ooxml/drawingml/picture",
     "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"http://purl.oclc.org/ooxml/drawingml/chart",
     "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"http://purl.oclc.org/ooxml/drawingml/diagram",
     "http://schemas.openxmlformats.org/drawingml/2006/diagram"},
    {"http://purl.oclc.org/ooxml/schemaLibrary/main",
     "http://schemas.openxmlformats.org/schemaLibrary/2006/main"},
};
// Finding this type in the package's own relationships is what marks the whole package as Strict.
constexpr std::string_view kStrictRelOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// Rewrites every name of one form into the other (toStrict: Transitional into Strict).
std::string translateNames(const std::string& in, bool toStrict) {
  const std::string_view lead =
      toStrict ? "http://schemas.openxmlformats.org/" : "http://purl.oclc.org/ooxml/";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = in.find(lead); at != std::string::npos; at = in.find(lead, at + 1)) {
    const std::string_view rest = std::string_view(in).substr(at);
    // The first match wins, hence the order of the table. Only the matched beginning is replaced:
    // a Strict type ending in relationships/officeDocument is changed by the plain relationships
    // entry and keeps its /officeDocument ending.
    for (const auto& [strict, transitional] : kStrictNames) {
      const std::string_view have = toStrict ? transitional : strict;
      if (!rest.starts_with(have)) continue;
      out.append(in, from, at - from);
      out += toStrict ? strict : transitional;
      from = at + have.size();
      // The loop searches from at + 1, so this resumes right after the replaced name. A name with
      // no match stays in the text and is copied along with the next piece.
      at = from - 1;
      break;
    }
  }
  // No name is empty, so from is still 0 only when nothing was replaced.
  if (from == 0) return in;
  out.append(in, from, std::string::npos);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: tolower() is undefined for negative values, which bytes
  // above 127 give where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The parts the model reads into trees.
bool isXmlPart(std::string_view name) {
  const std::string n = lower(name);
  return endsWith(n, ".xml") || endsWith(n, ".rels");
}

// A new file beside path under a name nobody can foresee, made by this call only (a link or
// file planted under that name makes it try another); its descriptor, or -1.
int createBeside(const std::filesystem::path& path, std::filesystem::path& made) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[12];
    // A short or failed read of random bytes gives up instead of using a name that could be
    // guessed.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string suffix = ".saving-";
    for (unsigned char r : random)
      suffix += kLetters[r % (sizeof kLetters - 1)];
    // Staying in the same folder keeps the file on one file system, so write() can later rename it
    // over the target. The name is the full target name, ".saving-" and 12 letters or digits.
    made = path;
    made += suffix;
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; any other error, such as a folder that
    // cannot be written, would come back each time.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The bytes inflated from packed, given to put a megabyte at a time; false when they are not
// the deflated bytes of size bytes.
bool inflatePieces(const std::string& packed, std::size_t size,
                   const std::function<void(std::string_view)>& put) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  // The buffer is never larger than the part. For size 0 it is empty, the loop does not run and
  // the result is true.
  std::string piece(std::min<std::size_t>(size, 1 << 20), '\0');
  std::size_t made = 0;
  int r = Z_OK;
  while (r == Z_OK && made < size) {
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    r = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = piece.size() - z.avail_out;
    made += got;
    // Pieces are handed on before the whole is known to be good, so a caller must discard what it
    // received when the result is false.
    if (got > 0) put(std::string_view(piece.data(), got));
  }
  inflateEnd(&z);
  // Z_OK counts as well, since the last byte can come out before zlib has read the end of the
  // stream. Input that stops early leaves made below size and fails.
  return made == size && (r == Z_STREAM_END || r == Z_OK);
}

}  // namespace

std::optional<Package> Package::read(const std::filesystem::path& path, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Package> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // Once the archive is open, each failure sets ok and why and breaks out of the loop, so that
  // unzClose() below is reached before fail() returns.
  unzFile uf = unzOpen64(path.c_str());
  if (!uf) return fail("not a zip archive");
  Package pkg;
  std::size_t total = 0;
  bool ok = true;
  std::string why;
  for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = false, why = "unreadable entry";
      break;
    }
    // The limit follows from the name alone, whatever content type the package gives the part.
    const std::size_t limit = isXmlPart(name) ? kMaxXmlPart : kMaxPart;
    auto tooLarge = [&](std::size_t size) {
      if (size > limit)
        why = std::string("part ") + name + " expands to more than " + std::to_string(limit >> 20) +
              " MB";
      else if (total + size > kMaxTotal)
        why = "the parts expand to more than " + std::to_string(kMaxTotal >> 20) + " MB";
      else
        return false;
      return true;
    };
    // Refuses on the declared size before anything is expanded. Capping it at kMaxTotal + 1 still
    // trips the check and keeps total + size from overflowing.
    if (tooLarge(static_cast<std::size_t>(
            std::min<unsigned long long>(info.uncompressed_size, kMaxTotal + 1)))) {
      ok = false;
      break;
    }
    if (unzOpenCurrentFile(uf) != UNZ_OK) {
      ok = false, why = std::string("cannot open entry ") + name;
      break;
    }
    // The room grows with what the entry holds: the size it declares is only believed
    // once the data has come.
    const auto declared = static_cast<std::size_t>(info.uncompressed_size);
    std::string data;
    data.reserve(std::min<std::size_t>(declared, 1 << 20));
    std::vector<char> chunk(1 << 16);
    int got = 0;
    // Data never grows past declared, so the subtraction cannot wrap and the limits checked above
    // hold for the real bytes. An entry declared as 100 bytes that yields 101 stops with got above
    // 0 and counts as damaged.
    while ((got = unzReadCurrentFile(uf, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0 &&
           static_cast<std::size_t>(got) <= declared - data.size())
      data.append(chunk.data(), static_cast<std::size_t>(got));
    const bool clean = got == 0 && data.size() == declared;
    // Closing comes first in the condition so that it happens in either case; it is also where the
    // unzip library reports a wrong checksum.
    if (unzCloseCurrentFile(uf) != UNZ_OK || !clean) {
      ok = false, why = std::string("damaged entry ") + name;
      break;
    }
    total += data.size();
    // The room a part grew into beyond its bytes would be held as long as the document.
    if (data.capacity() > data.size() + data.size() / 8) data.shrink_to_fit();
    std::string partName(name);
    // When two entries share a name the first one is kept, and order_ lists the name once.
    if (pkg.parts_.emplace(partName, std::make_shared<const std::string>(std::move(data))).second)
      pkg.order_.push_back(partName);
  }
  unzClose(uf);
  if (!ok) return fail(why);
  if (!pkg.has(kContentTypes)) return fail("no [Content_Types].xml: not an Office document");
  // Done before anyone can ask for a part, so no caller sees Strict names in an XML part.
  pkg.readStrict();
  return pkg;
}

// Turns a Strict package into Transitional form in memory. asRead_ keeps, for each XML part, the
// bytes read and their translation, by which stored() can tell whether a part was changed. Parts
// that are not XML stay as they are.
void Package::readStrict() {
  const std::string* rels = bytes(relsName(""));
  if (!rels || rels->find(kStrictRelOfficeDocument) == std::string::npos) return;
  strict_ = true;
  for (auto& [name, data] : parts_) {
    if (!isXmlPart(name)) continue;
    // Every XML part is remembered, also one without Strict names: written back untouched,
    // it must not gain them.
    auto transitional = std::make_shared<const std::string>(translateNames(*data, false));
    asRead_[name] = {data, transitional};
    data = std::move(transitional);
  }
  // Relationship lists parsed before the translation would still hold Strict types.
  relsRead_.clear();
}

// Gives the bytes to save for a part that is held whole. The result may refer to buffer, so the
// caller must keep buffer alive and unchanged while using it.
const std::string& Package::stored(const std::string& name, std::string& buffer) const {
  const Bytes& held = parts_.at(name);
  if (!strict_ || !isXmlPart(name)) return *held;
  // The pointer comparison settles an untouched part cheaply; comparing the text also covers a
  // part set again to the same content. Either way the exact bytes read go back, and only a
  // changed part is translated to Strict.
  auto it = asRead_.find(name);
  if (it != asRead_.end() && (it->second.second == held || *it->second.second == *held))
    return *it->second.first;
  buffer = translateNames(*held, true);
  return buffer;
}

// Saves into a temporary file beside the target and renames it at the end, so a failed save leaves
// the old file as it was. A writer in made takes precedence over the bytes held for that part; a
// name in made that the package does not hold is not written.
bool Package::write(const std::filesystem::path& path, std::string* error,
                    const std::map<std::string, PartWriter>& made) const {
  std::filesystem::path tmp;
  const int fd = createBeside(path, tmp);
  if (fd < 0) {
    if (error) *error = "cannot create a temporary file beside " + path.string();
    return false;
  }
  // The archive is written through the descriptor just made, never by name again.
  zlib_filefunc64_def io;
  fill_fopen64_filefunc(&io);
  // The library passes its first argument on to this function untouched. Here that is the address
  // of fd, not a path, and closing the stream later closes fd.
  io.zopen64_file = [](voidpf, const void* file, int) -> voidpf {
    return ::fdopen(*static_cast<const int*>(file), "wb");
  };
  zipFile zf = zipOpen2_64(&fd, APPEND_STATUS_CREATE, nullptr, &io);
  if (!zf) {
    ::close(fd);
    // A separate error code keeps remove() from throwing; the failure to report is the one that
    // came before.
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    if (error) *error = "cannot create " + tmp.string();
    return false;
  }
  bool ok = true;
  std::string why = "cannot write " + path.string();
  for (const auto& name : order_) {
    const auto writer = made.find(name);
    // A packed part is inflated as it is written.
    const auto packed =
        writer == made.end() && !parts_.at(name) ? packed_.find(name) : packed_.end();
    std::string buffer;
    const std::string* data =
        writer == made.end() && packed == packed_.end() ? &stored(name, buffer) : nullptr;
    zip_fileinfo zi{};
    // A fixed date keeps saved files comparable byte for byte.
    zi.tmz_date.tm_year = 1980;
    // The month stays 0, which is January, but day 0 would be no valid date.
    zi.tmz_date.tm_mday = 1;
    // A part made while it is written is never that large: its story would not open again.
    const bool large = (data && data->size() >= 0xffffffffu) ||
                       (packed != packed_.end() && packed->second.second >= 0xffffffffu);
    if (zipOpenNewFileInZip64(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, large ? 1 : 0) != ZIP_OK) {
      ok = false;
      break;
    }
    std::size_t written = 0;
    auto put = [&](std::string_view bytes) {
      written += bytes.size();
      // A part from a writer has no size known ahead and was opened in the 32-bit form, so it must
      // stop before 4 GB.
      if (!data && !large && written >= 0xffffffffu)
        ok = false, why = "part " + name + " is too large";
      // After a failure ok stays false and further pieces are dropped, so a writer may run on
      // without adding to the archive.
      for (std::size_t off = 0; ok && off < bytes.size();) {
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(bytes.size() - off, 1 << 20));
        if (zipWriteInFileInZip(zf, bytes.data() + off, chunk) != ZIP_OK) ok = false;
        off += chunk;
      }
    };
    if (data) {
      put(*data);
    } else if (packed != packed_.end()) {
      if (!inflatePieces(*packed->second.first, packed->second.second, put))
        ok = false, why = "part " + name + " is damaged in memory";
    } else {
      // The archive is closed and the temporary file removed whatever happens.
      try {
        writer->second(put);
      } catch (const std::exception& e) {
        ok = false, why = "cannot write part " + name + ": " + e.what();
      }
    }
    // The entry is closed after a failure too, before the loop ends.
    if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
    if (!ok) break;
  }
  // This writes the archive's directory and closes the file, so it has to come before the rename
  // and its result decides whether the rename happens.
  if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
  std::error_code ec;
  // Puts the finished file in place of the old one in one step.
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    if (error) *error = why;
    return false;
  }
  return true;
}

// Returns null for an unknown part and throws when a packed one does not inflate to its recorded
// size. The pointer is meant for short use: setting, removing or packing the part may free the
// string behind it.
const std::string* Package::bytes(std::string_view name) const {
  auto it = parts_.find(std::string(name));
  if (it == parts_.end()) return nullptr;
  if (!it->second) {
    // Asked for again: kept whole from now on.
    const auto& [deflated, size] = packed_.at(it->first);
    std::string whole;
    whole.reserve(size);
    if (!inflatePieces(*deflated, size, [&whole](std::string_view piece) { whole += piece; }))
      throw std::runtime_error("part " + it->first + " is damaged in memory");
    it->second = std::make_shared<const std::string>(std::move(whole));
    // Erased only now, since deflated and size refer into this record.
    packed_.erase(it->first);
  }
  return it->second.get();
}

// Swaps a large part for its deflated form until bytes() wants it. Parts under 64 KB stay whole,
// and so do those of a Strict package: write() inflates a packed part straight into the archive,
// past the translation in stored().
void Package::pack(const std::string& name) {
  auto it = parts_.find(name);
  if (strict_ || it == parts_.end() || !it->second || it->second->size() < (64u << 10)) return;
  const std::string& whole = *it->second;
  // The bound leaves room for the worst case; compress2() then lowers length to what it used.
  uLongf length = compressBound(static_cast<uLong>(whole.size()));
  std::string deflated(length, '\0');
  // The fastest level: a part is packed as its document opens.
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &length,
                reinterpret_cast<const Bytef*>(whole.data()), static_cast<uLong>(whole.size()),
                Z_BEST_SPEED) != Z_OK ||
      length > whole.size() / 2)
    return;
  deflated.resize(length);
  deflated.shrink_to_fit();
  // The record is made before the entry is set to null, because whole refers to the string that
  // the entry holds.
  packed_[name] = {std::make_shared<const std::string>(std::move(deflated)), whole.size()};
  it->second = nullptr;
}

// Counts capacity, not size, since that is the memory taken. The Strict originals in asRead_ and
// the cached relationship lists are not in the sum.
std::size_t Package::bytesHeld() const {
  std::size_t held = 0;
  for (const auto& [name, data] : parts_)
    if (data) held += data->capacity();
  for (const auto& [name, data] : packed_)
    held += data.first->capacity();
  return held;
}

void Package::setBytes(const std::string& name, std::string data) {
  // A deflated copy of the old bytes must not outlive them, and if the part is a relationships
  // part its parsed list is out of date.
  packed_.erase(name);
  relsRead_.erase(name);
  auto [it, added] =
      parts_.insert_or_assign(name, std::make_shared<const std::string>(std::move(data)));
  // A replaced part keeps its place in the archive; a new one goes to the end.
  if (added) order_.push_back(name);
}

// Takes out the part alone. Its content type and the relationships that point to it stay, as does
// its own relationships part.
void Package::remove(const std::string& name) {
  packed_.erase(name);
  relsRead_.erase(name);
  parts_.erase(name);
  order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

// Looks the part up in the content types, ignoring case. An Override for its name wins at once,
// wherever it stands; otherwise the Default for its extension applies, the last one if several
// match. For word/document.xml that means /word/document.xml first, then xml. Empty when nothing
// matches.
std::string Package::contentType(std::string_view name) const {
  const std::string* ct = bytes(kContentTypes);
  if (!ct) return {};
  auto doc = xml::parse(*ct);
  if (!doc) return {};
  std::string partName = "/";
  partName += name;
  std::string ext;
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) ext = lower(name.substr(dot + 1));
  std::string byDefault;
  for (const auto& c : doc->root->children) {
    if (c->kind != xml::Node::Kind::Element) continue;
    if (c->name == "Override" && lower(c->attrOr("PartName")) == lower(partName))
      return c->attrOr("ContentType");
    if (c->name == "Default" && lower(c->attrOr("Extension")) == ext)
      byDefault = c->attrOr("ContentType");
  }
  return byDefault;
}

void Package::setOverride(const std::string& partName, const std::string& contentType) {
  auto doc = xml::parse(*bytes(kContentTypes));
  const std::string full = "/" + partName;
  for (auto& c : doc->root->children)
    if (c->isElement("Override") && lower(c->attrOr("PartName")) == lower(full)) {
      // With the right type already there, the part is not serialized again and keeps its bytes as
      // read.
      if (c->attrOr("ContentType") == contentType) return;
      c->setAttr("ContentType", contentType);
      setBytes(kContentTypes, xml::serialize(*doc));
      return;
    }
  auto o = xml::Node::element("Override");
  o->setAttr("PartName", full);
  o->setAttr("ContentType", contentType);
  doc->root->children.push_back(o);
  setBytes(kContentTypes, xml::serialize(*doc));
}

void Package::ensureDefault(const std::string& extension, const std::string& contentType) {
  auto doc = xml::parse(*bytes(kContentTypes));
  // An existing Default stays even when it names another content type, since other parts may rely
  // on it.
  for (auto& c : doc->root->children)
    if (c->isElement("Default") && lower(c->attrOr("Extension")) == lower(extension)) return;
  auto d = xml::Node::element("Default");
  d->setAttr("Extension", extension);
  d->setAttr("ContentType", contentType);
  // Goes in at the front, ahead of the Override elements.
  doc->root->children.insert(doc->root->children.begin(), d);
  setBytes(kContentTypes, xml::serialize(*doc));
}

// For word/document.xml this gives word/_rels/document.xml.rels; an empty source stands for the
// package itself.
std::string Package::relsName(std::string_view source) {
  if (source.empty()) return "_rels/.rels";
  auto slash = source.rfind('/');
  std::string folder =
      slash == std::string_view::npos ? "" : std::string(source.substr(0, slash + 1));
  std::string file(slash == std::string_view::npos ? source : source.substr(slash + 1));
  return folder + "_rels/" + file + ".rels";
}

std::vector<Relationship> Package::relationships(std::string_view source) const {
  const std::string name = relsName(source);
  // The cache is keyed by the name of the relationships part, the same name under which setBytes()
  // and remove() drop it.
  if (auto it = relsRead_.find(name); it != relsRead_.end()) return *it->second;
  std::vector<Relationship> out;
  const std::string* b = bytes(name);
  // A missing or malformed part gives an empty list that is not cached, so the next call looks
  // again.
  if (!b) return out;
  auto doc = xml::parse(*b);
  if (!doc) return out;
  for (const auto& c : doc->root->children)
    if (c->isElement("Relationship"))
      out.push_back({c->attrOr("Id"), c->attrOr("Type"), c->attrOr("Target"),
                     c->attrOr("TargetMode") == "External"});
  relsRead_[name] = std::make_shared<const std::vector<Relationship>>(out);
  return out;
}

std::string Package::addRelationship(std::string_view source, const std::string& type,
                                     const std::string& target, bool external) {
  const std::string name = relsName(source);
  std::optional<xml::Document> doc;
  if (const std::string* b = bytes(name)) doc = xml::parse(*b);
  // With no relationships part yet, or one that cannot be parsed, a new document is started.
  if (!doc) {
    doc.emplace();
    doc->hasDeclaration = true;
    doc->encoding = "UTF-8";
    doc->standalone = 1;
    doc->root = xml::Node::element("Relationships");
    doc->root->setAttr("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships");
  }
  int n = 1;
  std::string id;
  // Takes the lowest free number: with rId1 and rId3 present the new id is rId2. Nothing looks for
  // an equal target, so adding the same one twice gives two relationships.
  for (;; ++n) {
    id = "rId" + std::to_string(n);
    bool used = false;
    for (const auto& c : doc->root->children)
      if (c->isElement("Relationship") && c->attrOr("Id") == id) used = true;
    if (!used) break;
  }
  auto r = xml::Node::element("Relationship");
  r->setAttr("Id", id);
  r->setAttr("Type", type);
  r->setAttr("Target", target);
  if (external) r->setAttr("TargetMode", "External");
  doc->root->children.push_back(r);
  // Also creates the part if it was missing and drops the cached list, so the next relationships()
  // call includes the new entry.
  setBytes(name, xml::serialize(*doc));
  return id;
}

std::string Package::resolve(std::string_view source, std::string_view target) {
  // A target with a leading slash counts from the package root, and part names are held without
  // that slash.
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  auto slash = source.rfind('/');
  std::string base = slash == std::string_view::npos ? "" : std::string(source.substr(0, slash));
  std::vector<std::string> parts;
  auto push = [&](std::string_view p) {
    std::size_t i = 0;
    // Running while i equals the size also takes the last segment, which no slash follows. An
    // empty path gives one empty segment, which is skipped.
    while (i <= p.size()) {
      std::size_t j = p.find('/', i);
      if (j == std::string_view::npos) j = p.size();
      std::string seg(p.substr(i, j - i));
      if (seg == "..") {
        // Going up from the root has no effect, so the result never begins with "..".
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != ".") {
        parts.push_back(seg);
      }
      i = j + 1;
    }
  };
  // The source's folder comes first, then the target on top of it. From word/document.xml,
  // media/a.png gives word/media/a.png and ../media/a.png gives media/a.png.
  push(base);
  push(target);
  std::string out;
  for (const auto& p : parts)
    out += (out.empty() ? "" : "/") + p;
  return out;
}

// Follows the first relationship of the package that has the main document's type; empty when
// there is none. For a Strict package the types compared here are those readStrict() has already
// translated.
std::string Package::mainPart() const {
  for (const auto& r : relationships(""))
    if (r.type == kRelOfficeDocument) return resolve("", r.target);
  return {};
}

}  // namespace pf::word::detail
