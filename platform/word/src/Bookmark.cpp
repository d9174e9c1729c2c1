/*
 * Finds a bookmark by its name on each call: the handle keeps just the document and the name, so
 * it reads whichever record carries that name at that moment. valid() turns a failed lookup into
 * false, while the other calls throw com::Error, for a closed document as for an unknown name.
 */
#include "pf/word/Bookmark.h"

#include "pf/word/ComError.h"
#include "platform/word/src/DocState.h"

namespace pf::word {

namespace {
std::pair<detail::Story*, detail::BookmarkRec*> lookup(detail::DocState& d,
                                                       const std::string& name) {
  if (!d.open) return {nullptr, nullptr};
  // The first match in story order wins; stories marked gone are skipped.
  for (auto& s : d.data.stories)
    for (auto& b : s.bookmarks)
      if (!s.gone && b.name == name) return {&s, &b};
  return {nullptr, nullptr};
}

std::pair<detail::Story*, detail::BookmarkRec*> needBookmark(detail::DocState& d,
                                                             const std::string& name) {
  auto found = lookup(d, name);
  if (!found.second) throw com::Error(com::kObjectDeleted, "the bookmark does not exist");
  return found;
}
}  // namespace

Bookmark::Bookmark(std::shared_ptr<detail::DocState> doc, std::string name)
    : doc_(std::move(doc)), name_(std::move(name)) {}

bool Bookmark::valid() const {
  return lookup(*doc_, name_).second != nullptr;
}
std::int32_t Bookmark::start() const {
  return needBookmark(*doc_, name_).second->start;
}
std::int32_t Bookmark::end() const {
  return needBookmark(*doc_, name_).second->end;
}

RangePtr Bookmark::range() const {
  auto [s, b] = needBookmark(*doc_, name_);
  return std::make_shared<Range>(doc_, s->id, b->start, b->end);
}

void Bookmark::remove() {
  // Looked up before beginEdit, so a missing bookmark throws with no edit begun.
  auto [s, b] = needBookmark(*doc_, name_);
  doc_->beginEdit();
  std::erase_if(s->bookmarks, [&](const detail::BookmarkRec& x) { return x.name == name_; });
  s->formatted();
}

}  // namespace pf::word
