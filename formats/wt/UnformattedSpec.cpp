/*
 * Turns citations into temporary citation text and cuts such text back into pieces, in one of two
 * syntaxes chosen by m_quillon. A spec fills its delimiters and markers from the preferences, or
 * from one shared cached spec while a StCacheUnformattedSpec scope is open; scopes are counted,
 * and closing the last one frees the shared spec. Writing a group opens such a scope itself, then
 * joins the citations with the separator that the extracting methods search for.
 */
#include "formats/wt/UnformattedSpec.h"

#include <cwchar>

#include "foundation/Common/CPrefString.h"
#include "foundation/Common/Preferences.h"

bool r_eDoRORiduzudad = false;

namespace WT {

namespace {

constexpr wchar_t kTempCiteSection[] = L"Preferences";
constexpr wchar_t kBackquote = L'`';

struct TempCiteKey {
  const wchar_t* key;
  const wchar_t* def;
  CString UnformattedSpec::*member;
};

// LoadProfile and UpdateProfile both walk this table, so a new row is loaded and stored without
// further code. m_recordIDMode has no row: loading the profile leaves it at 0.
const TempCiteKey kTempCiteKeys[] = {
    {L"tempCiteOpenExpr", L"{", &UnformattedSpec::m_openDelimiter},
    {L"tempCiteCloseExpr", L"}", &UnformattedSpec::m_closeDelimiter},
    {L"tempCiteRecNumMarker", L"#", &UnformattedSpec::m_recNumMarker},
    {L"tempCitePrefixMarker", L"\\", &UnformattedSpec::m_prefixMarker},
    {L"tempCiteNotesMarker", L"NOTE:", &UnformattedSpec::m_notesMarker},
};

// The cached syntax and the number of open scopes.
UnformattedSpec* gCachedSpec = nullptr;
int gCacheUseCount = 0;

}  // namespace

// The mode comes from the argument even when the other members are copied from the cache.
UnformattedSpec::UnformattedSpec(bool quillon) : m_quillon(quillon) {
  if (gCacheUseCount >= 1 && gCachedSpec != nullptr) {
    m_openDelimiter = gCachedSpec->m_openDelimiter;
    m_closeDelimiter = gCachedSpec->m_closeDelimiter;
    m_recNumMarker = gCachedSpec->m_recNumMarker;
    m_prefixMarker = gCachedSpec->m_prefixMarker;
    m_notesMarker = gCachedSpec->m_notesMarker;
    m_recordIDMode = gCachedSpec->m_recordIDMode;
  } else {
    LoadProfile();
  }
}

UnformattedSpec& UnformattedSpec::operator=(const UnformattedSpec& other) {
  // Writing a group through the cached spec assigns that spec to itself; this test turns that into
  // a no-op.
  if (this != &other) {
    m_openDelimiter = other.m_openDelimiter;
    m_closeDelimiter = other.m_closeDelimiter;
    m_recNumMarker = other.m_recNumMarker;
    m_prefixMarker = other.m_prefixMarker;
    m_notesMarker = other.m_notesMarker;
    m_recordIDMode = other.m_recordIDMode;
  }
  return *this;
}

void UnformattedSpec::LoadProfile() {
  for (const auto& k : kTempCiteKeys) {
    Common::CPrefString pref(kTempCiteSection, k.key, k.def);
    this->*k.member = static_cast<const wchar_t*>(pref);
  }
}

bool UnformattedSpec::UpdateProfile() {
  bool stored = false;
  for (const auto& k : kTempCiteKeys) {
    // With an empty default, a preference that was not stored yet differs from a non-empty member,
    // so even a built-in value such as "{" gets written.
    Common::CPrefString pref(kTempCiteSection, k.key, L"");
    const CString& value = this->*k.member;
    if (!(value == static_cast<const wchar_t*>(pref))) {
      pref = static_cast<const wchar_t*>(value);
      stored = true;
    }
  }
  return stored;
}

CString UnformattedSpec::MakeDelimited(const CString& text) const {
  CString out = m_openDelimiter;
  out += text;
  out += m_closeDelimiter;
  return out;
}

CString UnformattedSpec::StripDelimiters(const CString& text) const {
  const int n = m_openDelimiter.GetLength();
  const int m = m_closeDelimiter.GetLength();
  // Only lengths count here, not the characters: with one-character delimiters "{Smith}" gives
  // Mid(1, 5), "Smith", and "{}" gives an empty string.
  if (text.GetLength() <= n + m) return CString();
  return text.Mid(n, text.GetLength() - n - m);
}

CString UnformattedSpec::MakeNote(const CString& text) const {
  CString out = m_notesMarker;
  out += text;
  return out;
}

CString UnformattedSpec::MakeUnformatted(const Citation& citation) const {
  return m_quillon ? MakeUnformatted_QV(citation) : MakeUnformatted_OZ(citation);
}

CString UnformattedSpec::MakeUnformatted(const std::vector<Citation>& citations) const {
  StCacheUnformattedSpec cache(*this);
  // Must start with the character Separator() returns; the space after the comma is the one
  // ExtractCitSubString skips.
  const wchar_t* separator = (m_quillon && m_recordIDMode == 1) ? L", " : L";";
  CString out = m_openDelimiter;
  bool first = true;
  for (const Citation& c : citations) {
    if (!first) out += separator;
    first = false;
    out += MakeUnformatted(c);
  }
  out += m_closeDelimiter;
  return out;
}

// A note replaces everything else. Otherwise prefix "see ", Smith, 1999, record 12 and pages "5"
// give "see \Smith, 1999 #12@5" with the default markers.
CString UnformattedSpec::MakeUnformatted_OZ(const Citation& c) const {
  if (!c.Note.IsEmpty()) return MakeNote(c.Note);
  CString out;
  if (!c.Prefix.IsEmpty()) {
    out += c.Prefix;
    out += m_prefixMarker;
  }
  if (c.ExcludeAuth == 0) out += EscapeReserved(c.Author);
  // Written even when author or year is left out, so that the fields keep their places: ", 1999
  // #12".
  out += L", ";
  if (c.ExcludeYear == 0) out += EscapeReserved(c.Year);
  bool tail = false;
  if (!c.IDText.IsEmpty()) {
    out += L", ";
    // The close delimiter is not a reserved character and gets no backquote, so it is replaced by
    // a space instead.
    out += StripDelims(EscapeReserved(c.IDText));
    tail = true;
  } else if (!c.RecNum.IsEmpty()) {
    out += L" ";
    out += m_recNumMarker;
    out += c.RecNum;
  } else {
    // Without an ID text or record number, the excluded parts move to the third field and still
    // identify the citation: excluding the author gives ", 1999, Smith".
    CString t;
    if (c.ExcludeAuth != 0 && !c.Author.IsEmpty()) t += c.Author;
    if (c.ExcludeYear != 0 && !c.Year.IsEmpty()) {
      if (!t.IsEmpty()) t += L" ";
      t += c.Year;
    }
    if (!t.IsEmpty()) {
      out += L", ";
      out += StripDelims(EscapeReserved(t));
      tail = true;
    }
  }
  if (!c.Suffix.IsEmpty()) {
    if (tail) {
      out += L",";
    } else if (c.RecNum.IsEmpty()) {
      // The third field is missing, so an empty one is written to keep the suffix in fourth place:
      // "Smith, 1999,, cited".
      out += L",,";
    } else if (std::iswdigit(static_cast<wint_t>(c.Suffix[0]))) {
      // A suffix that starts with a digit would run into the record number
      // ("#12" and "3 pages" read back as record 123).
      out += L",";
    }
    out += c.Suffix;
  }
  if (!c.Pages.IsEmpty()) {
    out += L"@";
    out += c.Pages;
  } else if (c.AuthorYear != 0 || c.Hidden != 0 || c.SharedGroups != 0) {
    // The flag strings below stand after the "@", so it is needed even without pages.
    out += L"@";
  }
  if (c.AuthorYear != 0) out += Common::gCitAuthorYearFormatStr;
  if (c.Hidden != 0) out += Common::gCitHiddenStr;
  if (c.SharedGroups != 0) out += Common::gSharedGroupsStr;
  return out;
}

CString UnformattedSpec::MakeUnformatted_QV(const Citation& c) const {
  if (!c.Note.IsEmpty()) return MakeNote(c.Note);
  CString out;
  // The bare number has no " /id" here; ExtractCitation puts it back when the group is split.
  if (m_recordIDMode == 1 && !c.RecNum.IsEmpty()) {
    out = c.RecNum;
  } else {
    if (!c.Author.IsEmpty()) out += c.Author;
    if (!c.Year.IsEmpty()) {
      if (!out.IsEmpty()) out += L", ";
      out += c.Year;
    }
    if (!c.RecNum.IsEmpty()) {
      if (!out.IsEmpty()) out += L" ";
      out += c.RecNum;
      out += L" /id";
    }
  }
  // Both exclusions have their own switch, so this case must be tested before the single ones.
  if (c.ExcludeAuth != 0 && c.ExcludeYear != 0) {
    out += L" /h";
  } else if (c.ExcludeAuth != 0) {
    out += L" /d";
  } else if (c.ExcludeYear != 0) {
    out += L" /a";
  }
  if (!c.Prefix.IsEmpty()) {
    out += L" /pt \"";
    out += c.Prefix;
    out += L"\"";
  }
  if (!c.Suffix.IsEmpty()) {
    out += L" /ft \"";
    out += c.Suffix;
    out += L"\"";
  }
  if (!c.Pages.IsEmpty()) {
    out += L"@";
    out += c.Pages;
  }
  return out;
}

bool UnformattedSpec::IsReserved(wchar_t ch) const {
  if (ch == L'#' || ch == L',' || ch == L';' || ch == L'@' || ch == kBackquote) return true;
  return !m_prefixMarker.IsEmpty() && ch == m_prefixMarker[0];
}

CString UnformattedSpec::EscapeReserved(const CString& text) const {
  CString out = text;
  // Going backwards, an insertion shifts only characters already checked: "A#B,C" becomes
  // "A`#B`,C".
  for (int i = out.GetLength() - 1; i >= 0; --i) {
    if (IsReserved(out[i])) out.Insert(i, kBackquote);
  }
  return out;
}

CString UnformattedSpec::UnescapeReserved(const CString& text) {
  CString out = text;
  int n = out.GetLength();
  for (int i = 0; i < n; ++i) {
    if (out[i] == kBackquote) {
      // The character after the deleted backquote moves to i and the loop steps over it, so a
      // doubled backquote leaves one: "a``b" gives "a`b".
      out.Delete(i, 1);
      --n;
    }
  }
  return out;
}

void UnformattedSpec::FixUnescapedReserved(CString& text) const {
  for (int p = text.GetLength() - 1; p >= 0; --p) {
    if (!IsReserved(text[p])) continue;
    if (p == 0) {
      text.Insert(0, kBackquote);
    } else if (text[p - 1] == kBackquote) {
      --p;  // already escaped: go on before its backquote
    } else {
      text.Insert(p, kBackquote);
    }
  }
}

// Being static, it reads the close delimiter from the preferences and not from a spec or the
// cache.
CString UnformattedSpec::StripDelims(const CString& text) {
  Common::CPrefString closeExpr(kTempCiteSection, L"tempCiteCloseExpr", L"}");
  const wchar_t* close = closeExpr;
  CString out = text;
  if (close != nullptr && *close != 0) out.Replace(close, L" ");
  return out;
}

wchar_t UnformattedSpec::Separator() const {
  return (m_quillon && m_recordIDMode == 1) ? L',' : L';';
}

const wchar_t* UnformattedSpec::FindCitEnd(const wchar_t* text) const {
  if (text == nullptr) return nullptr;
  const wchar_t separator = Separator();
  const wchar_t* p = text;
  for (; *p != 0; ++p) {
    if (*p != separator) continue;
    // A separator behind a backquote belongs to the text: in "A`;B;C" the citation ends at the
    // second ";". The first test keeps p[-1] from reading before the text.
    if (p == text || p[-1] != kBackquote) return p;
  }
  return p;
}

bool UnformattedSpec::ExtractCitSubString(CString& out, const wchar_t* text, int n) const {
  if (text == nullptr || n < 0) {
    out.Empty();
    return false;
  }
  const wchar_t* p = text;
  // Each round passes one separator: for "a; b;c" and n = 1, p ends on "b". Reaching the
  // terminating zero first means there are fewer than n + 1 citations.
  for (int skipped = 0; skipped < n; ++skipped) {
    const wchar_t* end = FindCitEnd(p);
    if (*end == 0) {
      out.Empty();
      return false;
    }
    p = end + 1;
    if (*p == L' ') ++p;
  }
  const wchar_t* end = FindCitEnd(p);
  out = CString(p, static_cast<int>(end - p));
  return true;
}

bool UnformattedSpec::ExtractCitation(CString& out, const wchar_t* text, int n) const {
  // A note may contain separators, so it is taken whole as citation 0 and has no successors.
  if (text != nullptr && !m_notesMarker.IsEmpty() &&
      std::wcsncmp(text, m_notesMarker, static_cast<std::size_t>(m_notesMarker.GetLength())) == 0) {
    if (n > 0) return false;
    out = text;
    return true;
  }
  if (!ExtractCitSubString(out, text, n)) return false;
  if (m_quillon && m_recordIDMode == 1) {
    out.TrimLeft(L' ');
    if (out.IsEmpty() || out[0] != L'#') {
      // The switch goes right behind the number, before other switches or pages: "12 /d" becomes
      // "12 /id /d" and "12@5" becomes "12 /id@5".
      const int at = out.FindOneOf(L" \t,@");
      if (at < 0) {
        out += L" /id";
      } else {
        out.Insert(at, L" /id");
      }
    }
  }
  return true;
}

CString MakeUnformatted(const Citation& citation) {
  if (const UnformattedSpec* cached = StCacheUnformattedSpec::Cached()) {
    return cached->MakeUnformatted(citation);
  }
  return UnformattedSpec(r_eDoRORiduzudad).MakeUnformatted(citation);
}

CString MakeUnformatted(const std::vector<Citation>& citations) {
  if (const UnformattedSpec* cached = StCacheUnformattedSpec::Cached()) {
    return cached->MakeUnformatted(citations);
  }
  return UnformattedSpec(r_eDoRORiduzudad).MakeUnformatted(citations);
}

StCacheUnformattedSpec::StCacheUnformattedSpec() {
  // Counted only after the spec exists, so an exception while creating it leaves the count
  // unchanged.
  if (gCachedSpec == nullptr) gCachedSpec = new UnformattedSpec(r_eDoRORiduzudad);
  ++gCacheUseCount;
}

StCacheUnformattedSpec::StCacheUnformattedSpec(const UnformattedSpec& spec) {
  // Assignment keeps the cached spec's own m_quillon, whereas the copy made for a first scope
  // takes over the mode too.
  if (gCachedSpec != nullptr) {
    *gCachedSpec = spec;
  } else {
    gCachedSpec = new UnformattedSpec(spec);
  }
  ++gCacheUseCount;
}

StCacheUnformattedSpec::~StCacheUnformattedSpec() {
  if (--gCacheUseCount <= 0) {
    gCacheUseCount = 0;
    delete gCachedSpec;
    gCachedSpec = nullptr;
  }
}

const UnformattedSpec* StCacheUnformattedSpec::Cached() {
  return gCacheUseCount >= 1 ? gCachedSpec : nullptr;
}

}  // namespace WT
