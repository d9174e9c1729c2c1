/*
 * Keeps one QueryContext per open library, holding what searches share: the tokenizer, the word
 * list and the sort keys. The first call of `of` creates the context and registers it as listener
 * and idle worker. From then on idle turns advance the word list and the keys, and change notices
 * count record changes, until the notice that the database closed destroys the context.
 */
#include "engine/src/query/QueryContext.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "engine/src/storage/Library.h"

namespace OZ::Query {

namespace {

std::unordered_map<const Store::Library*, std::unique_ptr<QueryContext>>& contexts() {
  // The map is never deleted, so contexts still in it at exit are not destroyed along with the
  // static objects.
  static auto* map = new std::unordered_map<const Store::Library*, std::unique_ptr<QueryContext>>();
  return *map;
}

}  // namespace

QueryContext& QueryContext::of(Store::Library& library) {
  auto& map = contexts();
  auto it = map.find(&library);
  if (it != map.end()) return *it->second;
  auto context = std::unique_ptr<QueryContext>(new QueryContext(library));
  QueryContext& ref = *context;
  map.emplace(&library, std::move(context));
  library.addListener(&ref);
  library.addIdleWorker(&ref);
  return ref;
}

bool QueryContext::exists(const Store::Library& library) {
  return contexts().count(&library) != 0;
}

QueryContext::QueryContext(Store::Library& library) : library_(library) {}

QueryContext::~QueryContext() = default;

void QueryContext::prepare() {
  // A failure leaves the word list unused: searches then read the records.
  (void)vocabulary_.track(library_);
}

const Store::SqliteTokenizer* QueryContext::tokenizer() {
  // A failed creation is remembered and not tried again for this context.
  if (!tokenizer_ && !tokenizerFailed_) {
    if (!Store::SqliteTokenizer::create(library_.db(), tokenizer_)) tokenizerFailed_ = true;
  }
  return tokenizer_.get();
}

// Null when there is no tokenizer or the refresh fails, so a caller needs another way to search.
const Vocabulary* QueryContext::vocabulary() {
  const Store::SqliteTokenizer* words = tokenizer();
  if (!words) return nullptr;
  if (!vocabulary_.refresh(library_, *words)) return nullptr;
  return &vocabulary_;
}

bool QueryContext::idleStep(Store::Library& library) {
  if (library.isReadOnly()) return false;
  prepare();
  const Store::SqliteTokenizer* words = tokenizer();
  // Within what is left of the library's idle turn.
  const auto slice = std::chrono::duration_cast<std::chrono::microseconds>(
      std::min<Store::Library::IdleClock::duration>(Vocabulary::kSliceTime,
                                                    library.idleTimeLeft()));
  // Sort keys get their step only in a turn where the word list reports no work left.
  if (words && vocabulary_.idleStep(library, *words, slice)) return true;
  return sortKeys_.idleStep(library);
}

// Advances the word list alone, for a time the caller sets, and leaves the sort keys untouched.
bool QueryContext::readVocabularyStep(Store::Library& library, std::chrono::microseconds slice) {
  if (library.isReadOnly()) return false;
  prepare();
  const Store::SqliteTokenizer* words = tokenizer();
  return words && vocabulary_.idleStep(library, *words, slice);
}

void QueryContext::onChanges(Store::Library& library,
                             const std::vector<Store::ChangeNotice>& notices) {
  for (const Store::ChangeNotice& notice : notices) {
    if (notice.kind == Store::ChangeNotice::Kind::DatabaseClosed) {
      // Both registrations end before the erase, since the library would otherwise keep pointers
      // to a destroyed object.
      library.removeListener(this);
      library.removeIdleWorker(this);
      contexts().erase(&library);  // destroys this object: nothing may follow
      return;
    }
    // Changes to groups alone leave the count as it is.
    if (notice.kind != Store::ChangeNotice::Kind::GroupChanged &&
        notice.kind != Store::ChangeNotice::Kind::GroupDeleted)
      ++recordChanges_;
  }
}

}  // namespace OZ::Query
