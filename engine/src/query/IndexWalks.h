#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

// The word index's answers for one expression over consecutive ranges of records, read by
// one statement that walks each word's list of records once, in record order, from range to
// range. Asked for each range on its own, the index would reach the range's first record by
// walking every word's list from its start (lists of a few pages have no index of their own),
// so that each range would cost more the further along the library it lies.
//
// The statement stays open between the calls of a search run in slices, which keeps the
// connection's snapshot: the connection lets it go before it writes, copies its log or
// closes (SqliteConnection::HeldRead), and it lets itself go at its end, at a range before
// the one it reached, and with the walks. A walk let go opens again where it stopped.
class IndexWalks {
 public:
  IndexWalks();
  ~IndexWalks();
  IndexWalks(const IndexWalks&) = delete;
  IndexWalks& operator=(const IndexWalks&) = delete;

  // The records numbered `first` to `last` that the index finds for `expression`, in
  // order, into `out`.
  Store::Status rows(Store::Library& library, const std::string& expression, Store::RecNo first,
                     Store::RecNo last, std::vector<Store::RecNo>& out);
  // Ends every walk: the search ends, starts again or runs where none may stay open.
  void clear();
  // Whether a statement is open now, and how many were opened so far (for tests).
  bool holding() const;
  int opened() const { return opened_; }

 private:
  class Walk;
  Walk* walkFor(const std::string& expression);

  std::vector<std::unique_ptr<Walk>> walks_;
  std::uint64_t uses_ = 0;  // the last use's number, to tell the walk used longest ago
  int opened_ = 0;
};

}  // namespace OZ::Query
