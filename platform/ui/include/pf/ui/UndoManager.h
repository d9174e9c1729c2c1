#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"

namespace pf {

// Undo and redo stacks of steps. A step is a group of actions, each with a target; undoing
// a step runs its actions newest first, and what they register meanwhile becomes the redo
// step (redoing likewise builds the undo step again), under the same action name. An action
// registered outside an open group is a step of its own. A new registration outside undo
// and redo empties the redo stack. Actions are held with their targets weakly: the action
// of a target that has gone is skipped, and its steps count only while something is left.
class UndoManager : public Object {
 public:
  using Action = std::function<void()>;

  UndoManager() = default;

  // Registers the action that undoes a change of target; answers the action's id (0 when
  // registration is disabled or there is no target).
  std::uint64_t registerUndoWithTarget(Object* target, Action action);

  // Groups nest; the outermost end closes the step (an empty step is dropped).
  void beginUndoGrouping();
  void endUndoGrouping();
  int groupingLevel() const { return level_; }

  // Registration off while above 0 (nests).
  void disableUndoRegistration() { ++disabled_; }
  void enableUndoRegistration() {
    if (disabled_ > 0) --disabled_;
  }
  bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

  // Names the open step, else the newest undo step.
  void setActionName(const String& name);
  String undoActionName() const;
  String redoActionName() const;
  // "Undo" or "Undo <name>", "Redo" or "Redo <name>".
  String undoMenuItemTitle() const { return undoMenuTitleForUndoActionName(undoActionName()); }
  String redoMenuItemTitle() const { return redoMenuTitleForUndoActionName(redoActionName()); }
  static String undoMenuTitleForUndoActionName(const String& name);
  static String redoMenuTitleForUndoActionName(const String& name);

  bool canUndo() const;
  bool canRedo() const;
  // An open group is closed first; nothing happens without a step to undo or redo.
  void undo();
  void redo();
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }

  // Steps kept on each stack; 0 for no limit. The oldest steps go first.
  std::size_t levelsOfUndo() const { return levels_; }
  void setLevelsOfUndo(std::size_t levels);

  void removeAllActions();
  // Every action of target leaves both stacks (and the open group); steps left empty go.
  void removeAllActionsWithTarget(Object* target);

  // Whether the action with that id is the newest of the undo stack, nothing registered,
  // undone or removed after it: a registrant may then extend what it undoes.
  bool isNewestUndoAction(std::uint64_t id) const;

  // Steps on each stack (empty ones excepted), for tests and the menu.
  std::size_t undoCount() const;
  std::size_t redoCount() const;

 private:
  struct Entry {
    std::uint64_t id = 0;
    const void* identity = nullptr;
    Weak<Object> target;
    Action action;
  };
  struct Step {
    std::vector<Entry> entries;
    String name;
    bool live() const;
  };

  static void prune(std::deque<Step>& stack);
  void trim(std::deque<Step>& stack);
  // Closes every open group.
  void closeGroups();
  void run(std::deque<Step>& from, std::deque<Step>& to, bool undoing);

  std::deque<Step> undoStack_;
  std::deque<Step> redoStack_;
  std::optional<Step> open_;
  // The step being built while undoing or redoing.
  std::optional<Step> replay_;
  int level_ = 0;
  int disabled_ = 0;
  bool undoing_ = false;
  bool redoing_ = false;
  std::size_t levels_ = 0;
  std::uint64_t nextId_ = 1;
};

}  // namespace pf
