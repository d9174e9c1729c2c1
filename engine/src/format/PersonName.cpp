/*
 * Turns the text of a name field into PersonName values. ParseNames cuts the field at line breaks
 * and hands the pieces to ParseName, which chooses a reading by the commas: one at the end makes a
 * corporate name, one inside separates family from given names, and without one the words are read
 * from the back. The helpers work on views into the caller's text, and strings are made when a
 * part is stored. SortFamily later takes the leading particles off a stored family name.
 */
#include "engine/src/format/PersonName.h"

#include <array>
#include <cwctype>

namespace OZ::Format {

namespace {

// The no-break space (0xA0) counts too, so a name held together by one still splits into words.
bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == 0xA0;
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Compared with case, as whole words: "van" matches, "Van" does not.
constexpr std::array<std::wstring_view, 22> kParticles = {
    L"van", L"von", L"de", L"der", L"den", L"del", L"della", L"di", L"da", L"du", L"dos",
    L"das", L"do",  L"la", L"le",  L"ten", L"ter", L"te",    L"zu", L"al", L"el", L"bin"};

constexpr std::array<std::wstring_view, 8> kSuffixes = {L"Jr.", L"Jr",  L"Sr.", L"Sr",
                                                        L"II",  L"III", L"IV",  L"2nd"};

bool IsParticle(std::wstring_view word) {
  for (std::wstring_view p : kParticles)
    if (word == p) return true;
  return false;
}

bool IsSuffix(std::wstring_view word) {
  for (std::wstring_view s : kSuffixes)
    if (word == s) return true;
  return false;
}

// The words are views into s, so they hold no longer than its text does.
std::vector<std::wstring_view> Words(std::wstring_view s) {
  std::vector<std::wstring_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i]))
      ++i;
    const std::size_t start = i;
    while (i < s.size() && !IsSpace(s[i]))
      ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::wstring Join(const std::vector<std::wstring_view>& words, std::size_t from, std::size_t to) {
  std::wstring out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += L' ';
    out += words[i];
  }
  return out;
}

bool StartsLower(std::wstring_view word) {
  return !word.empty() && std::iswlower(static_cast<std::wint_t>(word.front())) != 0;
}

// "Anneke van der": the lower-case words after the first given name are a particle.
void SplitTrailingParticle(PersonName& name) {
  if (name.given.find_first_of(L" \t\u00A0") == std::wstring::npos) return;  // one word
  const std::vector<std::wstring_view> words = Words(name.given);
  std::size_t start = words.size();
  // Stops at 1 so that the first word stays a given name: "Anneke van der" goes from 3 to 1,
  // leaving "Anneke" and "van der".
  while (start > 1 && StartsLower(words[start - 1]))
    --start;
  if (start == words.size() || StartsLower(words[0])) return;
  // The particle is taken first: the words point into name.given, which the next line overwrites.
  name.particle = Join(words, start, words.size());
  name.given = Join(words, 0, start);
}

}  // namespace

std::wstring PersonName::SortFamily() const {
  std::vector<std::wstring_view> words = Words(family);
  std::size_t first = 0;
  // The last word stays even when it is a particle, so a family name with words never sorts as
  // empty: "van der Berg" gives "Berg", "de la" gives "la".
  while (first + 1 < words.size() && IsParticle(words[first]))
    ++first;
  return Join(words, first, words.size());
}

PersonName ParseName(std::wstring_view line) {
  PersonName name;
  std::wstring_view text = Trim(line);
  if (text.empty()) return name;
  // Tested before the search for a comma, so commas inside a corporate name stay in it.
  if (text.back() == L',') {
    name.corporate = true;
    name.family = std::wstring(Trim(text.substr(0, text.size() - 1)));
    return name;
  }
  const std::size_t comma = text.find(L',');
  if (comma != std::wstring_view::npos) {
    name.family = std::wstring(Trim(text.substr(0, comma)));
    std::wstring_view rest = text.substr(comma + 1);
    const std::size_t second = rest.find(L',');
    // With no second comma, second is npos and the substr takes all the rest as given names.
    name.given = std::wstring(Trim(rest.substr(0, second)));
    SplitTrailingParticle(name);
    if (second != std::wstring_view::npos)
      name.suffix = std::wstring(Trim(rest.substr(second + 1)));
    return name;
  }
  std::vector<std::wstring_view> words = Words(text);
  // A suffix word standing alone is kept as the family name.
  if (words.size() > 1 && IsSuffix(words.back())) {
    name.suffix = std::wstring(words.back());
    words.pop_back();
  }
  if (words.size() == 1) {
    name.family = std::wstring(words[0]);
    return name;
  }
  std::size_t familyStart = words.size() - 1;
  // Leaves at least one word for the given names: "Anna van der Berg" goes from 3 to 1, so the
  // family name is "van der Berg".
  while (familyStart > 1 && IsParticle(words[familyStart - 1]))
    --familyStart;
  name.family = Join(words, familyStart, words.size());
  name.given = Join(words, 0, familyStart);
  return name;
}

std::vector<PersonName> ParseNames(std::wstring_view field) {
  std::vector<PersonName> names;
  // Room for every line that is not empty, at most: a record's names are kept for the job,
  // and a list grown by doubling holds up to twice the room it fills.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < field.size(); ++i)
    if ((field[i] != L'\r' && field[i] != L'\n') &&
        (i == 0 || field[i - 1] == L'\r' || field[i - 1] == L'\n'))
      ++lines;
  names.reserve(lines);
  std::size_t start = 0;
  // CR LF gives an empty piece between its two characters, and a break at the end gives one more;
  // both come out without a name and are dropped below.
  while (start <= field.size()) {
    std::size_t end = field.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = field.size();
    PersonName name = ParseName(field.substr(start, end - start));
    if (!name.family.empty() || !name.given.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

}  // namespace OZ::Format
