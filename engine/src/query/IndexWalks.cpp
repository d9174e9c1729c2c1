#include "engine/src/query/IndexWalks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/src/storage/Library.h"

namespace OZ::Query {

namespace {

using Store::RecNo;
using Store::Status;

// In record order, which the word index gives as it walks its lists (no sorting).
constexpr const char* kWalkSql =
    "SELECT rowid FROM record_fts WHERE record_fts MATCH ?1 AND rowid >= ?2 ORDER BY rowid";

// The expressions of one query are few; more are those of an older state of the word list.
constexpr std::size_t kMostWalks = 8;

}  // namespace

class IndexWalks::Walk final : public Store::SqliteConnection::HeldRead {
 public:
  explicit Walk(std::string expression) : expression_(std::move(expression)) {}
  ~Walk() { letGo(); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  const std::string& expression() const { return expression_; }
  bool open() const { return connection_ != nullptr; }
  std::uint64_t lastUse = 0;

  Status rows(Store::Library& library, RecNo first, RecNo last, std::vector<RecNo>& out,
              int& opened) {
    out.clear();
    // The same range again (the expression twice in one query).
    if (first == answeredFirst_ && last == answeredLast_) {
      out = answered_;
      return Status::ok();
    }
    if (first < reached_) {
      // Behind the walk: from there again.
      letGo();
      ended_ = false;
      reached_ = first;
    }
    if (!ended_) {
      if (!open()) {
        Status status = library.db().prepare(kWalkSql, statement_);
        if (!status) return status;
        statement_.bindText(1, expression_);
        statement_.bindInt(2, std::max(first, reached_));
        connection_ = &library.db();
        connection_->hold(*this);
        ++opened;
      }
      Status status = take(first, last, out);
      if (!status) {
        letGo();
        return status;
      }
    }
    reached_ = last + 1;
    answeredFirst_ = first;
    answeredLast_ = last;
    answered_ = out;
    return Status::ok();
  }

  void letGo() override {
    if (connection_) connection_->release(*this);
    connection_ = nullptr;
    statement_ = Store::SqliteStatement();
    // Read in the snapshot let go: the walk reads it again.
    ahead_.reset();
  }

 private:
  // The statement's records from `first` to `last`; the first one past `last` waits for the
  // next range.
  Status take(RecNo first, RecNo last, std::vector<RecNo>& out) {
    if (ahead_) {
      if (*ahead_ > last) return Status::ok();
      if (*ahead_ >= first) out.push_back(*ahead_);
      ahead_.reset();
    }
    Status status;
    while (statement_.next(status, "search the word index")) {
      const RecNo recno = statement_.columnInt(0);
      if (recno < first) continue;
      if (recno > last) {
        ahead_ = recno;
        return Status::ok();
      }
      out.push_back(recno);
    }
    if (!status) return status;
    // Nothing more from here on: the statement ended, and so does its read.
    ended_ = true;
    letGo();
    return Status::ok();
  }

  std::string expression_;
  Store::SqliteStatement statement_;
  Store::SqliteConnection* connection_ = nullptr;  // while the statement is open
  RecNo reached_ = 0;                              // every record below it was answered
  std::optional<RecNo> ahead_;
  bool ended_ = false;
  RecNo answeredFirst_ = 1;
  RecNo answeredLast_ = 0;
  std::vector<RecNo> answered_;
};

IndexWalks::IndexWalks() = default;

IndexWalks::~IndexWalks() = default;

Status IndexWalks::rows(Store::Library& library, const std::string& expression, RecNo first,
                        RecNo last, std::vector<RecNo>& out) {
  return walkFor(expression)->rows(library, first, last, out, opened_);
}

IndexWalks::Walk* IndexWalks::walkFor(const std::string& expression) {
  for (auto& walk : walks_) {
    if (walk->expression() == expression) {
      walk->lastUse = ++uses_;
      return walk.get();
    }
  }
  if (walks_.size() >= kMostWalks) {
    walks_.erase(std::min_element(walks_.begin(), walks_.end(), [](const auto& a, const auto& b) {
      return a->lastUse < b->lastUse;
    }));
  }
  walks_.push_back(std::make_unique<Walk>(expression));
  walks_.back()->lastUse = ++uses_;
  return walks_.back().get();
}

void IndexWalks::clear() {
  walks_.clear();
}

bool IndexWalks::holding() const {
  return std::any_of(walks_.begin(), walks_.end(), [](const auto& walk) { return walk->open(); });
}

}  // namespace OZ::Query
