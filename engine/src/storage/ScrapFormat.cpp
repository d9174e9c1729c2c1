/*
 * Turns a set of records, or the numbers of records by library, into a flat run of bytes and back.
 * The write functions push every value through one ScrapWriter into the caller's sink, and the
 * read functions pull the same values in the same order through one ScrapReader. No field carries
 * a tag, so a change to the order or width on one side needs the same change on the other, and a
 * new version number. Both helpers remember their first failure and do nothing more after it.
 */
#include "engine/src/storage/ScrapFormat.h"

#include <algorithm>
#include <cstring>

namespace OZ::Store {

namespace {

// Exactly eight characters with no closing zero, so these are compared by memcmp and never as C
// strings. The two differ so that one form is refused when read as the other.
constexpr char kScrapRecordsMagic[8] = {'R', 'F', 'L', 'M', 'S', 'R', 'E', 'C'};
constexpr char kScrapIdsMagic[8] = {'R', 'F', 'L', 'M', 'R', 'I', 'D', 'S'};
// Limits that no real clipboard reaches; a larger value is damage or malice.
constexpr std::uint64_t kScrapMaxXml = 64u << 20;
constexpr std::uint64_t kScrapMaxText = 64u << 10;
constexpr std::uint64_t kScrapMaxCount = 10'000'000;
constexpr std::uint64_t kScrapMaxFiles = 100'000;
constexpr std::uint64_t kScrapMaxFields = 1'000;
constexpr std::uint64_t kScrapMaxFieldId = 0xFFFF;
constexpr std::size_t kScrapChunk = 64u << 10;

// One answer for every read failure: a short input, a value over its limit, a wrong magic or
// another version.
Status damagedScrap() {
  return Status::error(HVServices::kErrMemory,
                       "The references on the clipboard are damaged or incomplete.");
}

class ScrapWriter {
 public:
  explicit ScrapWriter(const ScrapFormat::WriteFn& out) : out_(out) {}
  void bytes(const void* data, std::size_t size) {
    // After one refused write nothing more reaches the sink, which lets the callers write on
    // unchecked and ask result() once at the end. An empty text calls the sink only for its
    // length.
    if (ok_ && size > 0) ok_ = out_(data, size);
  }
  void word(std::uint64_t value) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
      b[i] = static_cast<unsigned char>(value >> (8 * i));
    bytes(b, 8);
  }
  void text(const std::string& t) {
    word(t.size());
    bytes(t.data(), t.size());
  }
  Status result() const {
    return ok_ ? Status::ok()
               : Status::error(HVServices::kErrGeneric,
                               "The references could not be put on the clipboard.");
  }

 private:
  const ScrapFormat::WriteFn& out_;
  bool ok_ = true;
};

class ScrapReader {
 public:
  explicit ScrapReader(const ScrapFormat::ReadFn& in) : in_(in) {}
  bool bytes(void* data, std::size_t size) { return ok_ && (size == 0 || (ok_ = in_(data, size))); }
  bool word(std::uint64_t& value) {
    unsigned char b[8];
    if (!bytes(b, 8)) return false;
    value = 0;
    for (int i = 0; i < 8; ++i)
      value |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return true;
  }
  bool count(std::uint64_t& value, std::uint64_t limit) {
    // Going over the limit also clears ok_, so every later read fails too, just as after a short
    // input.
    return word(value) && (value <= limit || (ok_ = false));
  }
  // A text of at most `limit` bytes, read in chunks so that a length the data
  // does not hold fails at the end of the data, not at an allocation.
  bool text(std::string& t, std::uint64_t limit) {
    std::uint64_t size = 0;
    if (!count(size, limit)) return false;
    t.clear();
    while (size > 0) {
      // A text of 150,000 bytes arrives as 65,536, 65,536 and 18,928. The string grows only by the
      // next piece, and on failure it keeps what was read so far, so the caller must drop it.
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(size, kScrapChunk));
      const std::size_t at = t.size();
      t.resize(at + piece);
      if (!bytes(t.data() + at, piece)) return false;
      size -= piece;
    }
    return true;
  }
  bool header(const char (&magic)[8]) {
    char m[8];
    unsigned char v[4];
    if (!bytes(m, 8) || !bytes(v, 4)) return false;
    const std::uint32_t version =
        static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 8 |
        static_cast<std::uint32_t>(v[2]) << 16 | static_cast<std::uint32_t>(v[3]) << 24;
    // Only an exact version match passes, so raising kVersion makes this reader refuse the older
    // form.
    return (std::memcmp(m, magic, 8) == 0 && version == ScrapFormat::kVersion) || (ok_ = false);
  }

 private:
  const ScrapFormat::ReadFn& in_;
  bool ok_ = true;
};

