#include "engine/src/format/FormatJob.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/src/format/Bibliography.h"
#include "engine/src/format/CitationFormatter.h"
#include "engine/src/format/Disambiguation.h"
#include "engine/src/format/FootnoteFormatter.h"
#include "engine/src/format/FormatSession.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

// The flag of a remedy for references that cite alike that the style applies.
constexpr int kRemedyOn = 0x40;

}  // namespace

const FormatRecord* FormatJob::Record(const std::string& key, std::string& error) {
  if (auto it = m_records.find(key); it != m_records.end()) return it->second.get();
  std::unique_ptr<FormatRecord> record = m_loader(key, error);
  if (!record) return nullptr;
  return m_records.emplace(key, std::move(record)).first->second.get();
}

bool FormatJob::Preload(const std::vector<std::string>& keys, std::string& error) {
  for (const std::string& key : keys)
    if (!Record(key, error)) return false;
  return true;
}

bool FormatJob::Read(const std::vector<std::string>& keys, std::string& error) {
  if (keys.empty()) return true;
  return m_reader ? m_reader(*this, keys, error) : Preload(keys, error);
}

bool FormatJob::Run(const FormatRequest& request, std::vector<FormattedItem>& out,
                    std::string& error) {
  std::shared_ptr<const CompiledStyle> style =
      m_styles.Load(request.style.empty() ? m_currentStyle : request.style, error);
  if (!style) return false;
  FormatSession session(style);
  const bool notesInBibliography = style->Style().footnote.includeInBibliography;
  for (const CitationRequest& group : request.citations) {
    for (const CiteRequest& cite : group.cites) {
      const FormatRecord* record = Record(cite.key, error);
      if (!record) return false;
      const bool known = session.Find(cite.key) != nullptr;
      ReferenceState& state = session.Add(record);
      // A reference only ever cited in notes goes into the bibliography as the style says.
      if (!known) state.inBibliography = !group.footnote || notesInBibliography;
      if (!group.footnote) state.inBibliography = true;
    }
  }
  for (const std::string& key : request.bibliographyKeys) {
    const FormatRecord* record = Record(key, error);
    if (!record) return false;
    session.Add(record).inBibliography = true;
  }

  Bibliography bibliography(session);
  bibliography.GroupCitedTogether(request.citations);
  if (!request.categories.empty()) bibliography.UseCategories(request.categories);
  bibliography.Arrange(request.startingNumber, false);
  Disambiguation(session).Resolve(bibliography.Ordered());

  CitationFormatter citations(session);
  FootnoteFormatter notes(session);
  for (const CitationRequest& group : request.citations) {
    FormattedItem item;
    item.kind = group.footnote ? FormattedItem::Kind::kFootnote : FormattedItem::Kind::kCitation;
    item.text = group.footnote ? notes.Render(group) : citations.Render(group);
    out.push_back(std::move(item));
  }
  if (request.bibliography) {
    std::vector<FormattedItem> entries = bibliography.Render();
    out.insert(out.end(), std::make_move_iterator(entries.begin()),
               std::make_move_iterator(entries.end()));
  }
  return true;
}

bool FormatJob::RunList(const FormatRequest& request, const std::vector<std::string>& keys,
                        std::vector<FormattedItem>& out, std::string& error) {
  std::shared_ptr<const CompiledStyle> style =
      m_styles.Load(request.style.empty() ? m_currentStyle : request.style, error);
  if (!style) return false;
  if (CachesList(request, keys, style)) return RunCachedList(style, request, keys, out, error);
  if (!Read(keys, error)) return false;
  FormatSession session(style);
  for (const std::string& key : keys) {
    const FormatRecord* record = Record(key, error);
    if (!record) return false;
    session.Add(record);
  }
  Bibliography bibliography(session);
  bibliography.Arrange(request.startingNumber, !request.bibliographyOrder);
  Disambiguation(session).Resolve(bibliography.Ordered());
  out = bibliography.Render();
  return true;
}

bool FormatJob::CachesList(const FormatRequest& request, const std::vector<std::string>& keys,
                           const std::shared_ptr<const CompiledStyle>& style) {
  if (!m_listCache || request.bibliographyOrder || !m_listCache->UseStyle(style)) return false;
  // A reference listed twice is one entry of the list.
  std::unordered_set<std::string_view> seen;
  seen.reserve(keys.size());
  for (const std::string& key : keys)
    if (!seen.insert(key).second) return false;
  return true;
}

