#include "engine/src/format/ListEntryCache.h"

#include <functional>

#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

// The entries, or the citations that tell references apart and fill the Citation field,
// show the reference's number in its list.
bool ShowsNumber(const Ovalith::BibStyleRec& style) {
  constexpr std::int32_t kNumber = Ovalith::FieldIDs::kBibliographyNumber;
  return CompiledStyle::EntriesShow(style.bibliography, kNumber) ||
         CompiledStyle::Shows(style.citation.templates, kNumber) ||
         CompiledStyle::Shows(style.citation.authorYearTemplates, kNumber);
}

void PutNumber(std::string& out, std::uint32_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

std::uint32_t TakeNumber(const char*& at) {
  std::uint32_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    n |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return n;
  }
}

// Characters as UTF-8 would write them, without its checks: a surrogate or a code point
// no character has comes back as it went.
bool PutCharacter(std::string& out, wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x200000) {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    return false;
  }
  return true;
}

wchar_t TakeCharacter(const char*& at) {
  const auto lead = static_cast<unsigned char>(*at++);
  auto next = [&at] {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(*at++) & 0x3F);
  };
  std::uint32_t u = lead;
  if (lead >= 0xF0) {
    u = (lead & 0x07u) << 18;
    u |= next() << 12;
    u |= next() << 6;
    u |= next();
  } else if (lead >= 0xE0) {
    u = (lead & 0x0Fu) << 12;
    u |= next() << 6;
    u |= next();
  } else if (lead >= 0xC0) {
    u = (lead & 0x1Fu) << 6;
    u |= next();
  }
  return static_cast<wchar_t>(u);
}

std::uint64_t NonZero(std::uint64_t hash) {
  return hash == 0 ? 1 : hash;
}

}  // namespace

void ListEntryCache::Clear() {
  m_index.clear();
  m_entries.clear();
  m_fonts.clear();
  m_fontNumbers.clear();
  m_bytes = 0;
}

void ListEntryCache::FromLibrary(std::uint32_t handle, const std::string& id,
                                 std::int64_t generation) {
  // A handle not met before has nothing kept: entries are kept only from libraries noted.
  auto [at, fresh] = m_libraries.try_emplace(handle, id, generation);
  if (fresh || (at->second.first == id && at->second.second == generation)) return;
  Clear();
  at->second = {id, generation};
}

void ListEntryCache::WithTypes(std::shared_ptr<const void> types) {
  if (types == m_types) return;
  Clear();
  m_types = std::move(types);
}

bool ListEntryCache::UseStyle(const std::shared_ptr<const CompiledStyle>& style) {
  if (style != m_style) {
    Clear();
    m_style = style;
    m_styleKeeps = style && !ShowsNumber(style->Style());
    m_entriesCite = !style || style->EntriesShowCitation();
  }
  return m_styleKeeps;
}

const ListEntryCache::Known* ListEntryCache::Find(const std::string& key) {
  auto at = m_index.find(key);
  if (at == m_index.end()) return nullptr;
  m_entries.splice(m_entries.begin(), m_entries, at->second);
  return &at->second->known;
}

std::size_t ListEntryCache::Cost(const Item& item) {
  // The item, its list node and its index entry, and what its strings hold outside them.
  constexpr std::size_t kNodes = sizeof(Item) + 2 * sizeof(void*) + 48;
  std::size_t cost = kNodes + item.known.entries[0].capacity() + item.known.entries[1].capacity();
  if (item.key.capacity() > 15) cost += item.key.capacity();
  if (item.known.citations.capacity() > 15) cost += item.known.citations.capacity();
  return cost;
}

void ListEntryCache::Trim() {
  while (m_bytes > m_budget && m_entries.size() > 1) {
    const Item& last = m_entries.back();
    m_bytes -= Cost(last);
    m_index.erase(last.key);
    m_entries.pop_back();
  }
}

bool ListEntryCache::CitesAs(const Known& known, std::uint8_t remedies, std::wstring& text) {
  const std::string& packed = known.citations;
  const char* at = packed.data();
  const char* const end = at + packed.size();
  while (at < end) {
    const std::uint32_t kept = TakeNumber(at);
    const std::uint32_t length = TakeNumber(at);
    if (kept != remedies) {
      for (std::uint32_t k = 0; k < length; ++k)
        (void)TakeCharacter(at);
      continue;
    }
    text.resize(length);
    for (wchar_t& c : text)
      c = TakeCharacter(at);
    return true;
  }
  return false;
}

