/*
 * Holds what formatting or importing returns: formatted citations, bibliographies, library keys,
 * groups and retractions. FormatResult gathers the smaller types by value, so copying it copies
 * its lists too. Equality is defaulted and compares vectors in order, which makes the sequence of
 * citations and entries part of the value.
 */
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/RecordKey.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

namespace WT {

// A link inside a display text.
struct HyperlinkItem {
  int start = 0;
  // Test this rather than URL to see whether there is a link, since a default item has zero
  // length.
  int length = 0;  // 0: no link
  int refNumber = 0;
  CString URL;

  friend bool operator==(const HyperlinkItem&, const HyperlinkItem&) = default;
};

struct FormattedCitationResult {
  CString Author;
  CString Year;
  CString RecNum;
  CString IDText;
  CStyledString DisplayText;
  CString RecordXML;
  HyperlinkItem Hyperlink;

  friend bool operator==(const FormattedCitationResult&, const FormattedCitationResult&) = default;
};

// One bibliography entry.
struct RefListItem {
  CStyledString Text;
  std::vector<int> Indents;

  friend bool operator==(const RefListItem&, const RefListItem&) = default;
};

struct GroupedRefListHeading {
  int kind = 0;  // a ReferenceHeadingKind
  CStyledString Text;
  // Starts at -1 rather than 0, so an unset alignment stays distinct from an explicit 0.
  int alignment = -1;  // a ReferenceHeadingAlignment

  friend bool operator==(const GroupedRefListHeading&, const GroupedRefListHeading&) = default;
};

// One category of a bibliography.
struct GroupedRefListItem {
  std::vector<GroupedRefListHeading> Headings;
  // Stored apart from RefNumbers; nothing in this type keeps the count equal to the vector's size,
  // so code changing one must consider the other.
  int ReferenceCount = 0;
  std::vector<int> RefNumbers;

  friend bool operator==(const GroupedRefListItem&, const GroupedRefListItem&) = default;
};

struct RetractionInfo {
  CString Reasons;
  CString Link;

  friend bool operator==(const RetractionInfo&, const RetractionInfo&) = default;
};

struct RetractedReference {
  Citation citation;
  RetractionInfo info;

  friend bool operator==(const RetractedReference&, const RetractedReference&) = default;
};

// What formatting a document gives back.
struct FormatResult {
  std::vector<FormattedCitationResult> Citations;
  std::vector<RefListItem> RefList;
  std::vector<GroupedRefListItem> GroupedRefList;
  // The maps keep keys in ascending order. Reading with operator[] would insert an empty list for
  // an absent key and change equality; use find instead.
  std::map<std::uint32_t, std::vector<RefListItem>> SectionRefLists;
  std::map<std::uint32_t, std::vector<GroupedRefListItem>> SectionGroupedRefLists;
  std::vector<CString> LibrariesUsed;
  LibraryKeyMap LibraryKeys;
  int DefaultGroupsFlag = 0;
  std::vector<ReferenceGroup> DefaultGroups;
  int CustomGroupsFlag = 0;
  std::vector<ReferenceGroup> CustomGroups;
  RecordKeysMap RemappedKeys;
  std::vector<RetractedReference> RetractedReferences;

  friend bool operator==(const FormatResult&, const FormatResult&) = default;
};

struct ImportResult {
  std::vector<CString> Libraries;
  LibraryKeyMap LibraryKeys;

  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

}  // namespace WT
