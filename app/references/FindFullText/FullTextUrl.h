#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A candidate link of Find Full Text, with where its chain of pages began. Two links are the
// same link when their URLs are equal; the origin and the flags take no part in that.
class FullTextUrl {
 public:
  FullTextUrl() = default;
  FullTextUrl(std::wstring url_, std::wstring originUrl_, bool fromAbstractPage_, bool linkable_)
      : url(std::move(url_)),
        originUrl(std::move(originUrl_)),
        fromAbstractPage(fromAbstractPage_),
        linkable(linkable_) {}
  // A link derived from another: the text with the other's origin and flags.
  FullTextUrl(std::wstring text, const FullTextUrl& from)
      : url(std::move(text)),
        originUrl(from.originUrl),
        fromAbstractPage(from.fromAbstractPage),
        linkable(from.linkable) {}

  void Clear() { *this = FullTextUrl(); }

  std::wstring url;
  // The page that started the chain of pages leading here.
  std::wstring originUrl;
  bool fromAbstractPage = false;
  // A full text attached through this link hands the link's URL to the record sink too.
  bool linkable = false;
};

// An ordered list of links, index 0 at the front. It keeps duplicates: callers test
// IsInList first (CFindFullTextEngine::AddLinkToList does).
class FullTextUrlList {
 public:
  bool Insert(const FullTextUrl& link, bool atFront);
  // Past the end: false, and the link cleared.
  bool Get(std::size_t index, FullTextUrl& out) const;
  bool Update(std::size_t index, const FullTextUrl& link);
  bool Remove(std::size_t index);
  // The first link with that URL; an empty text removes nothing.
  bool Remove(const std::wstring& urlText);
  // An empty text is never in the list.
  bool IsInList(const std::wstring& urlText) const;

  std::size_t Count() const { return m_links.size(); }
  bool IsEmpty() const { return m_links.empty(); }
  void Clear() { m_links.clear(); }
  const std::vector<FullTextUrl>& Links() const { return m_links; }

 private:
  std::vector<FullTextUrl> m_links;
};
