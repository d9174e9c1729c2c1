#include "engine/src/import/NameParser.h"

#include <cwctype>

#include "engine/src/import/ImportText.h"

namespace OZ::Import {

namespace {

std::vector<std::wstring> words(std::wstring_view s) {
  std::vector<std::wstring> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::iswspace(s[i]))
      ++i;
    std::size_t j = i;
    while (j < s.size() && !std::iswspace(s[j]))
      ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::wstring join(const std::vector<std::wstring>& parts, std::size_t from, std::size_t to) {
  std::wstring out;
  for (std::size_t i = from; i < to && i < parts.size(); ++i) {
    if (!out.empty()) out += L' ';
    out += parts[i];
  }
  return out;
}

std::vector<std::wstring> split(std::wstring_view s, std::wstring_view sep) {
  std::vector<std::wstring> out;
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::wstring_view::npos ? s.npos : at - start));
    if (at == std::wstring_view::npos) break;
    start = at + sep.size();
  }
  return out;
}

bool allUpperLetters(std::wstring_view s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (!std::iswupper(c)) return false;
  return true;
}

}  // namespace

NameParser::NameParser(NameOptions options) : options_(std::move(options)) {}

bool NameParser::isParticle(std::wstring_view word) {
  static const wchar_t* const kParticles[] = {
      L"van", L"von", L"der", L"den", L"de",  L"del", L"della", L"di", L"da", L"du",
      L"la",  L"le",  L"dos", L"das", L"ter", L"ten", L"van't", L"zu", L"d'", L"l'"};
  for (const wchar_t* p : kParticles)
    if (word == p) return true;
  return false;
}

bool NameParser::isSuffix(std::wstring_view word) {
  static const wchar_t* const kSuffixes[] = {L"Jr", L"Jr.", L"Sr",  L"Sr.", L"II", L"III",
                                             L"IV", L"2nd", L"3rd", L"Jnr", L"Snr"};
  for (const wchar_t* s : kSuffixes)
    if (word == s) return true;
  return false;
}

std::wstring NameParser::format(std::wstring_view last, std::wstring_view first,
                                std::wstring_view suffix) {
  std::wstring out(trim(last));
  first = trim(first);
  suffix = trim(suffix);
  if (!first.empty()) out += L", " + std::wstring(first);
  if (!suffix.empty()) out += (first.empty() ? L", , " : L", ") + std::wstring(suffix);
  return out;
}

std::wstring NameParser::initials(std::wstring_view first) {
  std::wstring out;
  for (const std::wstring& word : words(first)) {
    // "TH" as databases write initials: a letter each.
    if (word.size() <= 3 && allUpperLetters(word)) {
      for (wchar_t c : word)
        ((out += out.empty() ? L"" : L" ") += c) += L'.';
      continue;
    }
    // "J.A." and "J-P" hold several initials.
    std::size_t i = 0;
    while (i < word.size()) {
      while (i < word.size() && (word[i] == L'.' || word[i] == L'-'))
        ++i;
      if (i >= word.size()) break;
      const bool hyphen = i > 0 && word[i - 1] == L'-';
      if (!out.empty()) out += hyphen ? L"-" : L" ";
      out += static_cast<wchar_t>(std::towupper(word[i]));
      out += L'.';
      while (i < word.size() && word[i] != L'.' && word[i] != L'-')
        ++i;
    }
  }
  return out;
}

std::wstring NameParser::fromReadingOrder(std::wstring_view name) {
  name = trim(name);
  std::wstring suffix;
  // "King, Jr." style: a suffix after a comma.
  if (const std::size_t comma = name.rfind(L','); comma != std::wstring_view::npos) {
    const std::wstring_view tail = trim(name.substr(comma + 1));
    if (isSuffix(tail)) {
      suffix = tail;
      name = trim(name.substr(0, comma));
    }
  }
  std::vector<std::wstring> parts = words(name);
  if (suffix.empty() && parts.size() > 1 && isSuffix(parts.back())) {
    suffix = parts.back();
    parts.pop_back();
  }
  if (parts.empty()) return {};
  std::size_t lastStart = parts.size() - 1;
  // Inside a name a particle may be capitalised ("Jean de La Fontaine").
  auto particle = [](std::wstring word) {
    for (wchar_t& c : word)
      c = static_cast<wchar_t>(std::towlower(c));
    return isParticle(word);
  };
  while (lastStart > 1 && particle(parts[lastStart - 1]))
    --lastStart;
  // A lone particle before the last name still belongs to it ("van Gogh").
  if (lastStart == 1 && parts.size() > 1 && isParticle(parts[0])) lastStart = 0;
  return format(join(parts, lastStart, parts.size()), join(parts, 0, lastStart), suffix);
}

std::wstring NameParser::betweenSeparator() const {
  switch (options_.separator) {
    case 2:
      return L";";
    case 3:
      return L",";
    case 4:
      return L" and ";
    case 5:
      return options_.separatorText;
    default:
      return {};
  }
}

std::wstring NameParser::lastFirstSeparator() const {
  switch (options_.lastFirst) {
    case 2:
      return L" ";
    case 3:
      return L";";
    case 4:
      return L".";
    case 5:
      return options_.lastFirstText.empty() ? L"," : options_.lastFirstText;
    default:
      return L",";
  }
}

