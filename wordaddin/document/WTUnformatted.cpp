/*
 * Steps through the temporary citations of a range by wildcard search. AssignRange sets the start
 * and limit, and each Find moves m_search onto the next valid match, which Text, Select and
 * GetRange then expose. Find goes on from the end of m_search, so that one range is both the
 * result and the search position. The story's field extents are gathered only when a match first
 * has to be checked against them.
 */
#include "wordaddin/document/WTUnformatted.h"

#include <algorithm>

#include "Ovalith/CBaseObject.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/StyledText.h"

namespace WT {

WTUnformatted::WTUnformatted(pf::word::DocumentPtr document, std::u16string openDelimiter,
                             std::u16string pattern)
    : m_document(std::move(document)),
      m_openDelimiter(std::move(openDelimiter)),
      m_pattern(std::move(pattern)) {}

// The delimiters "{" and "}" give "\{(*)\}".
std::u16string WTUnformatted::MakePattern(std::u16string_view openDelimiter,
                                          std::u16string_view closeDelimiter) {
  // The characters the word processor's wildcards reserve, matched literally.
  static constexpr std::u16string_view kReserved = u"?*[]!{}@<>()\\$%";
  std::u16string pattern;
  auto escape = [&](std::u16string_view text) {
    for (char16_t c : text) {
      if (kReserved.find(c) != std::u16string_view::npos) pattern.push_back(u'\\');
      pattern.push_back(c);
    }
  };
  escape(openDelimiter);
  pattern += u"(*)";
  escape(closeDelimiter);
  return pattern;
}

Ovalith::CBasePtr<IUnformatted> WTUnformatted::Make(pf::word::DocumentPtr document,
                                                    std::u16string openDelimiter,
                                                    std::u16string pattern,
                                                    const pf::word::RangePtr& range) {
  auto* finder = new Ovalith::CBaseObject<WTUnformatted>(
      std::move(document), std::move(openDelimiter), std::move(pattern));
  // Takes ownership before AssignRange runs; the raw pointer is needed because AssignRange is not
  // an override from the interface.
  Ovalith::CBasePtr<IUnformatted> held(finder);
  finder->AssignRange(range);
  return held;
}

bool WTUnformatted::AssignRange(const pf::word::RangePtr& range) {
  m_search = range->duplicate();
  m_search->collapse(pf::word::Collapse::Start);
  m_limit = range->end();
  // Tied to m_search: a successful execute moves that range onto the match.
  m_find = m_search->find();
  m_find->setText(m_pattern);
  m_find->setMatchWildcards(true);
  m_excludedBuilt = false;
  m_scanned = range;
  return true;
}

bool WTUnformatted::Find() {
  for (;;) {
    // Starts at the range's beginning on the first call, later behind the previous match, whether
    // accepted or rejected.
    m_search->collapse(pf::word::Collapse::End);
    const std::int32_t from = m_search->start();
    if (from >= m_limit) return false;
    // One paragraph at a time: a temporary citation never spans two, and each search then
    // reads that paragraph only, not the rest of a long story again for every match.
    m_search->endOf(pf::word::Unit::Paragraph, true);
    // At least one unit long, so that every round advances, and cut off at the limit.
    const std::int32_t to = std::max(from + 1, std::min(m_search->end(), m_limit));
    m_search->setRange(from, to);
    if (!m_find->execute()) {
      m_search->setRange(to, to);
      continue;
    }
    if (m_limit < m_search->start() || m_limit < m_search->end()) return false;
    if (IsValidMatch(m_search)) return true;
  }
}

bool WTUnformatted::IsValidMatch(const pf::word::RangePtr& range) {
  if (range->fieldCount() != 0) return false;
  if (IsExcludedRange(range, m_excluded)) return false;
  if (range->paragraphCount() > 1) return false;
  // Exactly 51200 units still pass.
  if (range->end() - range->start() > kMaxMatchLength) return false;
  return true;  // the model never answers a null text
}

// With fields at 10 to 30 and 50 to 80, a match at 55 to 60 is excluded by the second, while one
// at 35 to 40 passes. Checking the nearest earlier entry is enough, because the ends grow along
// with the starts.
bool WTUnformatted::IsExcludedRange(const pf::word::RangePtr& range, ExcludedRanges& excluded) {
  if (!m_excludedBuilt) {
    InitExcludedRanges(m_scanned);
    m_scanned.reset();
    m_excludedBuilt = true;
  }
  if (excluded.empty()) return false;
  const std::int32_t start = range->start();
  auto at = std::lower_bound(excluded.begin(), excluded.end(), start,
                             [](const auto& entry, std::int32_t s) { return entry.first < s; });
  if (at != excluded.end() && at->first == start) return true;
  if (at == excluded.begin()) return false;
  return std::prev(at)->second >= range->end();
}

void WTUnformatted::InitExcludedRanges(const pf::word::RangePtr& range) {
  auto story = range->duplicate();
  // Widened to the story, so that a field beginning before the searched range is found too.
  story->wholeStory();
  m_excluded.clear();
  for (const auto& field : story->fields()) {
    auto whole = MakeFieldRange(field);
    const std::int32_t start = whole->start(), end = whole->end();
    // Relies on an outer field coming before those nested in it: after 10 to 60, a field at 20 to
    // 30 adds nothing.
    if (!m_excluded.empty() && m_excluded.back().second >= end) continue;
    m_excluded.emplace_back(start, end);
  }
}

CString WTUnformatted::Text() {
  return FromWord(GetSafeText(m_search));
}

void WTUnformatted::Select() {
  m_search->select();
}

}  // namespace WT
