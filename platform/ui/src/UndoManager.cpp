/*
 * Records undo actions in steps and replays them. A step is a list of entries, each pairing an
 * action with a weakly held target, and the newest step is at the back of its stack. Registrations
 * go to the running replay if there is one, else to the open group, else into a step of their own.
 * run() serves both directions: what the actions register while one stack's step is replayed
 * becomes a step on the other stack.
 */
#include "pf/ui/UndoManager.h"

#include <algorithm>
#include <utility>

namespace pf {

// A step counts as long as one of its targets still exists; steps without any are passed over by
// the names, the counts and run().
bool UndoManager::Step::live() const {
  return std::any_of(entries.begin(), entries.end(),
                     [](const Entry& e) { return e.target.get() != nullptr; });
}

// Returns 0 when nothing was recorded, and isNewestUndoAction() treats 0 as no action.
std::uint64_t UndoManager::registerUndoWithTarget(Object* target, Action action) {
  if (!target || !action || disabled_ > 0) return 0;
  Entry entry{nextId_++, target, Weak<Object>(target), std::move(action)};
  const std::uint64_t id = entry.id;
  // This comes before the redo stack is cleared: registrations made during a replay are its
  // inverse, not a new change, so the remaining redo steps must survive.
  if (replay_) {
    replay_->entries.push_back(std::move(entry));
    return id;
  }
  // A new change makes what was undone unreachable.
  redoStack_.clear();
  if (open_) {
    open_->entries.push_back(std::move(entry));
    return id;
  }
  Step step;
  step.entries.push_back(std::move(entry));
  undoStack_.push_back(std::move(step));
  trim(undoStack_);
  return id;
}

// Only the outermost group opens a step; inner ones just count. Two begins and two ends take the
// level through 1, 2, 1, 0 and push one step. During a replay no group opens, as replay_ already
// collects everything.
void UndoManager::beginUndoGrouping() {
  if (level_++ == 0 && !replay_) open_.emplace();
}

void UndoManager::endUndoGrouping() {
  if (level_ == 0) return;
  if (--level_ > 0 || !open_) return;
  Step step = std::move(*open_);
  open_.reset();
  // A group in which nothing was registered leaves no step behind.
  if (step.entries.empty()) return;
  undoStack_.push_back(std::move(step));
  trim(undoStack_);
}

void UndoManager::closeGroups() {
  while (level_ > 0)
    endUndoGrouping();
}

void UndoManager::setActionName(const String& name) {
  if (replay_)
    replay_->name = name;
  else if (open_)
    open_->name = name;
  else if (!undoStack_.empty())
    undoStack_.back().name = name;
}

namespace {

template <class Stack>
auto newestLiveStep(const Stack& stack) {
  return std::find_if(stack.rbegin(), stack.rend(), [](const auto& s) { return s.live(); });
}

}  // namespace

String UndoManager::undoActionName() const {
  auto it = newestLiveStep(undoStack_);
  return it == undoStack_.rend() ? String() : it->name;
}

String UndoManager::redoActionName() const {
  auto it = newestLiveStep(redoStack_);
  return it == redoStack_.rend() ? String() : it->name;
}

String UndoManager::undoMenuTitleForUndoActionName(const String& name) {
  return name.empty() ? String(u"Undo") : String(u"Undo ") + name;
}

String UndoManager::redoMenuTitleForUndoActionName(const String& name) {
  return name.empty() ? String(u"Redo") : String(u"Redo ") + name;
}

bool UndoManager::canUndo() const {
  // The open group counts because run() closes all groups before it picks a step.
  if (open_ && open_->live()) return true;
  return newestLiveStep(undoStack_) != undoStack_.rend();
}

bool UndoManager::canRedo() const {
  return newestLiveStep(redoStack_) != redoStack_.rend();
}

void UndoManager::run(std::deque<Step>& from, std::deque<Step>& to, bool undoing) {
  // An action that calls undo() or redo() during a replay has no effect.
  if (undoing_ || redoing_) return;
  closeGroups();
  while (!from.empty() && !from.back().live())
    from.pop_back();
  if (from.empty()) return;
  Step step = std::move(from.back());
  from.pop_back();
  replay_.emplace();
  replay_->name = step.name;
  (undoing ? undoing_ : redoing_) = true;
  // A destructor does the closing work so that it also happens when an action throws: the flags
  // are reset and whatever was registered so far is kept.
  struct Finish {
    UndoManager& m;
    std::deque<Step>& to;
    ~Finish() {
      Step built = std::move(*m.replay_);
      m.replay_.reset();
      m.undoing_ = m.redoing_ = false;
      if (built.entries.empty()) return;
      to.push_back(std::move(built));
      m.trim(to);
    }
  } finish{*this, to};
  // The last change is reverted first. If A then B were registered, undo runs B then A; their
  // inverses are registered in that order, so redo runs A's first and then B's.
  for (auto it = step.entries.rbegin(); it != step.entries.rend(); ++it) {
    // Checked per entry, since an earlier action may have released a later target.
    Ref<Object> keep = it->target.lock();
    if (keep) it->action();
  }
}

void UndoManager::undo() {
  run(undoStack_, redoStack_, true);
}

void UndoManager::redo() {
  run(redoStack_, undoStack_, false);
}

void UndoManager::setLevelsOfUndo(std::size_t levels) {
  levels_ = levels;
  trim(undoStack_);
  trim(redoStack_);
}

// Zero levels means no limit. The oldest steps are at the front: with a limit of 3, a stack of 5
// loses its first 2.
void UndoManager::trim(std::deque<Step>& stack) {
  if (levels_ == 0) return;
  while (stack.size() > levels_)
    stack.pop_front();
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  // Only the entries go. The group must stay open for its endUndoGrouping(), and run() still moves
  // out of replay_ when it finishes.
  if (open_) open_->entries.clear();
  if (replay_) replay_->entries.clear();
}

void UndoManager::prune(std::deque<Step>& stack) {
  stack.erase(
      std::remove_if(stack.begin(), stack.end(), [](const Step& s) { return s.entries.empty(); }),
      stack.end());
}

// Entries whose target is already gone are dropped as well. Closed steps left empty are pruned; an
// open group or replay left empty is discarded when it ends.
void UndoManager::removeAllActionsWithTarget(Object* target) {
  auto drop = [target](Step& step) {
    std::erase_if(step.entries, [target](const Entry& e) {
      return e.identity == target || e.target.get() == nullptr;
    });
  };
  for (auto* stack : {&undoStack_, &redoStack_}) {
    for (Step& step : *stack)
      drop(step);
    prune(*stack);
  }
  if (open_) drop(*open_);
  if (replay_) drop(*replay_);
}

// An open group with entries is newer than any closed step, so it is looked at first.
bool UndoManager::isNewestUndoAction(std::uint64_t id) const {
  if (id == 0 || undoing_ || redoing_) return false;
  const Step* step = nullptr;
  if (open_ && !open_->entries.empty())
    step = &*open_;
  else if (!undoStack_.empty())
    step = &undoStack_.back();
  return step && !step->entries.empty() && step->entries.back().id == id;
}

// Counts closed steps only, so it can be 0 while canUndo() is true for an open group.
std::size_t UndoManager::undoCount() const {
  return static_cast<std::size_t>(
      std::count_if(undoStack_.begin(), undoStack_.end(), [](const Step& s) { return s.live(); }));
}

std::size_t UndoManager::redoCount() const {
  return static_cast<std::size_t>(
      std::count_if(redoStack_.begin(), redoStack_.end(), [](const Step& s) { return s.live(); }));
}

}  // namespace pf
