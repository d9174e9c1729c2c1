#include "engine/src/format/NameListFormatter.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

#include "engine/src/format/PlainText.h"
#include "engine/src/format/TextCase.h"

namespace OZ::Format {

namespace {

using Ovalith::AuthFmt;
using Ovalith::AuthListAbb;
using Ovalith::AuthSeps;

// Scripts without letter case (Han, Hiragana, Hangul, ...) have no initials.
bool HasCase(wchar_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_isupper(cp) || u_islower(cp) || u_istitle(cp);
}

void Append(CStyledString& out, const CStyledString& piece) {
  out += piece;
}

CStyledString WithFace(const std::wstring& text, std::uint16_t face) {
  CStyledString s = Plain(text);
  for (int i = 0; i < s.runs.GetSize(); ++i)
    s.runs[i].face = static_cast<std::uint16_t>(s.runs[i].face | face);
  return s;
}

CStyledString Capitalized(const std::wstring& text, int capitalization) {
  CStyledString s = Plain(text);
  switch (capitalization) {
    case 0:
      TextCase::UpperCase(s);
      break;
    case 2:
      s = WithFace(text, kStyleSmallCaps);
      break;
    case 3:
      TextCase::CapitalizeWords(s);
      break;
    default:
      break;
  }
  return s;
}

const AuthSeps* RowFor(const std::vector<AuthSeps>& rows, std::size_t count) {
  for (const AuthSeps& row : rows)
    if (static_cast<int>(count) >= row.minAuthors && static_cast<int>(count) <= row.maxAuthors)
      return &row;
  return rows.empty() ? nullptr : &rows.back();
}

}  // namespace

std::wstring NameListFormatter::Initials(const std::wstring& given, int code) {
  if (code == 0 || code > 5) return given;
  if (code == 5) return {};
  const bool periods = code == 1 || code == 2;
  const bool spaces = code == 1 || code == 3;
  std::wstring out;
  std::size_t i = 0;
  bool firstPart = true;
  while (i < given.size()) {
    while (i < given.size() && (given[i] == L' ' || given[i] == L'.'))
      ++i;
    if (i >= given.size()) break;
    const std::size_t start = i;
    while (i < given.size() && given[i] != L' ' && given[i] != L'-' && given[i] != L'.')
      ++i;
    const std::wstring part = given.substr(start, i - start);
    // An initial already written with its period keeps its hyphen: "C.-Y.".
    std::size_t next = i;
    while (next < given.size() && given[next] == L'.')
      ++next;
    const bool hyphenated = next < given.size() && given[next] == L'-';
    if (hyphenated) i = next;
    if (!firstPart && !(out.empty() || out.back() == L'-')) out += spaces ? L" " : L"";
    if (!part.empty() && !HasCase(part[0])) {
      out += part;  // a name in a script without initials stays whole
    } else if (!part.empty()) {
      out += part[0];
      if (periods) out += L'.';
    }
    if (hyphenated) {
      // Initials run together ("JP") leave the hyphen out, as the medical styles write them.
      if (code != 4) out += L'-';
      ++i;
    }
    firstPart = false;
  }
  return out;
}

CStyledString NameListFormatter::FormatName(const PersonName& name, bool first,
                                            int initials) const {
  const int capitalization = m_format.capitalization;
  CStyledString family = Capitalized(name.family, capitalization);
  if (name.corporate) return family;
  const std::wstring given = Initials(name.given, initials);
  CStyledString givenText =
      m_format.capitalizeLastNameOnly ? Plain(given) : Capitalized(given, capitalization);
  const int order = first ? m_format.firstAuthorFormat : m_format.otherAuthorsFormat;
  CStyledString out;
  // A trailing particle goes with the given names: before the family name when they lead,
  // after them when the family name does, and away with them when they are left out.
  // Each piece is added to the name in place.
  const bool particle = !name.particle.empty();
  if (given.empty()) {
    out = std::move(family);
  } else if (order == 1) {
    out = std::move(givenText);
    out += L" ";
    if (particle) out += Plain(name.particle + L" ");
    out += family;
  } else {
    out = std::move(family);
    out += order == 0 ? L", " : L" ";
    out += givenText;
    if (particle) {
      out += L" ";
      out += Plain(name.particle);
    }
  }
  // A name written without given names goes without its suffix too.
  if (!name.suffix.empty() && initials != 5) {
    // Initials without periods take a suffix without its own: "King JT Jr".
    std::wstring suffix = name.suffix;
    if ((initials == 3 || initials == 4) && suffix.size() > 1 && suffix.back() == L'.')
      suffix.pop_back();
    // Other styles abbreviate it with its period, as MEDLINE's "Frank R Jr" leaves it out:
    // "Hellinger, F. R., Jr.".
    else if (initials != 3 && initials != 4 && (suffix == L"Jr" || suffix == L"Sr"))
      suffix += L'.';
    out += order == 0 ? L", " : L" ";
    out += Plain(suffix);
  }
  return out;
}

CStyledString NameListFormatter::Format(const std::vector<PersonName>& names,
                                        const Options& options) const {
  CStyledString out;
  const std::size_t n = names.size();
  if (n == 0) return out;
  const int code = options.initials >= 0 ? options.initials : m_format.initialsFormat;
  auto name = [&](std::size_t i) {
    const int initials = options.initialsFirstOnly && i > 0 ? 5 : code;
    return FormatName(names[i], i == 0, initials);
  };
  const AuthSeps* row = RowFor(m_format.separators, n);
  const CStyledString between = row ? row->betweenAuthors : CStyledString(L", ");
  const CStyledString beforeLast = row ? row->beforeLast : CStyledString(L", ");

  const AuthListAbb& abb = options.abbreviation ? *options.abbreviation : m_format.listAbbreviation;
  if (!options.listAll && abb.abbreviate == 1 && abb.minAuthors > 0 &&
      static_cast<int>(n) >= abb.minAuthors) {
    const std::size_t shown = std::clamp<std::size_t>(abb.listFirst, 1, n);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) Append(out, between);
      Append(out, name(i));
    }
    Append(out, abb.italicAbbreviation ? WithFace(abb.abbreviationText, kStyleItalic)
                                       : Plain(abb.abbreviationText));
    return out;
  }
  if (!options.listAll && abb.abbreviate == 2 && abb.ellipsisMinAuthors > 0 &&
      static_cast<int>(n) >= abb.ellipsisMinAuthors) {
    const std::size_t shown = std::clamp<std::size_t>(abb.ellipsisListFirst, 1, n - 1);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) Append(out, between);
      Append(out, name(i));
    }
    Append(out, Plain(abb.ellipsisText));
    Append(out, name(n - 1));
    return out;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) Append(out, i + 1 == n ? beforeLast : between);
    Append(out, name(i));
  }
  return out;
}

}  // namespace OZ::Format
