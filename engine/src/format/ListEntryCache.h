#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/src/format/CompiledStyle.h"
#include "engine/src/format/PersonName.h"
#include "foundation/Common/CStyledString.h"

namespace OZ::Format {

// The entries of record lists formatted so far, for the next lists of the same style to
// reuse: a subject bibliography formats a reference under every term it has, ~5 times. What
// an entry of a list depends on besides its record is kept with it: how the reference cites
// (references that cite alike are told apart within their list; how each cites under the
// remedies tried is kept too, so that they are told apart unread, and an entry that shows
// what was decided is made afresh) and its authors (a style may replace an author list
// that repeats the one before). Styles that show the running number keep nothing.
//
// Kept entries hold while what they were made from stands: the style (the same object of
// the style store), the reference types and, library by library, the library's state.
// Whatever changes drops them all. At most `budget` bytes are kept, the least recently
// used going first.
class ListEntryCache {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

  // What is kept of one reference.
  struct Known {
    std::uint64_t signature = 0;  // of how it cites alone; 0 when it cites as nothing
    std::uint64_t authors = 0;    // of its author names; 0 for none
    // Its entry after another author's entry ([0]) and, where the style replaces repeated
    // authors, after the same authors' ([1]); packed, empty until made.
    std::string entries[2];
    // How it cites, as telling references apart compares them, under each set of the
    // remedies tried (a Remedies mask), each made once; packed.
    std::string citations;
  };
  // The remedies telling references apart applies to a reference.
  enum Remedies : std::uint8_t { kInitials = 1, kEveryAuthor = 2, kTitle = 4 };
  // How the reference cites under these remedies, true when known.
  static bool CitesAs(const Known& known, std::uint8_t remedies, std::wstring& text);

  explicit ListEntryCache(std::size_t budget = kDefaultBudget) : m_budget(budget) {}

  // The records of a list come from the library with this handle, in this state (its id
  // and the count of its changes): entries made from it in another state are dropped.
  void FromLibrary(std::uint32_t handle, const std::string& id, std::int64_t generation);
  // The reference types the records are read with.
  void WithTypes(std::shared_ptr<const void> types);
  // Formatting in this style from now on: entries of another are dropped. False when the
  // style's entries cannot be kept: they or its citations show the running number.
  bool UseStyle(const std::shared_ptr<const CompiledStyle>& style);
  // The style's entries show the Citation field: what telling references apart decided
  // for the citation shows in them.
  bool EntriesShowCitation() const { return m_entriesCite; }

  // What is kept of the reference, made the most recently used; null when nothing.
  const Known* Find(const std::string& key);
  bool Knows(const std::string& key) const { return m_index.count(key) != 0; }
  // Keeps a reference's entry; older ones go while the budget is exceeded. Pointers that
  // Find answered before may no longer hold.
  void Keep(const std::string& key, std::uint64_t signature, std::uint64_t authors, int variant,
            const CStyledString& entry);
  // Keeps how a kept reference cites under sets of remedies; nothing when it is not kept.
  void KeepCitations(const std::string& key,
                     std::vector<std::pair<std::uint8_t, std::wstring>> citations);
  // A kept entry as it was made.
  CStyledString Entry(const Known& known, int variant) const;

  static std::uint64_t SignatureOf(std::wstring_view signature);
  static std::uint64_t AuthorsOf(const std::vector<PersonName>& names);

  std::size_t size() const { return m_entries.size(); }
  std::size_t bytes() const { return m_bytes; }

 private:
  struct Item {
    std::string key;
    Known known;
  };
  using List = std::list<Item>;

  void Clear();
  // The entry packed: its runs (each font by its number in m_fonts) and its text; empty
  // when it holds what the packing does not carry (a character past U+1FFFFF).
  std::string Pack(const CStyledString& entry);
  static std::size_t Cost(const Item& item);
  // Drops the least recently used while the budget is exceeded.
  void Trim();

  std::size_t m_budget;
  std::size_t m_bytes = 0;
  List m_entries;  // the most recently used first
  std::unordered_map<std::string_view, List::iterator> m_index;
  std::vector<std::wstring> m_fonts;
  std::unordered_map<std::wstring, std::uint32_t> m_fontNumbers;

  std::shared_ptr<const CompiledStyle> m_style;
  bool m_styleKeeps = false;
  bool m_entriesCite = true;
  std::shared_ptr<const void> m_types;
  std::map<std::uint32_t, std::pair<std::string, std::int64_t>> m_libraries;
};

}  // namespace OZ::Format
