#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"

// The component rules: the lines of "Customizer.rules.txt" in the installer's resource
// folder, one component a line, fields split at "|": name, flag ("0" a top-level
// component, anything else a part of the nearest top-level line above it), description,
// install method ("inst_Word", ...) and the files the method works on. A line's index is
// its identity everywhere. Each line has two states: what the install check found
// (initial) and what the user chose (current): 1 installed or chosen, 0 not, -1 not
// available, -2 mixed (a component whose parts differ).
class ecRules {
 public:
  // The rules of the file in a resource folder: "%@/Customizer.rules.txt".
  static std::filesystem::path fileIn(const std::filesystem::path& resourceFolder) {
    return resourceFolder / "Customizer.rules.txt";
  }
  // Rules read from a file; none when it cannot be read.
  explicit ecRules(const std::filesystem::path& file);

  std::uint32_t count() const { return static_cast<std::uint32_t>(m_rules.size()); }
  std::optional<std::string> getItemName(std::uint32_t index);
  std::optional<std::string> getItemFlag(std::uint32_t index);
  std::optional<std::string> getItemDesc(std::uint32_t index);
  std::optional<std::string> getItemMethod(std::uint32_t index);
  // Fields 4 and later; none when the line has no more than 4.
  std::optional<std::vector<std::string>> getItemFiles(std::uint32_t index);
  // The top-level lines above the first line without a flag; none when there are none.
  std::optional<std::vector<std::int32_t>> getRootItemChildren();
  // The parts of a top-level line: the lines after it up to the next top-level line or the
  // first line without a flag; none when there are none or the line is not top-level.
  std::optional<std::vector<std::int32_t>> getItemChildren(std::uint32_t index);

  void setInitialItemState_state(std::uint32_t index, std::int32_t state);
  void setItemState_state(std::uint32_t index, std::int32_t state);
  std::int32_t getItemState(std::uint32_t index) const;
  std::int32_t getItemInitialState(std::uint32_t index) const;

 private:
  // The fields of a line, split once and kept for the last line asked about.
  const std::vector<std::string>* fields(std::uint32_t index);

  std::vector<std::string> m_rules;
  // States start at 0 (not installed, not chosen) until the install check sets them.
  std::vector<std::int32_t> m_preChecks;
  std::vector<std::int32_t> m_postChecks;
  std::uint32_t m_lastItem = static_cast<std::uint32_t>(-1);
  std::vector<std::string> m_array;
};

// A node of the component tree the outline shows: the root (rule index -1), the top-level
// components, their parts. Name, description and states are those of its rule.
class ecItem : public pf::Object {
 public:
  static constexpr std::uint32_t kRoot = static_cast<std::uint32_t>(-1);

  // The tree's root over the rules; made anew when the rules change.
  static pf::Ref<ecItem> rootItem(ecRules& rules);

  ecItem(ecRules& rules, std::uint32_t itemNum, ecItem* parent);
  // initWithItem:parent:
  static pf::Ref<ecItem> initWithItem_parent(ecRules& rules, std::uint32_t itemNum, ecItem* parent);

  // The child nodes, made at the first call; empty for a leaf.
  const std::vector<pf::Ref<ecItem>>& children();
  ecItem* childAtIndex(long index);
  long numberOfChildren();
  std::uint32_t itemNum() const { return m_itemNum; }
  ecItem* parent() const { return m_parent; }
  std::string getItemName();
  std::string getItemDescription();
  std::int32_t getItemState() const;
  void setItemState(std::int32_t state);
  // The children's common state, or -2 when they differ.
  std::int32_t determineState();

 private:
  ecRules& m_rules;
  std::uint32_t m_itemNum;
  bool m_IsALeafNode = false;
  bool m_childrenMade = false;
  ecItem* m_parent;
  std::vector<pf::Ref<ecItem>> m_children;
};
