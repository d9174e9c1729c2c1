#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "pf/word/Document.h"
#include "pf/word/Find.h"
#include "wordaddin/document/IUnformatted.h"

namespace WT {

// Finds temporary citations ("{Smith, 1999 #12}") inside a range with the word processor's
// wildcard find, skipping matches that cannot be one: inside a field, holding a field,
// spanning paragraphs, longer than 51200 characters.
class WTUnformatted : public IUnformatted {
 public:
  // The longest temporary citation taken.
  static constexpr std::int32_t kMaxMatchLength = 51200;

  // pattern: the escaped opening delimiter, "(*)" and the escaped closing one.
  WTUnformatted(pf::word::DocumentPtr document, std::u16string openDelimiter,
                std::u16string pattern);

  // Prepares the search over the range; true.
  bool AssignRange(const pf::word::RangePtr& range);

  bool Find() override;
  CString Text() override;
  void Select() override;
  pf::word::RangePtr GetRange() override { return m_search; }

  bool IsValidMatch(const pf::word::RangePtr& range);
  using ExcludedRanges = std::vector<std::pair<std::int32_t, std::int32_t>>;
  // Whether the range lies inside a field of the story (built on the first call).
  bool IsExcludedRange(const pf::word::RangePtr& range, ExcludedRanges& excluded);
  // The whole extents of the story's fields, nested ones left out, sorted by start.
  void InitExcludedRanges(const pf::word::RangePtr& range);

  // The wildcard pattern of a pair of delimiters.
  static std::u16string MakePattern(std::u16string_view openDelimiter,
                                    std::u16string_view closeDelimiter);
  static Ovalith::CBasePtr<IUnformatted> Make(pf::word::DocumentPtr document,
                                              std::u16string openDelimiter, std::u16string pattern,
                                              const pf::word::RangePtr& range);

 protected:
  ~WTUnformatted() override = default;

 private:
  pf::word::DocumentPtr m_document;
  std::u16string m_openDelimiter;
  std::u16string m_pattern;
  pf::word::RangePtr m_search;
  std::int32_t m_limit = 0;
  std::shared_ptr<pf::word::Find> m_find;
  bool m_excludedBuilt = false;
  pf::word::RangePtr m_scanned;
  ExcludedRanges m_excluded;
};

}  // namespace WT
