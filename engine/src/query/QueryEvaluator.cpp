#include "engine/src/query/QueryEvaluator.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <unordered_set>

#include "engine/src/attachments/FileTextCache.h"
#include "engine/src/query/IndexWalks.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/query/QueryParser.h"
#include "engine/src/query/TextFold.h"
#include "engine/src/query/TextMatcher.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Query {

namespace {

using HVServices::kErrMemory;
using Store::FieldId;
using Store::Fields;
using Store::RecNo;
using Store::Status;

// Pieces of words that more words than this hold are not worth asking the
// index for; the rows are read instead.
constexpr std::size_t kMaxExpansion = 400;

RecSet intersect(const RecSet& a, const RecSet& b) {
  RecSet out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

RecSet unite(const RecSet& a, const RecSet& b) {
  RecSet out;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

RecSet subtract(const RecSet& a, const RecSet& b) {
  RecSet out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

void normalize(RecSet& set) {
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

bool contains(const RecSet& set, RecNo recno) {
  return std::binary_search(set.begin(), set.end(), recno);
}

std::string ftsQuoted(std::string_view token) {
  std::string out = "\"";
  for (char c : token) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A date criterion's value: "SSE-" and seconds since 1970, or a day as
// yyyy-MM-dd (local time). The moments [start, end) it stands for.
std::optional<std::pair<std::int64_t, std::int64_t>> dateRange(const std::wstring& value) {
  std::string text = Store::TextCodec::toUtf8(value);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.erase(0, 1);
  if (text.rfind("SSE-", 0) == 0) {
    const std::string digits = text.substr(4);
    if (digits.empty() || digits.size() > 15 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const std::int64_t seconds = std::stoll(digits);
    return std::make_pair(seconds, seconds + 1);
  }
  int year = 0, month = 0, day = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3)
    return std::nullopt;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  const std::time_t start = std::mktime(&tm);
  std::tm next{};
  next.tm_year = year - 1900;
  next.tm_mon = month - 1;
  next.tm_mday = day + 1;
  next.tm_isdst = -1;
  const std::time_t end = std::mktime(&next);
  if (start == static_cast<std::time_t>(-1) || end <= start) return std::nullopt;
  return std::make_pair(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
}

Status badValue(const std::wstring& value, const char* what) {
  return Status::error(kErrMemory, "The search value \"" + Store::TextCodec::toUtf8(value) +
                                       "\" is not " + what + ".");
}

std::optional<RecNo> recordNumberOf(const std::wstring& value) {
  std::wstring_view v(value);
  while (!v.empty() && v.front() == L' ')
    v.remove_prefix(1);
  while (!v.empty() && v.back() == L' ')
    v.remove_suffix(1);
  if (v.empty() || v.size() > 15) return std::nullopt;
  RecNo n = 0;
  for (wchar_t c : v) {
    if (c < L'0' || c > L'9') return std::nullopt;
    n = n * 10 + (c - L'0');
  }
  return n;
}

}  // namespace

QueryEvaluator::QueryEvaluator(Store::Library& library, const Store::RefTypeTable* types)
    : library_(library), types_(types), resolver_(types) {}

Status QueryEvaluator::run(std::string_view queryXml, Store::RecordScope scope,
                           const RecSet* within, RecSet& found) {
  ParsedQuery query;
  Status status = QueryParser::parse(queryXml, query);
  if (!status) return status;
  return run(query, scope, within, found);
}

Status QueryEvaluator::run(const ParsedQuery& query, Store::RecordScope scope, const RecSet* within,
                           RecSet& found) {
  found.clear();
  stats_ = Stats{};
  if (!query.root) return Status::error(kErrMemory, "The search has no criteria.");
  options_ = query.options;
  scope_ = scope;
  context_ = &QueryContext::of(library_);
  context_->prepare();
  if (kept_ == &own_) own_ = Kept{};
  return library_.read([&]() -> Status {
    if (!kept_->read) {
      kept_->trashed.clear();
      Store::SqliteStatement st;
      Status status = library_.db().prepare(
          "SELECT recno FROM record WHERE trashed=1 AND recno NOT IN"
          " (SELECT recno FROM record_purge) ORDER BY recno",
          st);
      if (!status) return status;
      status = st.each("read the trash", [&] { kept_->trashed.push_back(st.columnInt(0)); });
      if (!status) return status;
      // Records deleted for good whose rows (and words) are still being removed.
      kept_->purged.clear();
      status = library_.db().prepare("SELECT recno FROM record_purge ORDER BY recno", st);
      if (!status) return status;
      status =
          st.each("read the deleted records", [&] { kept_->purged.push_back(st.columnInt(0)); });
      if (!status) return status;
      kept_->pending.clear();
      status = library_.db().prepare(
          "SELECT 1 FROM sqlite_master WHERE type='table' AND name='fts_pending'", st);
      if (!status) return status;
      if (st.next(status, "read the records to index")) {
        status = library_.db().prepare("SELECT recno FROM fts_pending ORDER BY recno", st);
        if (!status) return status;
        status = st.each("read the records to index",
                         [&] { kept_->pending.push_back(st.columnInt(0)); });
        if (!status) return status;
      }
      if (Status stale = readStale(); !stale) return stale;
      Status sizeStatus = library_.db().prepare("SELECT coalesce(max(recno), 0) FROM record", st);
      if (!sizeStatus) return sizeStatus;
      kept_->tableSize = 0;
      sizeStatus = st.one("count records", kept_->tableSize);
      if (!sizeStatus) return sizeStatus;
      kept_->read = true;
    }
    Domain domain;
    if (within) {
      domain.all = false;
      domain.set = *within;
      normalize(domain.set);
      domain.set = restrict(domain.set, Domain{});
    } else if (scope_ == Store::RecordScope::Trash) {
      domain.all = false;
      domain.set = limited(kept_->trashed);
    }
    // Nothing outside the listed records' span can be found: the terms read that span only
    // (a batch of a pass over a large library costs the batch, not the library).
    // Within no records, nothing is found.
    if (within && domain.set.empty()) return Status::ok();
    const bool spanOfList = within && !limited_ && !domain.set.empty();
    if (spanOfList) limitToRecords(domain.set.front(), domain.set.back());
    Status evaluated = evaluate(*query.root, domain, found);
    if (spanOfList) limited_ = false;
    return evaluated;
  });
}

Status QueryEvaluator::readStale() {
  // Records a large batch edit changed: the index still holds their old
  // words until the idle turns index them again, so their rows are read.
  kept_->stale.clear();
  Store::SqliteStatement st;
  Status status = library_.db().prepare(
      "SELECT 1 FROM sqlite_master WHERE type='table' AND name='fts_stale'"
      " UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type='table' AND name='fts_stale'",
      st);
  if (!status) return status;
  if (st.next(status, "read the records to index again")) {
    status = library_.db().prepare("SELECT recno FROM fts_stale ORDER BY recno", st);
    if (!status) return status;
    status = st.each("read the records to index again",
                     [&] { kept_->stale.push_back(st.columnInt(0)); });
    if (!status) return status;
  }
  kept_->unindexed = kept_->stale.empty() ? kept_->pending : unite(kept_->pending, kept_->stale);
  return Status::ok();
}

RecSet QueryEvaluator::restrict(const RecSet& matches, const Domain& domain) const {
  if (!domain.all) return intersect(matches, domain.set);
  if (scope_ == Store::RecordScope::Trash) return limited(intersect(matches, kept_->trashed));
  return limited(subtract(subtract(matches, kept_->trashed), kept_->purged));
}

void QueryEvaluator::limitToRecords(RecNo first, RecNo last) {
  limited_ = true;
  first_ = first;
  last_ = last;
}

RecSet QueryEvaluator::limited(RecSet set) const {
  if (!limited_) return set;
  const auto begin = std::lower_bound(set.begin(), set.end(), first_);
  const auto end = std::upper_bound(begin, set.end(), last_);
  return RecSet(begin, end);
}

std::string QueryEvaluator::limitCondition(const char* column) const {
  if (!limited_) return {};
  return std::string(" AND ") + column + " BETWEEN " + std::to_string(first_) + " AND " +
         std::to_string(last_);
}

int QueryEvaluator::cost(const QueryNode& node) {
  switch (node.kind) {
    case QueryNode::Kind::Term:
      return usesIndex(node.term) ? 1 : 10;
    case QueryNode::Kind::And:
      return std::min(cost(*node.left), cost(*node.right));
    case QueryNode::Kind::Not:
      return cost(*node.left);
    case QueryNode::Kind::Or:
      return cost(*node.left) + cost(*node.right);
  }
  return 10;
}

bool QueryEvaluator::usesIndex(const QueryTerm& term) {
  FieldSelection field;
  if (!resolver_.resolve(term, field)) return false;
  if (!field.anyField && !Fields::isIndexed(field.field)) return false;
  if (isRange(term.comparison) || term.value.empty()) return false;
  std::string expression;
  bool exact = false;
  bool nothing = false;
  return indexExpression(term, field, expression, exact, nothing) || nothing;
}

Status QueryEvaluator::evaluate(const QueryNode& node, const Domain& domain, RecSet& out) {
  out.clear();
  if (!domain.all && domain.set.empty()) return Status::ok();
  switch (node.kind) {
    case QueryNode::Kind::Term:
      return evaluateTerm(node.term, domain, out);
    case QueryNode::Kind::Or: {
      RecSet left, right;
      Status status = evaluate(*node.left, domain, left);
      if (status) status = evaluate(*node.right, domain, right);
      if (!status) return status;
      out = unite(left, right);
      return Status::ok();
    }
    case QueryNode::Kind::And:
    case QueryNode::Kind::Not: {
      // AND may start with either side: the cheaper one narrows the other.
      const bool swap = node.kind == QueryNode::Kind::And && cost(*node.right) < cost(*node.left);
      const QueryNode& first = swap ? *node.right : *node.left;
      const QueryNode& second = swap ? *node.left : *node.right;
      Domain narrowed;
      narrowed.all = false;
      Status status = evaluate(first, domain, narrowed.set);
      if (!status) return status;
      if (narrowed.set.empty()) return Status::ok();
      RecSet matched;
      status = evaluate(second, narrowed, matched);
      if (!status) return status;
      out =
          node.kind == QueryNode::Kind::And ? std::move(matched) : subtract(narrowed.set, matched);
      return Status::ok();
    }
  }
  return Status::ok();
}

std::vector<std::string> QueryEvaluator::columnsFor(const FieldSelection& field) const {
  std::vector<std::string> columns;
  if (field.anyField) {
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      const FieldId id = Fields::idAtSlot(slot);
      if (Fields::isIndexed(id)) columns.push_back(Store::Schema::columnName(id));
    }
  } else {
    columns.push_back(Store::Schema::columnName(field.field));
  }
  return columns;
}

Status QueryEvaluator::evaluateTerm(const QueryTerm& term, const Domain& domain, RecSet& out) {
  FieldSelection field;
  Status status = resolver_.resolve(term, field);
  if (!status) return status;
  if (field.fileText) {
    RecSet inFiles;
    status = fileTextTerm(term, domain, inFiles);
    if (!status || !field.anyField) {
      out = std::move(inFiles);
      return status;
    }
    status = textTerm(term, field, domain, out);
    if (status) out = unite(out, inFiles);
    return status;
  }
  if (!field.anyField) {
    if (field.field == Fields::kAdded || field.field == Fields::kModified)
      return dateTerm(term, field.field, domain, out);
    if (field.field == Fields::kRecordNumber) return numberTerm(term, domain, out);
    if (field.field == Fields::kType) return typeTerm(term, domain, out);
  }
  status = textTerm(term, field, domain, out);
  if (!status) return status;
  // With the record number optional, a number also finds the record that has it.
  if (options_.recNumOptional && field.anyField &&
      (term.comparison == Comparison::Contains || term.comparison == Comparison::Is)) {
    if (auto n = recordNumberOf(term.value)) {
      Store::SqliteStatement st;
      status = library_.db().prepare(
          "SELECT 1 FROM record WHERE recno=?1 AND recno NOT IN (SELECT recno FROM record_purge)",
          st);
      if (!status) return status;
      st.bindInt(1, *n);
      if (st.next(status, "find a record") && !contains(out, *n)) {
        RecSet one = restrict({*n}, domain);
        if (!one.empty()) out = unite(out, one);
      }
    }
  }
  return Status::ok();
}

bool QueryEvaluator::indexExpression(const QueryTerm& term, const FieldSelection& field,
                                     std::string& expression, bool& exact, bool& nothing) {
  const bool keeps = kept_ != &own_;
  if (keeps) {
    if (auto it = kept_->expressions.find(&term); it != kept_->expressions.end()) {
      expression = it->second.text;
      exact = it->second.exact;
      nothing = it->second.nothing;
      return it->second.indexed;
    }
  }
  bool lasting = true;
  const bool indexed = makeIndexExpression(term, field, expression, exact, nothing, lasting);
  if (keeps && lasting) kept_->expressions[&term] = {indexed, expression, exact, nothing};
  return indexed;
}

bool QueryEvaluator::makeIndexExpression(const QueryTerm& term, const FieldSelection& field,
                                         std::string& expression, bool& exact, bool& nothing,
                                         bool& lasting) {
  expression.clear();
  exact = false;
  nothing = false;
  lasting = true;
  if (!field.anyField && !Fields::isIndexed(field.field)) return false;
  if (isRange(term.comparison) || term.value.empty()) return false;
  const Store::SqliteTokenizer* tokenizer = context_ ? context_->tokenizer() : nullptr;
  if (!tokenizer) return false;
  const std::string value = Store::TextCodec::toUtf8(term.value);
  const std::vector<Store::SqliteTokenizer::Token> tokens = tokenizer->tokenize(value);
  if (tokens.empty()) return false;

  const Comparison cmp = term.comparison;
  const bool leadingGap = tokens.front().start > 0;
  const bool trailingGap = tokens.back().end < static_cast<int>(value.size());
  const bool startBound = leadingGap || options_.wholeWords || cmp == Comparison::WordBegins ||
                          cmp == Comparison::FieldBegins || cmp == Comparison::Is;
  const bool endBound =
      trailingGap || options_.wholeWords || cmp == Comparison::FieldEnds || cmp == Comparison::Is;

  auto phrase = [&](std::size_t from) {
    std::string words;
    for (std::size_t i = from; i < tokens.size(); ++i) {
      if (!words.empty()) words += ' ';
      words += tokens[i].text;
    }
    std::string p = ftsQuoted(words);
    if (!endBound) p += " *";
    return p;
  };

  std::string match;
  if (startBound) {
    match = phrase(0);
    if (cmp == Comparison::FieldBegins) match = "^" + match;
  } else {
    // The first word may begin inside a word of the record: ask for the whole
    // words that hold it. Within a few records (a batch of a pass over the library, say)
    // the records are read instead while the word list is not made: making it reads the
    // whole index, which costs more than reading them.
    const bool fewRecords = limited_ && last_ - first_ + 1 <= kReadRatherThanListUpTo;
    const Vocabulary* words =
        fewRecords && !context_->vocabularyReady() ? nullptr : context_->vocabulary();
    lasting = words != nullptr;
    std::vector<std::string> expansion;
    const bool suffix = tokens.size() > 1 || endBound;
    if (words && words->find(tokens.front().text,
                             suffix ? Vocabulary::Match::Suffix : Vocabulary::Match::Infix,
                             kMaxExpansion, expansion)) {
      if (expansion.empty()) {
        nothing = true;
        return false;
      }
      match = "(";
      for (std::size_t i = 0; i < expansion.size(); ++i) {
        if (i) match += " OR ";
        match += ftsQuoted(expansion[i]);
      }
      match += ")";
    }
    if (tokens.size() > 1) match += (match.empty() ? "" : " AND ") + phrase(1);
    if (match.empty()) return false;
  }
  expression =
      field.anyField ? match : "{" + Store::Schema::columnName(field.field) + "} : (" + match + ")";

  // One word as it stands, compared without case: the index answers exactly,
  // provided it folds the word as the check would.
  if (tokens.size() == 1 && !leadingGap && !trailingGap && !options_.matchCase &&
      (cmp == Comparison::Contains || cmp == Comparison::WordBegins)) {
    exact = TextFold::fold(term.value, false) == Store::TextCodec::toWide(tokens.front().text);
  }
  return true;
}

Status QueryEvaluator::runIndex(const std::string& expression, RecSet& out) {
  ++stats_.indexQueries;
  Status status;
  // A walk gives the range's records in order, each once.
  if (limited_ && walks_) return walks_->rows(library_, expression, first_, last_, out);
  // Within a range, the index reads only that part of each word's records.
  Store::SqliteStatement* st = library_.statement(
      limited_
          ? "SELECT rowid FROM record_fts WHERE record_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3"
          : "SELECT rowid FROM record_fts WHERE record_fts MATCH ?1",
      status);
  if (!st) return status;
  Store::SqliteStatement::Scope scope(*st);
  st->bindText(1, expression);
  if (limited_) {
    st->bindInt(2, first_);
    st->bindInt(3, last_);
  }
  status = st->each("search the word index", [&] { out.push_back(st->columnInt(0)); });
  if (!status) return status;
  normalize(out);
  return Status::ok();
}

Status QueryEvaluator::textTerm(const QueryTerm& term, const FieldSelection& field,
                                const Domain& domain, RecSet& out) {
  const std::vector<std::string> columns = columnsFor(field);
  if (term.comparison == Comparison::Is && term.value.empty())
    return emptyTerm(columns, domain, out);

  auto matcher = std::make_shared<TextMatcher>(term.value, term.comparison, options_.matchCase,
                                               options_.wholeWords);
  RowTest test = [matcher](RecNo, const std::vector<std::string_view>& texts) {
    for (std::string_view text : texts)
      if (!text.empty() && matcher->matchesUtf8(text)) return true;
    return false;
  };

  std::string expression;
  bool exact = false;
  bool nothing = false;
  const bool indexed = indexExpression(term, field, expression, exact, nothing);
  if (!indexed && !nothing) return scan(columns, domain, test, out);
  // The index answers for the records it holds as they are; records still
  // waiting to be indexed, or indexed again, are read.
  Domain unindexed;
  unindexed.all = false;
  unindexed.set = restrict(kept_->unindexed, domain);
  RecSet candidates;
  if (indexed) {
    Status status = runIndex(expression, candidates);
    if (!status) return status;
    if (!kept_->stale.empty()) candidates = subtract(candidates, kept_->stale);
    candidates = restrict(candidates, domain);
  }
  if (exact) {
    RecSet late;
    Status status = scan(columns, unindexed, test, late);
    if (!status) return status;
    out = unite(candidates, late);
    return Status::ok();
  }
  Domain only;
  only.all = false;
  only.set = unite(candidates, unindexed.set);
  return scan(columns, only, test, out);
}

Status QueryEvaluator::fileTextTerm(const QueryTerm& term, const Domain& domain, RecSet& out) {
  out.clear();
  if (term.value.empty() || isRange(term.comparison)) return Status::ok();
  TextMatcher matcher(term.value, term.comparison, options_.matchCase, options_.wholeWords);
  RecSet found;
  Status status = ozcore::FileTextCache::Matching(
      library_, [&](std::string_view text) { return matcher.matchesUtf8(text); }, found);
  if (!status) return status;
  out = restrict(found, domain);
  return Status::ok();
}

Status QueryEvaluator::emptyTerm(const std::vector<std::string>& columns, const Domain& domain,
                                 RecSet& out) {
  RowTest test = [](RecNo, const std::vector<std::string_view>& texts) {
    for (std::string_view text : texts)
      if (text.empty()) return true;
    return false;
  };
  return scan(columns, domain, test, out);
}

Status QueryEvaluator::dateTerm(const QueryTerm& term, FieldId field, const Domain& domain,
                                RecSet& out) {
  auto range = dateRange(term.value);
  if (!range) {
    if (term.comparison == Comparison::Is && term.value.empty()) {
      range = std::make_pair(std::int64_t{0}, std::int64_t{1});  // never recorded
    } else {
      return badValue(term.value, "a date");
    }
  }
  std::int64_t low = INT64_MIN;
  std::int64_t high = INT64_MAX;  // [low, high)
  switch (term.comparison) {
    case Comparison::Less:
      high = range->first;
      break;
    case Comparison::LessOrEqual:
      high = range->second;
      break;
    case Comparison::Greater:
      low = range->second;
      break;
    case Comparison::GreaterOrEqual:
      low = range->first;
      break;
    default:
      low = range->first;
      high = range->second;
  }
  const char* column = field == Fields::kAdded ? "added" : "modified";
  // A few listed records are looked up one by one; within a range, the rows of the range
  // are read, not every record of the dates.
  const std::int64_t span =
      limited_ ? std::min(kept_->tableSize, last_ - first_ + 1) : kept_->tableSize;
  if (!domain.all &&
      static_cast<std::int64_t>(domain.set.size()) * 8 < std::max<std::int64_t>(span, 64)) {
    Status status;
    Store::SqliteStatement* one =
        library_.statement(std::string("SELECT 1 FROM record WHERE recno=?1 AND ") + column +
                               ">=?2 AND " + column + "<?3",
                           status);
    if (!one) return status;
    out.clear();
    for (RecNo recno : domain.set) {
      Store::SqliteStatement::Scope scope(*one);
      one->bindInt(1, recno);
      one->bindInt(2, low);
      one->bindInt(3, high);
      ++stats_.rowsRead;
      if (one->next(status, "search dates")) out.push_back(recno);
      if (!status) return status;
    }
    return Status::ok();
  }
  Store::SqliteStatement st;
  Status status = library_.db().prepare(
      std::string("SELECT recno FROM record") + (limited_ ? " NOT INDEXED" : "") +
          " WHERE trashed=?1 AND recno NOT IN (SELECT recno FROM record_purge) AND " + column +
          ">=?2 AND " + column + "<?3" + limitCondition("recno"),
      st);
  if (!status) return status;
  st.bindInt(1, scope_ == Store::RecordScope::Trash ? 1 : 0);
  st.bindInt(2, low);
  st.bindInt(3, high);
  RecSet matches;
  status = st.each("search dates", [&] {
    matches.push_back(st.columnInt(0));
    ++stats_.rowsRead;
  });
  if (!status) return status;
  normalize(matches);
  out = restrict(matches, domain);
  return Status::ok();
}

Status QueryEvaluator::numberTerm(const QueryTerm& term, const Domain& domain, RecSet& out) {
  const auto number = recordNumberOf(term.value);
  if (!number && (term.comparison == Comparison::Is || isRange(term.comparison))) {
    if (term.value.empty()) return Status::ok();  // every record has a number
    return badValue(term.value, "a record number");
  }
  auto matcher =
      std::make_shared<TextMatcher>(term.value, term.comparison, false, options_.wholeWords);
  const Comparison cmp = term.comparison;
  RowTest test = [&, matcher, cmp](RecNo recno, const std::vector<std::string_view>&) {
    switch (cmp) {
      case Comparison::Is:
        return recno == *number;
      case Comparison::Less:
        return recno < *number;
      case Comparison::LessOrEqual:
        return recno <= *number;
      case Comparison::Greater:
        return recno > *number;
      case Comparison::GreaterOrEqual:
        return recno >= *number;
      default:
        return matcher->matches(std::to_wstring(recno));
    }
  };
  return scan({}, domain, test, out);
}

Status QueryEvaluator::typeTerm(const QueryTerm& term, const Domain& domain, RecSet& out) {
  const Store::RefTypeTable& table = types_ ? *types_ : Store::RefTypeTable::defaults();
  auto matcher = std::make_shared<TextMatcher>(term.value, term.comparison, options_.matchCase,
                                               options_.wholeWords);
  // A number compares with the type's id, anything else with its name.
  const auto id = TextMatcher::numberOf(term.value);
  std::unordered_map<std::int64_t, bool> verdicts;
  RowTest test = [&, matcher](RecNo, const std::vector<std::string_view>& texts) {
    const std::int64_t type = texts.empty() ? 0 : std::atoll(std::string(texts[0]).c_str());
    auto known = verdicts.find(type);
    if (known != verdicts.end()) return known->second;
    bool verdict = false;
    if (id && (term.comparison == Comparison::Is || isRange(term.comparison))) {
      verdict = matcher->matches(std::to_wstring(type));
    } else {
      const Store::RefTypeEntry* entry = table.byId(static_cast<std::int32_t>(type));
      verdict = entry ? matcher->matchesUtf8(entry->name) : term.value.empty();
    }
    verdicts.emplace(type, verdict);
    return verdict;
  };
  return scan({"ref_type"}, domain, test, out);
}

Status QueryEvaluator::scan(const std::vector<std::string>& columns, const Domain& domain,
                            const RowTest& test, RecSet& out) {
  out.clear();
  std::string select = "SELECT recno";
  for (const std::string& c : columns)
    select += "," + c;
  select += " FROM record";
  std::vector<std::string_view> texts(columns.size());
  auto readRow = [&](Store::SqliteStatement& st, int first) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      texts[i] = st.columnText(static_cast<int>(i) + first);
  };

  // A few records: one by one. Many: one pass over the table.
  const std::int64_t span =
      limited_ ? std::min(kept_->tableSize, last_ - first_ + 1) : kept_->tableSize;
  const bool pointwise = !domain.all && static_cast<std::int64_t>(domain.set.size()) * 8 <
                                            std::max<std::int64_t>(span, 64);
  if (pointwise) {
    Status status;
    Store::SqliteStatement* st = library_.statement(select + " WHERE recno=?1", status);
    if (!st) return status;
    for (RecNo recno : domain.set) {
      Store::SqliteStatement::Scope scope(*st);
      st->bindInt(1, recno);
      if (!st->next(status, "read records")) {
        if (!status) return status;
        continue;
      }
      ++stats_.rowsRead;
      readRow(*st, 1);
      if (test(recno, texts)) out.push_back(recno);
    }
    return Status::ok();
  }
  Store::SqliteStatement st;
  // Most records are in the library: one pass over the table in record order reads each
  // row once, where the trash index would look every one of them up again.
  const bool inTrash = scope_ == Store::RecordScope::Trash;
  Status status = library_.db().prepare(
      select + (inTrash ? "" : " NOT INDEXED") +
          " WHERE trashed=?1 AND recno NOT IN (SELECT recno FROM record_purge)" +
          limitCondition("recno") + " ORDER BY recno",
      st);
  if (!status) return status;
  st.bindInt(1, inTrash ? 1 : 0);
  return st.each("read records", [&] {
    const RecNo recno = st.columnInt(0);
    if (!domain.all && !contains(domain.set, recno)) return;
    ++stats_.rowsRead;
    readRow(st, 1);
    if (test(recno, texts)) out.push_back(recno);
  });
}

}  // namespace OZ::Query
