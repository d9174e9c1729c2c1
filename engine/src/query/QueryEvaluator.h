#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/src/query/FieldResolver.h"
#include "engine/src/query/QueryModel.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
class RefTypeTable;
}  // namespace OZ::Store

namespace OZ::Query {

class IndexWalks;
class QueryContext;

// Record numbers in ascending order, each once.
using RecSet = std::vector<Store::RecNo>;

// Runs an "OZQuery" over one library (or its trash), optionally within a list.
// Word and phrase criteria go through the word index and read only the records
// it names; ranges, empty fields and the record's own data read the table,
// limited to what earlier criteria of an AND chain left.
class QueryEvaluator {
 public:
  QueryEvaluator(Store::Library& library, const Store::RefTypeTable* types);

  // `within`, when given, is sorted and unique; the result is too.
  Store::Status run(std::string_view queryXml, Store::RecordScope scope, const RecSet* within,
                    RecSet& found);
  Store::Status run(const ParsedQuery& query, Store::RecordScope scope, const RecSet* within,
                    RecSet& found);

  // What the last run did, for tests: index queries made and rows read.
  struct Stats {
    int indexQueries = 0;
    std::int64_t rowsRead = 0;
  };
  const Stats& stats() const { return stats_; }

  // Limits the following runs to the records numbered `first` to `last`: a search in
  // slices runs the query over one range of records after another.
  void limitToRecords(Store::RecNo first, Store::RecNo last);
  // Within ranges, the word index answers through `walks` (null: each range asks it anew).
  void walkIndexWith(IndexWalks* walks) { walks_ = walks; }

  // What a run reads before it evaluates (the trash, the records deleted for good or not
  // indexed yet) and the word index's expression of each criterion. A search in slices keeps
  // them from one range to the next (it starts again, with them empty, whenever the records
  // change); records the idle turns index meanwhile are then read rather than taken from the
  // index, which answers the same.
  struct Kept {
    bool read = false;
    RecSet trashed;              // every trashed record of the library
    RecSet purged;               // records deleted for good, their rows not yet removed
    RecSet pending;              // records the word index does not hold yet
    RecSet stale;                // records whose words in the index are older than their text
    RecSet unindexed;            // both: the index cannot answer for them
    std::int64_t tableSize = 0;  // the highest record number: a bound on the table's size
    struct Expression {
      bool indexed = false;
      std::string text;
      bool exact = false;
      bool nothing = false;
    };
    // By criterion, of the query the runs are given (the same object each time).
    std::unordered_map<const QueryTerm*, Expression> expressions;
  };
  void keepBetweenRuns(Kept* kept) { kept_ = kept ? kept : &own_; }

 private:
  // The records a criterion may still match: the whole scope, or a set.
  struct Domain {
    bool all = true;
    RecSet set;
  };
  // Decides, for one row's field texts, whether the criterion holds.
  using RowTest = std::function<bool(Store::RecNo, const std::vector<std::string_view>&)>;

  Store::Status evaluate(const QueryNode& node, const Domain& domain, RecSet& out);
  Store::Status evaluateTerm(const QueryTerm& term, const Domain& domain, RecSet& out);
  Store::Status textTerm(const QueryTerm& term, const FieldSelection& field, const Domain& domain,
                         RecSet& out);
  Store::Status dateTerm(const QueryTerm& term, Store::FieldId field, const Domain& domain,
                         RecSet& out);
  Store::Status numberTerm(const QueryTerm& term, const Domain& domain, RecSet& out);
  Store::Status typeTerm(const QueryTerm& term, const Domain& domain, RecSet& out);
  // Records whose attached PDF files hold the term's text.
  Store::Status fileTextTerm(const QueryTerm& term, const Domain& domain, RecSet& out);
  Store::Status emptyTerm(const std::vector<std::string>& columns, const Domain& domain,
                          RecSet& out);

  // Rough cost of a subtree, to evaluate the cheaper side of an AND first.
  int cost(const QueryNode& node);
  bool usesIndex(const QueryTerm& term);

  // The word-index expression for a criterion; empty when the index cannot
  // narrow it. `exact` tells whether the index's answer needs no check.
  bool indexExpression(const QueryTerm& term, const FieldSelection& field, std::string& expression,
                       bool& exact, bool& nothing);
  // The same, made anew; `lasting` tells whether it holds for later ranges too (it did not
  // wait for a word list still being read).
  bool makeIndexExpression(const QueryTerm& term, const FieldSelection& field,
                           std::string& expression, bool& exact, bool& nothing, bool& lasting);
  Store::Status runIndex(const std::string& expression, RecSet& out);

  // Calls `test` for the rows of the domain with the given columns; collects
  // the rows it accepts.
  Store::Status scan(const std::vector<std::string>& columns, const Domain& domain,
                     const RowTest& test, RecSet& out);

  RecSet restrict(const RecSet& matches, const Domain& domain) const;
  // The records of the range the runs are limited to; all without a limit.
  RecSet limited(RecSet set) const;
  // The SQL condition on `column` for that range: empty, or " AND column BETWEEN ...".
  std::string limitCondition(const char* column) const;
  std::vector<std::string> columnsFor(const FieldSelection& field) const;

  // A search within a span of up to this many records reads them rather than make the
  // word list.
  static constexpr std::int64_t kReadRatherThanListUpTo = 16384;

  Store::Library& library_;
  const Store::RefTypeTable* types_;
  FieldResolver resolver_;
  QueryContext* context_ = nullptr;
  QueryOptions options_;
  Store::RecordScope scope_ = Store::RecordScope::Library;
  Kept own_;
  Kept* kept_ = &own_;
  Store::Status readStale();
  IndexWalks* walks_ = nullptr;
  bool limited_ = false;  // runs see only the records numbered first_ to last_
  Store::RecNo first_ = 0;
  Store::RecNo last_ = 0;
  Stats stats_;
};

}  // namespace OZ::Query