void ListEntryCache::KeepCitations(const std::string& key,
                                   std::vector<std::pair<std::uint8_t, std::wstring>> citations) {
  if (citations.empty()) return;
  auto at = m_index.find(key);
  if (at == m_index.end()) return;
  Item& item = *at->second;
  m_bytes -= Cost(item);
  std::string packed = item.known.citations;
  std::wstring known;
  for (const auto& [remedies, text] : citations) {
    if (CitesAs(item.known, remedies, known)) continue;
    const std::size_t before = packed.size();
    PutNumber(packed, remedies);
    PutNumber(packed, static_cast<std::uint32_t>(text.size()));
    for (wchar_t c : text)
      if (!PutCharacter(packed, c)) {
        packed.resize(before);
        break;
      }
  }
  packed.shrink_to_fit();
  item.known.citations = std::move(packed);
  m_bytes += Cost(item);
  m_entries.splice(m_entries.begin(), m_entries, at->second);
  Trim();
}

void ListEntryCache::Keep(const std::string& key, std::uint64_t signature, std::uint64_t authors,
                          int variant, const CStyledString& entry) {
  if (m_budget == 0 || variant < 0 || variant > 1) return;
  std::string packed = Pack(entry);
  if (packed.empty()) return;
  auto at = m_index.find(key);
  if (at == m_index.end()) {
    m_entries.push_front(Item{key, {}});
    at = m_index.emplace(m_entries.front().key, m_entries.begin()).first;
  } else {
    m_entries.splice(m_entries.begin(), m_entries, at->second);
    m_bytes -= Cost(*at->second);
  }
  Known& known = at->second->known;
  known.signature = signature;
  known.authors = authors;
  known.entries[variant] = std::move(packed);
  m_bytes += Cost(*at->second);
  Trim();
}

std::string ListEntryCache::Pack(const CStyledString& entry) {
  std::string out;
  out.reserve(entry.text.size() + 8 * static_cast<std::size_t>(entry.runs.GetSize()) + 8);
  PutNumber(out, static_cast<std::uint32_t>(entry.runs.GetSize()));
  for (int i = 0; i < entry.runs.GetSize(); ++i) {
    const CStyleRunElement& run = entry.runs[i];
    if (run.length < 0) return {};
    const std::wstring font(run.FontName());
    auto [number, fresh] =
        m_fontNumbers.try_emplace(font, static_cast<std::uint32_t>(m_fonts.size()));
    if (fresh) m_fonts.push_back(font);
    PutNumber(out, static_cast<std::uint32_t>(run.length));
    PutNumber(out, run.face);
    PutNumber(out, run.size);
    PutNumber(out, run.charSet);
    PutNumber(out, number->second);
  }
  PutNumber(out, static_cast<std::uint32_t>(entry.text.size()));
  for (wchar_t c : entry.text)
    if (!PutCharacter(out, c)) return {};
  out.shrink_to_fit();
  return out;
}

CStyledString ListEntryCache::Entry(const Known& known, int variant) const {
  CStyledString out;
  const std::string& packed = known.entries[variant];
  const char* at = packed.data();
  const auto runs = static_cast<int>(TakeNumber(at));
  out.runs.SetSize(runs);
  for (int i = 0; i < runs; ++i) {
    CStyleRunElement& run = out.runs[i];
    run.length = static_cast<std::int32_t>(TakeNumber(at));
    run.face = static_cast<std::uint16_t>(TakeNumber(at));
    run.size = static_cast<std::uint16_t>(TakeNumber(at));
    run.charSet = static_cast<std::uint8_t>(TakeNumber(at));
    const std::wstring& font = m_fonts[TakeNumber(at)];
    if (!font.empty()) run.SetFontName(font);
  }
  out.text.resize(TakeNumber(at));
  for (wchar_t& c : out.text) {
    if (static_cast<unsigned char>(*at) < 0x80)
      c = static_cast<wchar_t>(*at++);
    else
      c = TakeCharacter(at);
  }
  return out;
}

std::uint64_t ListEntryCache::SignatureOf(std::wstring_view signature) {
  if (signature.empty()) return 0;
  return NonZero(std::hash<std::wstring_view>{}(signature));
}

std::uint64_t ListEntryCache::AuthorsOf(const std::vector<PersonName>& names) {
  if (names.empty()) return 0;
  std::uint64_t hash = names.size();
  const auto mix = [&hash](std::wstring_view part) {
    hash = (hash ^ std::hash<std::wstring_view>{}(part)) * 0x100000001B3ull + part.size();
  };
  for (const PersonName& name : names) {
    mix(name.family);
    mix(name.given);
    mix(name.suffix);
    mix(name.particle);
    hash = hash * 31 + (name.corporate ? 1 : 0);
  }
  return NonZero(hash);
}

}  // namespace OZ::Format