// As RunList formats a list in its order: each reference numbered from the start in turn
// (a number no entry shows here), those that cite alike told apart among themselves, each
// entry after the one before. A kept entry serves where what was decided for its reference
// does not show in it (a letter after the year does; the rest only through the Citation
// field) and it follows the same kind of entry.
bool FormatJob::RunCachedList(const std::shared_ptr<const CompiledStyle>& style,
                              const FormatRequest& request, const std::vector<std::string>& keys,
                              std::vector<FormattedItem>& out, std::string& error) {
  using Ovalith::StyleFields::kAuthor;
  ListEntryCache& cache = *m_listCache;
  FormatSession session(style);
  Disambiguation disambiguation(session);
  const Bibliography bibliography(session);
  const Ovalith::BibFmtRec& bib = style->Style().bibliography;
  const int repeatedAuthors = bib.authorFormat.repeatedAuthorFormat;
  const bool repeats = repeatedAuthors == 1 || repeatedAuthors == 2;
  const bool entriesCite = cache.EntriesShowCitation();
  const std::size_t n = keys.size();

  std::vector<const ListEntryCache::Known*> known(n, nullptr);
  std::vector<ReferenceState*> states(n, nullptr);
  std::vector<std::uint64_t> signatures(n, 0), authors(n, 0);
  const auto state = [&](std::size_t i) -> ReferenceState* {
    if (states[i]) return states[i];
    const FormatRecord* record = Record(keys[i], error);
    if (!record) return nullptr;
    states[i] = &session.Add(record);
    states[i]->number = request.startingNumber + static_cast<std::int64_t>(i);
    return states[i];
  };
  // Reads in one go the references of these positions not read yet.
  const auto read = [&](const std::vector<std::size_t>& positions) {
    std::vector<std::string> some;
    for (std::size_t i : positions)
      if (!states[i]) some.push_back(keys[i]);
    if (!Read(some, error)) return false;
    for (std::size_t i : positions)
      if (!state(i)) return false;
    return true;
  };

  std::vector<std::size_t> unknown;
  for (std::size_t i = 0; i < n; ++i) {
    if ((known[i] = cache.Find(keys[i]))) {
      signatures[i] = known[i]->signature;
      authors[i] = known[i]->authors;
    } else {
      unknown.push_back(i);
    }
  }
  if (!read(unknown)) return false;
  // How each cites, under each set of remedies met, as learnt here for the cache.
  std::vector<std::vector<std::pair<std::uint8_t, std::wstring>>> learnt(n);
  for (std::size_t i : unknown) {
    std::wstring citesAs = disambiguation.Rendered(*states[i]);
    signatures[i] = ListEntryCache::SignatureOf(citesAs);
    if (signatures[i] != 0) learnt[i].emplace_back(0, std::move(citesAs));
    if (repeats) authors[i] = ListEntryCache::AuthorsOf(states[i]->record->Names(kAuthor));
  }

  // Those that may cite alike, in the list's order: the others need no telling apart. One
  // known from before is told apart by how it cites as kept, unread, until a way of
  // citing it is needed that is not kept yet.
  std::unordered_map<std::uint64_t, std::size_t> citing;
  for (std::uint64_t signature : signatures)
    if (signature != 0) ++citing[signature];
  std::vector<std::size_t> alike;
  for (std::size_t i = 0; i < n; ++i)
    if (signatures[i] != 0 && citing[signatures[i]] > 1) alike.push_back(i);
  // The state of each reference told apart: its own once read, else a stand-in.
  std::vector<ReferenceState*> decided(n, nullptr);
  std::vector<ReferenceState> unread(alike.size());
  std::unordered_map<const ReferenceState*, std::size_t> positions;
  if (!alike.empty()) {
    const Ovalith::CitFmtRec& c = style->Style().citation;
    const int initials = c.ambiguousInitialsFormat & 0x3F;
    const int title = std::max(1, c.ambiguousTitleFormat & 0x3F);
    // The remedies applied to the state, false where it holds what no remedy sets.
    const auto remediesOf = [&](const ReferenceState& s, std::uint8_t& remedies) {
      const NameListFormatter::Options& names = s.citationNames;
      if (names.initialsFirstOnly || names.abbreviation || !s.yearLetter.empty() ||
          (names.initials != -1 && names.initials != initials) ||
          (s.titleAfterAuthor != 0 && s.titleAfterAuthor != title))
        return false;
      remedies = static_cast<std::uint8_t>((names.initials != -1 ? ListEntryCache::kInitials : 0) |
                                           (names.listAll ? ListEntryCache::kEveryAuthor : 0) |
                                           (s.titleAfterAuthor != 0 ? ListEntryCache::kTitle : 0));
      return true;
    };
    bool failed = false;
    const auto citesAs = [&](const ReferenceState& s) -> std::wstring {
      const std::size_t i = positions.at(&s);
      std::uint8_t remedies = 0;
      const bool keeps = remediesOf(s, remedies);
      if (keeps) {
        for (const auto& [kept, text] : learnt[i])
          if (kept == remedies) return text;
        std::wstring text;
        if (known[i] && ListEntryCache::CitesAs(*known[i], remedies, text)) return text;
      }
      ReferenceState* own = states[i];
      if (!own && (failed || !Read({keys[i]}, error) || !(own = state(i)))) {
        failed = true;
        return {};
      }
      if (own != &s) {
        own->citationNames = s.citationNames;
        own->titleAfterAuthor = s.titleAfterAuthor;
        own->yearLetter = s.yearLetter;
      }
      std::wstring text = disambiguation.Rendered(*own);
      if (keeps) learnt[i].emplace_back(remedies, text);
      return text;
    };
    // Read in one go those of which how they cite alone, or under the first remedy that
    // each group alike tries, is not kept.
    std::uint8_t first = 0;
    if (c.ambiguousInitialsFormat & kRemedyOn)
      first = ListEntryCache::kInitials;
    else if (c.ambiguousExpandAuthors)
      first = ListEntryCache::kEveryAuthor;
    else if (c.ambiguousTitleFormat & kRemedyOn)
      first = ListEntryCache::kTitle;
    std::vector<std::size_t> uncited;
    std::wstring text;
    for (std::size_t i : alike)
      if (!states[i] && !(known[i] && ListEntryCache::CitesAs(*known[i], 0, text) &&
                          (first == 0 || ListEntryCache::CitesAs(*known[i], first, text))))
        uncited.push_back(i);
    if (!read(uncited)) return false;
    Disambiguation telling(session, citesAs);
    std::vector<ReferenceState*> told;
    for (std::size_t k = 0; k < alike.size(); ++k) {
      const std::size_t i = alike[k];
      ReferenceState* s = states[i];
      if (!s) {
        s = &unread[k];
        s->number = request.startingNumber + static_cast<std::int64_t>(i);
      }
      decided[i] = s;
      positions.emplace(s, i);
      told.push_back(s);
    }
    telling.Resolve(told);
    if (failed) return false;
  }
  // What was decided for the reference leaves its entry as it is on its own.
  const auto plain = [&](std::size_t i) {
    const ReferenceState* s = decided[i];
    if (!s) return true;
    if (!s->yearLetter.empty()) return false;
    if (!entriesCite) return true;
    const NameListFormatter::Options& names = s->citationNames;
    return s->titleAfterAuthor == 0 && names.initials == -1 && !names.initialsFirstOnly &&
           !names.listAll && !names.abbreviation;
  };

  // After the same authors' entry, the style's replacement for them.
  std::vector<int> variants(n, 0);
  std::vector<std::size_t> pairs;
  for (std::size_t i = 1; i < n; ++i)
    if (repeats && authors[i] != 0 && authors[i] == authors[i - 1]) {
      pairs.push_back(i - 1);
      pairs.push_back(i);
    }
  if (!read(pairs)) return false;
  for (std::size_t k = 1; k < pairs.size(); k += 2) {
    const std::size_t i = pairs[k];
    const std::vector<PersonName>& names = states[i]->record->Names(kAuthor);
    variants[i] = !names.empty() && names == states[i - 1]->record->Names(kAuthor) ? 1 : 0;
  }

  std::vector<std::size_t> made;
  std::vector<std::size_t> toMake;
  for (std::size_t i = 0; i < n; ++i)
    if (!plain(i) || !known[i] || known[i]->entries[variants[i]].empty()) toMake.push_back(i);
  if (!read(toMake)) return false;
  // A reference read after it was told apart takes what was decided for its stand-in.
  for (std::size_t i : alike)
    if (states[i] && decided[i] != states[i]) {
      states[i]->citationNames = decided[i]->citationNames;
      states[i]->titleAfterAuthor = decided[i]->titleAfterAuthor;
      states[i]->yearLetter = decided[i]->yearLetter;
    }
  const bool hanging = bib.layout.indent == 1 || bib.layout.indent == 3;
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    FormattedItem item;
    item.kind = FormattedItem::Kind::kBibliographyEntry;
    item.hangingIndent = hanging;
    item.number = request.startingNumber + static_cast<std::int64_t>(i);
    const int variant = variants[i];
    if (plain(i) && known[i] && !known[i]->entries[variant].empty()) {
      item.text = cache.Entry(*known[i], variant);
    } else {
      item.text = bibliography.RenderEntry(*states[i], variant == 1 ? states[i - 1] : nullptr);
      if (plain(i)) made.push_back(i);
    }
    out.push_back(std::move(item));
  }
  for (std::size_t i : made)
    cache.Keep(keys[i], signatures[i], authors[i], variants[i], out[i].text);
  for (std::size_t i = 0; i < n; ++i)
    cache.KeepCitations(keys[i], std::move(learnt[i]));
  return true;
}

}  // namespace OZ::Format
