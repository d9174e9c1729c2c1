/*
 * Loads a rules file into memory as numbered lines and lays a two-level tree of nodes over them.
 * Name, flag, description, method and file lookups go through one private split of a line, which
 * is kept until another line is asked for. The nodes hold an index and a reference to the rules,
 * so the rules must outlive the tree, and a state set through a node lands in the rules, where
 * every node with that index sees it. Child nodes are made on first request and kept afterwards.
 */
#include "installer/src/ecRules.h"

#include <fstream>
#include <iterator>

ecRules::ecRules(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Leaves all the vectors empty, so count() is 0 and every index is out of range.
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every line feed ends a rule; the piece after the last one is a rule too (empty when the
  // file ends with a line feed).
  std::size_t start = 0;
  // "A|0\nB|1\n" gives three rules: "A|0", "B|1" and "". A readable but empty file still gives one
  // empty rule.
  for (;;) {
    const std::size_t end = text.find('\n', start);
    m_rules.push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Both state vectors get the length of m_rules; the setters rely on this when they check an
  // index against count() alone.
  m_preChecks.assign(m_rules.size(), 0);
  m_postChecks.assign(m_rules.size(), 0);
}

// The pointer leads to the shared m_array, which a call for another line overwrites, so callers
// copy out what they need before asking again.
const std::vector<std::string>* ecRules::fields(std::uint32_t index) {
  if (index >= count()) return nullptr;
  // m_lastItem starts at the largest 32-bit value, which no index that passed the check above
  // equals here, so the first call does split.
  if (index != m_lastItem) {
    m_array.clear();
    const std::string& rule = m_rules[index];
    std::size_t start = 0;
    // Pushes at least one field, even for an empty line, so getItemName can take field 0
    // unchecked. "a||b" gives "a", "" and "b".
    for (;;) {
      const std::size_t bar = rule.find('|', start);
      m_array.push_back(
          rule.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    m_lastItem = index;
  }
  return &m_array;
}

std::optional<std::string> ecRules::getItemName(std::uint32_t index) {
  const auto* f = fields(index);
  if (!f) return std::nullopt;
  return (*f)[0];
}

std::optional<std::string> ecRules::getItemFlag(std::uint32_t index) {
  const auto* f = fields(index);
  if (!f || f->size() < 2) return std::nullopt;
  return (*f)[1];
}

std::optional<std::string> ecRules::getItemDesc(std::uint32_t index) {
  const auto* f = fields(index);
  if (!f || f->size() < 3) return std::nullopt;
  return (*f)[2];
}

std::optional<std::string> ecRules::getItemMethod(std::uint32_t index) {
  const auto* f = fields(index);
  if (!f || f->size() < 4) return std::nullopt;
  return (*f)[3];
}

std::optional<std::vector<std::string>> ecRules::getItemFiles(std::uint32_t index) {
  const auto* f = fields(index);
  if (!f || f->size() <= 4) return std::nullopt;
  return std::vector<std::string>(f->begin() + 4, f->end());
}

std::optional<std::vector<std::int32_t>> ecRules::getRootItemChildren() {
  std::vector<std::int32_t> roots;
  for (std::uint32_t i = 0; i < count(); ++i) {
    const std::optional<std::string> flag = getItemFlag(i);
    // Stops rather than skips: with the lines "A|0", "" and "B|0" only index 0 is returned.
    if (!flag) break;
    if (*flag == "0") roots.push_back(static_cast<std::int32_t>(i));
  }
  if (roots.empty()) return std::nullopt;
  return roots;
}

std::optional<std::vector<std::int32_t>> ecRules::getItemChildren(std::uint32_t index) {
  const std::optional<std::string> own = getItemFlag(index);
  // Also turns away an index past the end, kRoot included, before index + 1 below could wrap to 0.
  if (!own || *own != "0") return std::nullopt;
  std::vector<std::int32_t> parts;
  for (std::uint32_t i = index + 1; i < count(); ++i) {
    const std::optional<std::string> flag = getItemFlag(i);
    if (!flag || *flag == "0") break;
    parts.push_back(static_cast<std::int32_t>(i));
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

void ecRules::setInitialItemState_state(std::uint32_t index, std::int32_t state) {
  if (index >= count()) return;
  m_preChecks[index] = state;
  m_postChecks[index] = state;
}

void ecRules::setItemState_state(std::uint32_t index, std::int32_t state) {
  if (index < count()) m_postChecks[index] = state;
}

std::int32_t ecRules::getItemState(std::uint32_t index) const {
  // The root's index is past the end too, so its state reads as -1.
  return index < m_postChecks.size() ? m_postChecks[index] : -1;
}

std::int32_t ecRules::getItemInitialState(std::uint32_t index) const {
  return index < m_preChecks.size() ? m_preChecks[index] : -1;
}

// --- the tree

pf::Ref<ecItem> ecItem::rootItem(ecRules& rules) {
  return pf::make<ecItem>(rules, kRoot, nullptr);
}

ecItem::ecItem(ecRules& rules, std::uint32_t itemNum, ecItem* parent)
    : m_rules(rules), m_itemNum(itemNum), m_parent(parent) {}

pf::Ref<ecItem> ecItem::initWithItem_parent(ecRules& rules, std::uint32_t itemNum, ecItem* parent) {
  return pf::make<ecItem>(rules, itemNum, parent);
}

const std::vector<pf::Ref<ecItem>>& ecItem::children() {
  // Either flag stops the rules from being asked again: one remembers that there were no children,
  // the other that they are made.
  if (!m_IsALeafNode && !m_childrenMade) {
    const auto indices =
        m_itemNum == kRoot ? m_rules.getRootItemChildren() : m_rules.getItemChildren(m_itemNum);
    if (!indices) {
      m_IsALeafNode = true;
    } else {
      m_childrenMade = true;
      // The way back up is a plain pointer, so parent() holds only while this node lives.
      for (std::int32_t i : *indices)
        m_children.push_back(initWithItem_parent(m_rules, static_cast<std::uint32_t>(i), this));
    }
  }
  return m_children;
}

ecItem* ecItem::childAtIndex(long index) {
  const auto& c = children();
  return index >= 0 && index < static_cast<long>(c.size())
             ? c[static_cast<std::size_t>(index)].get()
             : nullptr;
}

long ecItem::numberOfChildren() {
  return static_cast<long>(children().size());
}

std::string ecItem::getItemName() {
  return m_rules.getItemName(m_itemNum).value_or("");
}

std::string ecItem::getItemDescription() {
  return m_rules.getItemDesc(m_itemNum).value_or("");
}

std::int32_t ecItem::getItemState() const {
  return m_rules.getItemState(m_itemNum);
}

void ecItem::setItemState(std::int32_t state) {
  m_rules.setItemState_state(m_itemNum, state);
}

// Compares the children's stored states without descending further or storing the result: 1, 1, 0
// gives -2, while a leaf answers its own state.
std::int32_t ecItem::determineState() {
  const auto& c = children();
  if (c.empty()) return getItemState();
  const std::int32_t first = c.front()->getItemState();
  for (const auto& child : c)
    if (child->getItemState() != first) return -2;
  return first;
}