std::wstring NameParser::one(std::wstring_view name) const {
  name = trim(name);
  if (name.empty()) return {};
  std::wstring last, first, suffix;
  const std::wstring sep = lastFirstSeparator();
  const bool spaceSeparated = trim(sep).empty();
  if (options_.order == 2) {
    return fromReadingOrder(name);
  }
  // A name written "Last, First" says where its last name ends, also where names are
  // written "Last Initials" (MEDLINE's FAU line beside its AU line).
  const std::size_t comma = name.find(L',');
  if (spaceSeparated && options_.separator == 1 && comma != std::wstring_view::npos && comma > 0 &&
      !trim(name.substr(comma + 1)).empty()) {
    last = trim(name.substr(0, comma));
    std::vector<std::wstring> rest = words(trim(name.substr(comma + 1)));
    if (rest.size() > 1 && isSuffix(rest.back())) {
      suffix = rest.back();
      rest.pop_back();
    }
    first = join(rest, 0, rest.size());
  } else if (spaceSeparated) {
    std::vector<std::wstring> parts = words(name);
    if (parts.size() > 1 && isSuffix(parts.back())) {
      suffix = parts.back();
      parts.pop_back();
    }
    if (parts.size() == 1) return format(parts[0], L"", suffix);
    if (options_.order == 3) {
      last = join(parts, 0, parts.size() - 1);
      first = parts.back();
    } else {
      last = parts.front();
      first = join(parts, 1, parts.size());
    }
  } else {
    const std::size_t at = options_.order == 3 ? name.rfind(sep) : name.find(sep);
    if (at == std::wstring_view::npos) {
      // No separator: a one-word name is a last name; a corporate name stays whole.
      return std::wstring(name);
    }
    last = trim(name.substr(0, at));
    std::wstring_view rest = trim(name.substr(at + sep.size()));
    // "Coastal Observation Union,": a body's name, kept whole with the comma that marks it.
    if (rest.empty() && at + sep.size() >= name.size() && trim(sep) == L",")
      return std::wstring(name);
    // "Smith, John, Jr."
    if (const std::size_t again = rest.find(sep); again != std::wstring_view::npos) {
      suffix = trim(rest.substr(again + sep.size()));
      rest = trim(rest.substr(0, again));
    }
    first = rest;
    // "Smith Jr., John"
    std::vector<std::wstring> lastWords = words(last);
    if (suffix.empty() && lastWords.size() > 1 && isSuffix(lastWords.back())) {
      suffix = lastWords.back();
      last = join(lastWords, 0, lastWords.size() - 1);
    }
  }
  switch (options_.firstNames) {
    case 2:
      first = initials(first);
      break;
    case 3: {
      // "JM" or "J M": initials written together.
      std::wstring letters;
      for (wchar_t c : first)
        if (c != L' ' && c != L'.') letters += c;
      if (letters.size() <= 3 && allUpperLetters(letters)) {
        std::wstring spaced;
        for (wchar_t c : letters)
          (spaced += spaced.empty() ? L"" : L" ") += c;
        first = initials(spaced);
      } else {
        // An initial after given names written out takes its period too: "Robert M.".
        std::wstring out;
        for (const std::wstring& word : words(first)) {
          if (!out.empty()) out += L' ';
          out += word;
          if (word.size() == 1 && allUpperLetters(word)) out += L'.';
        }
        first = out;
      }
      break;
    }
    default:
      break;
  }
  return format(last, first, suffix);
}

std::vector<std::wstring> NameParser::parse(std::wstring_view value,
                                            std::vector<std::wstring>* moved) const {
  std::vector<std::wstring> pieces;
  const std::wstring between = betweenSeparator();
  const std::wstring lastFirst = lastFirstSeparator();
  if (between.empty()) {
    pieces.emplace_back(value);
  } else if (trim(between) == trim(lastFirst) && options_.order != 2) {
    // "Smith, J., Jones, K.": the separators are the same; names come in pairs.
    std::vector<std::wstring> parts = split(value, between);
    for (std::size_t i = 0; i < parts.size(); i += 2)
      pieces.push_back(i + 1 < parts.size() ? parts[i] + lastFirst + parts[i + 1] : parts[i]);
  } else {
    pieces = split(value, between);
  }
  std::vector<std::wstring> out;
  for (std::wstring& piece : pieces) {
    std::wstring_view name = trim(piece);
    if (options_.parentheses == 2) {
      const std::size_t open = name.find(L'(');
      const std::size_t close = name.rfind(L')');
      if (open != std::wstring_view::npos && close != std::wstring_view::npos && close > open) {
        const std::wstring inside(trim(name.substr(open + 1, close - open - 1)));
        if (moved && !inside.empty()) moved->push_back(inside);
        piece = std::wstring(name.substr(0, open)) + std::wstring(name.substr(close + 1));
        name = trim(piece);
      }
    }
    std::wstring formatted = one(name);
    if (!formatted.empty()) out.push_back(std::move(formatted));
  }
  return out;
}

}  // namespace OZ::Import
