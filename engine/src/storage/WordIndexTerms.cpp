#include "engine/src/storage/WordIndexTerms.h"

#include <algorithm>

#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/WordIndexStructure.h"

namespace OZ::Store {

namespace {

// A page of a segment is kept in the index's data table under the segment's number
// shifted past the page number's bits and the doclist index's.
constexpr int kPageIdShift = 37;
// Words of the index proper begin with this byte; those of any index of prefixes
// follow them, each with a byte of its own.
constexpr char kMainIndexByte = '0';

Status pageNotKnown() {
  return Status::ok();  // the caller reads the index's own listing instead
}

}  // namespace

struct WordIndexTerms::Cursor {
  std::uint64_t segment = 0, page = 0, lastPage = 0;
  std::vector<std::string> words;  // of the page, as the index keeps them
  std::size_t at = 0;
  std::string pageLast;   // the page's last word, whatever its index
  bool lastRead = false;  // no later page holds a word of the index proper
  bool done = false;      // no word of the index proper is left
};

struct WordIndexTerms::Statements {
  SqliteStatement page, from, following;
};

WordIndexTerms::WordIndexTerms() = default;
WordIndexTerms::~WordIndexTerms() = default;

void WordIndexTerms::pause() {
  st_.reset();
}

Status WordIndexTerms::statements(SqliteConnection& db) {
  if (st_) return Status::ok();
  auto made = std::make_unique<Statements>();
  Status status = db.prepare("SELECT block FROM record_fts_data WHERE id=?1", made->page);
  if (!status) return status;
  // The segment's pages that hold words are listed by the first word on each (cut to
  // what tells it from the word before): the page that holds a word, and the next page
  // after one that holds words.
  status = db.prepare(
      "SELECT pgno FROM record_fts_idx WHERE segid=?1 AND term<=?2 ORDER BY term DESC LIMIT 1",
      made->from);
  if (!status) return status;
  status =
      db.prepare("SELECT pgno FROM record_fts_idx WHERE segid=?1 AND term>?2 ORDER BY term LIMIT 1",
                 made->following);
  if (!status) return status;
  st_ = std::move(made);
  return Status::ok();
}

Status WordIndexTerms::open(SqliteConnection& db, const std::string& layout, std::string_view after,
                            bool& known) {
  known = false;
  layout_ = layout;
  cursors_.clear();
  heap_.clear();
  last_.clear();
  IndexLayout::Structure structure;
  if (!IndexLayout::decodeStructure(layout, structure)) return pageNotKnown();
  Status status = statements(db);
  if (!status) return status;
  const std::string key = after.empty() ? std::string() : kMainIndexByte + std::string(after);
  for (const auto& level : structure.levels)
    for (const auto& segment : level.segments) {
      if (segment.pages() == 0) continue;
      Cursor c;
      c.segment = segment.id;
      c.lastPage = segment.lastPage;
      std::uint64_t start = segment.firstPage;
      if (!key.empty()) {
        SqliteStatement::Scope scope(st_->from);
        st_->from.bindInt(1, static_cast<std::int64_t>(segment.id));
        st_->from.bindBlob(2, key);
        if (st_->from.next(status, "read the word index"))
          start = std::max(start, static_cast<std::uint64_t>(st_->from.columnInt(0)) >> 1);
        if (!status) return status;
      }
      if (start > segment.lastPage) continue;
      bool pageKnown = false;
      status = readPage(db, c, start, key, pageKnown);
      if (!status || !pageKnown) return status;
      status = advance(db, c, pageKnown);
      if (!status || !pageKnown) return status;
      cursors_.push_back(std::move(c));
    }
  const auto later = [this](std::size_t a, std::size_t b) {
    return cursors_[a].words[cursors_[a].at] > cursors_[b].words[cursors_[b].at];
  };
  for (std::size_t i = 0; i < cursors_.size(); ++i)
    if (!cursors_[i].done) heap_.push_back(i);
  std::make_heap(heap_.begin(), heap_.end(), later);
  known = true;
  return Status::ok();
}

Status WordIndexTerms::readPage(SqliteConnection& db, Cursor& c, std::uint64_t page,
                                std::string_view after, bool& known) {
  known = false;
  Status status = statements(db);
  if (!status) return status;
  c.page = page;
  c.words.clear();
  c.at = 0;
  std::string block;
  {
    SqliteStatement::Scope scope(st_->page);
    st_->page.bindInt(1, static_cast<std::int64_t>((c.segment << kPageIdShift) + page));
    if (!st_->page.next(status, "read the word index")) return status ? pageNotKnown() : status;
    block = std::string(st_->page.columnBlob(0));
  }
  // A page: two bytes (where its first record number is), two bytes (where its list of
  // word places begins), the words and their lists, then the places of its words, each
  // a variable-length integer from the place before. The first word is kept whole, each
  // other as the bytes it shares with the one before and the bytes that follow.
  if (block.size() < 4) return pageNotKnown();
  const std::size_t end =
      (static_cast<unsigned char>(block[2]) << 8) | static_cast<unsigned char>(block[3]);
  if (end < 4 || end > block.size()) return pageNotKnown();
  std::size_t at = end;
  std::uint64_t place = 0;
  std::string word;
  bool first = true;
  while (at < block.size()) {
    std::uint64_t step = 0, shared = 0, length = 0;
    if (!IndexLayout::readVarint(block, at, step)) return pageNotKnown();
    place += step;
    if (place < 4 || place >= end) return pageNotKnown();
    std::size_t p = static_cast<std::size_t>(place);
    if (!first && !IndexLayout::readVarint(block, p, shared)) return pageNotKnown();
    if (!IndexLayout::readVarint(block, p, length) || shared > word.size() || p > end ||
        length > end - p)
      return pageNotKnown();
    word.resize(static_cast<std::size_t>(shared));
    word.append(block, p, static_cast<std::size_t>(length));
    if (!first && word <= c.pageLast) return pageNotKnown();  // words come in order
    first = false;
    c.pageLast = word;
    if (word.empty() || word[0] < kMainIndexByte) continue;
    if (word[0] > kMainIndexByte) {
      c.lastRead = true;
      break;
    }
    if (word > after) c.words.push_back(word);
  }
  if (first) return pageNotKnown();  // a page listed as holding words holds some
  known = true;
  return Status::ok();
}

Status WordIndexTerms::advance(SqliteConnection& db, Cursor& c, bool& known) {
  known = true;
  while (c.at >= c.words.size()) {
    if (c.lastRead) {
      c.done = true;
      break;
    }
    Status status = statements(db);
    if (!status) return status;
    std::uint64_t next = 0;
    {
      SqliteStatement::Scope scope(st_->following);
      st_->following.bindInt(1, static_cast<std::int64_t>(c.segment));
      st_->following.bindBlob(2, c.pageLast);
      if (!st_->following.next(status, "read the word index")) {
        if (!status) return status;
        c.lastRead = true;
        continue;
      }
      next = static_cast<std::uint64_t>(st_->following.columnInt(0)) >> 1;
    }
    if (next > c.lastPage) {
      c.lastRead = true;
      continue;
    }
    if (next <= c.page) {
      known = false;
      return Status::ok();
    }
    status = readPage(db, c, next, {}, known);
    if (!status || !known) return status;
  }
  if (c.done) c.words.clear();
  return Status::ok();
}

Status WordIndexTerms::next(SqliteConnection& db, std::string& word, bool& got, bool& known) {
  got = false;
  known = true;
  const auto later = [this](std::size_t a, std::size_t b) {
    return cursors_[a].words[cursors_[a].at] > cursors_[b].words[cursors_[b].at];
  };
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const std::size_t i = heap_.back();
    heap_.pop_back();
    Cursor& c = cursors_[i];
    std::string taken = std::move(c.words[c.at]);
    ++c.at;
    Status status = advance(db, c, known);
    if (!status || !known) return status;
    if (!c.done) {
      heap_.push_back(i);
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
    // A word in several segments is given once.
    if (taken == last_) continue;
    last_ = std::move(taken);
    word.assign(last_, 1);
    got = true;
    return Status::ok();
  }
  return Status::ok();
}

}  // namespace OZ::Store
