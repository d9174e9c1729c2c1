/*
 * Keeps candidate links in a vector whose order is the list's order, with a bounds check on each
 * index and a linear search for each URL. An insertion at the front or a removal shifts the
 * indexes behind it, so an index held across such a change may name another link.
 */
#include "app/references/FindFullText/FullTextUrl.h"

#include <algorithm>

bool FullTextUrlList::Insert(const FullTextUrl& link, bool atFront) {
  m_links.insert(atFront ? m_links.begin() : m_links.end(), link);
  return true;
}

bool FullTextUrlList::Get(std::size_t index, FullTextUrl& out) const {
  if (index >= m_links.size()) {
    out.Clear();
    return false;
  }
  out = m_links[index];
  return true;
}

bool FullTextUrlList::Update(std::size_t index, const FullTextUrl& link) {
  if (index >= m_links.size()) return false;
  m_links[index] = link;
  return true;
}

bool FullTextUrlList::Remove(std::size_t index) {
  if (index >= m_links.size()) return false;
  m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool FullTextUrlList::Remove(const std::wstring& urlText) {
  if (urlText.empty()) return false;
  // The comparison is exact, case included. Only the first match goes, so with duplicates IsInList
  // can still be true afterwards.
  const auto it = std::find_if(m_links.begin(), m_links.end(),
                               [&](const FullTextUrl& l) { return l.url == urlText; });
  if (it == m_links.end()) return false;
  m_links.erase(it);
  return true;
}

bool FullTextUrlList::IsInList(const std::wstring& urlText) const {
  if (urlText.empty()) return false;
  return std::any_of(m_links.begin(), m_links.end(),
                     [&](const FullTextUrl& l) { return l.url == urlText; });
}