void writeScrapHeader(ScrapWriter& w, const char (&magic)[8]) {
  w.bytes(magic, 8);
  // The version takes four bytes, not the eight of word(), so header() must read it by hand as
  // well.
  const unsigned char v[4] = {ScrapFormat::kVersion & 0xff, (ScrapFormat::kVersion >> 8) & 0xff,
                              (ScrapFormat::kVersion >> 16) & 0xff,
                              (ScrapFormat::kVersion >> 24) & 0xff};
  w.bytes(v, 4);
}

}  // namespace

Status ScrapFormat::write(const Records& records, const WriteFn& out) {
  ScrapWriter w(out);
  writeScrapHeader(w, kScrapRecordsMagic);
  w.text(records.token);
  w.word(records.records.size());
  for (const Record& r : records.records) {
    w.text(r.xml);
    w.text(r.libraryId);
    w.word(r.files.size());
    for (const File& f : r.files) {
      const unsigned char kind = f.kind;
      w.bytes(&kind, 1);
      w.text(f.text);
      w.text(f.held);
      w.text(f.original);
    }
    w.word(r.fields.size());
    for (const auto& [id, text] : r.fields) {
      w.word(static_cast<std::uint64_t>(id));
      w.text(text);
    }
  }
  return w.result();
}

Status ScrapFormat::read(const ReadFn& in, Records& records) {
  // Emptied first, so nothing the caller had is mixed in. After a failure it may hold the records
  // read before the damage, so only an ok status makes it usable.
  records = {};
  ScrapReader r(in);
  std::uint64_t count = 0;
  if (!r.header(kScrapRecordsMagic) || !r.text(records.token, kScrapMaxText) ||
      !r.count(count, kScrapMaxCount))
    return damagedScrap();
  // The count is not used to reserve room: the list grows only as records really arrive.
  for (std::uint64_t i = 0; i < count; ++i) {
    Record record;
    std::uint64_t files = 0;
    if (!r.text(record.xml, kScrapMaxXml) || !r.text(record.libraryId, kScrapMaxText) ||
        !r.count(files, kScrapMaxFiles))
      return damagedScrap();
    for (std::uint64_t j = 0; j < files; ++j) {
      File file;
      unsigned char kind = 0;
      // Checked before the cast, so no value outside the enum gets in. A new kind after kFigure
      // must move this bound.
      if (!r.bytes(&kind, 1) || kind > File::kFigure || !r.text(file.text, kScrapMaxText) ||
          !r.text(file.held, kScrapMaxText) || !r.text(file.original, kScrapMaxText))
        return damagedScrap();
      file.kind = static_cast<File::Kind>(kind);
      record.files.push_back(std::move(file));
    }
    std::uint64_t fields = 0;
    if (!r.count(fields, kScrapMaxFields)) return damagedScrap();
    for (std::uint64_t j = 0; j < fields; ++j) {
      std::uint64_t id = 0;
      std::string text;
      // Field texts get the 64 MiB limit of the record XML, not the 64 KiB one of ids and paths.
      if (!r.count(id, kScrapMaxFieldId) || !r.text(text, kScrapMaxXml)) return damagedScrap();
      record.fields.emplace_back(static_cast<FieldId>(id), std::move(text));
    }
    records.records.push_back(std::move(record));
  }
  return Status::ok();
}

Status ScrapFormat::write(const Ids& ids, const WriteFn& out) {
  ScrapWriter w(out);
  writeScrapHeader(w, kScrapIdsMagic);
  w.word(ids.libraries.size());
  for (const auto& [library, recnos] : ids.libraries) {
    w.text(library);
    w.word(recnos.size());
    for (RecNo recno : recnos)
      w.word(static_cast<std::uint64_t>(recno));
  }
  return w.result();
}

Status ScrapFormat::read(const ReadFn& in, Ids& ids) {
  ids = {};
  ScrapReader r(in);
  std::uint64_t libraries = 0;
  if (!r.header(kScrapIdsMagic) || !r.count(libraries, kScrapMaxCount)) return damagedScrap();
  for (std::uint64_t i = 0; i < libraries; ++i) {
    std::pair<std::string, std::vector<RecNo>> entry;
    std::uint64_t count = 0;
    if (!r.text(entry.first, kScrapMaxText) || !r.count(count, kScrapMaxCount))
      return damagedScrap();
    for (std::uint64_t j = 0; j < count; ++j) {
      std::uint64_t recno = 0;
      // Record numbers go through word(), not count(): no limit applies to them, so only a short
      // input fails here.
      if (!r.word(recno)) return damagedScrap();
      entry.second.push_back(static_cast<RecNo>(recno));
    }
    ids.libraries.push_back(std::move(entry));
  }
  return Status::ok();
}

}  // namespace OZ::Store
