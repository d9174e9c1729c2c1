#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf::word::detail {

class DocState;
class LiveIndex;
struct Live;
class LivePos;

// A run of a story's live positions in order, with one offset for all of them: an edit moves
// the positions after it by changing the offsets of whole blocks.
struct LiveBlock {
  LiveIndex* index = nullptr;
  std::int32_t offset = 0;
  std::vector<LivePos*> points;
};

// One end of a live span. Registered with its document, it reads its position through the
// block of the story's index that holds it; an assignment moves it within the index.
class LivePos {
 public:
  LivePos(Live& owner, bool isEnd) : owner_(&owner), isEnd_(isEnd) {}
  LivePos(const LivePos&) = delete;
  LivePos& operator=(const LivePos& other) { return *this = other.value(); }

  std::int32_t value() const;
  operator std::int32_t() const { return value(); }
  LivePos& operator=(std::int32_t v);
  LivePos& operator+=(std::int32_t d) { return *this = value() + d; }
  LivePos& operator-=(std::int32_t d) { return *this = value() - d; }

 private:
  friend class LiveIndex;
  std::int32_t stored() const { return raw_ + (block_ ? block_->offset : 0); }

  Live* owner_;
  bool isEnd_;
  std::int32_t raw_ = 0;
  LiveBlock* block_ = nullptr;
};

// The story a live span is in; changing it moves the span to that story's index.
class LiveStory {
 public:
  explicit LiveStory(Live& owner) : owner_(&owner) {}
  LiveStory(const LiveStory&) = delete;
  LiveStory& operator=(const LiveStory& other) { return *this = other.id_; }
  operator int() const { return id_; }
  LiveStory& operator=(int id);

 private:
  friend class DocState;
  Live* owner_;
  int id_ = 0;
};

// A position or span that follows edits: ranges, the selection, field and note handles.
struct Live {
  Live() = default;
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

  LiveStory story{*this};
  LivePos start{*this, false};
  // An anchored span is its one atom: its end is always one past its start.
  LivePos end{*this, true};
  bool anchored = false;  // follows one atom: dies when that atom goes
  bool dead = false;
  std::size_t slot = 0;
  DocState* doc = nullptr;  // while registered
};

// The live positions of one story in order of position, in blocks of a few hundred. An
// insertion or deletion visits the positions at its place and those of one block; the rest
// move with their blocks' offsets. An anchored span keeps only its start here.
class LiveIndex {
 public:
  LiveIndex() = default;
  LiveIndex(const LiveIndex&) = delete;
  LiveIndex& operator=(const LiveIndex&) = delete;
  ~LiveIndex();

  void add(LivePos& p, std::int32_t v);
  void remove(LivePos& p);
  void move(LivePos& p, std::int32_t v) {
    remove(p);
    add(p, v);
  }
  bool empty() const { return blocks_.empty(); }

  // n atoms inserted before pos: a start at pos or after moves on, an end after pos does, and
  // an end at pos only when its start is at pos too (a collapsed span moves with the text).
  void inserted(std::int32_t pos, std::int32_t n);
  // [a, b) deleted: positions inside go where map puts them, later ones back by `removed`;
  // an anchored span whose atom went (gone, by position) dies and leaves the index.
  void erased(std::int32_t a, std::int32_t b, std::int32_t removed,
              const std::function<std::int32_t(std::int32_t)>& map,
              const std::function<bool(std::int32_t)>& gone);
  // Every position, unregistered, with its value kept.
  void clear();

 private:
  static constexpr std::size_t kBlock = 256;
  // The first block whose last position is at least v; blocks_.size() when none is.
  std::size_t blockFor(std::int32_t v) const;
  void split(std::size_t k);
  void dropIfEmpty(std::size_t k);

  std::vector<std::unique_ptr<LiveBlock>> blocks_;
};

}  // namespace pf::word::detail
