#include "pf/spell/SpellChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

#include "pf/Module.h"
#include "platform/spell/src/HunspellModule.h"

namespace pf::spell {

namespace {

bool isLetterUnit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  // Latin-1 punctuation and symbols, general punctuation, CJK punctuation and the
  // replacement character are no letters; every other unit (surrogates included) is.
  if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x206F) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  return c != 0xFFFD && c != 0xFEFF;
}

bool isApostrophe(char16_t c) {
  return c == u'\'' || c == 0x2019;
}

bool isDigitUnit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool isSpaceUnit(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xA0 || c == 0x2028 ||
         c == 0x2029 || c == 0x3000;
}

std::u16string lowered(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

}  // namespace

// Hunspell's calls, loaded once; null when the module cannot be loaded (no dictionary).
const HunspellCalls* hunspellCalls() {
  static const HunspellCalls* calls = [] {
    std::string why;
    auto entry = reinterpret_cast<HunspellEntry>(
        moduleEntry(PF_SPELL_MODULE, PF_SPELL_MODULE_NAME, kHunspellEntry, &why));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

class SpellChecker::Dictionary {
 public:
  Dictionary(const HunspellCalls& calls, const std::string& aff, const std::string& dic)
      : m_calls(calls), m_handle(calls.open(aff, dic)) {}
  ~Dictionary() { m_calls.close(m_handle); }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  bool spell(const std::string& word) { return m_calls.spell(m_handle, word); }
  std::vector<std::string> suggest(const std::string& word) {
    return m_calls.suggest(m_handle, word);
  }
  void add(const std::string& word) { m_calls.add(m_handle, word); }

 private:
  const HunspellCalls& m_calls;
  void* m_handle;
};

std::filesystem::path sharedDictionaryFolder() {
  if (const char* dir = std::getenv("REFLOOM_HUNSPELL_DIR"); dir && *dir) return dir;
  return SpellChecker::kSystemDictionaries;
}

std::string sharedLanguage(const std::filesystem::path& folder) {
  if (const char* lang = std::getenv("LANG"); lang && std::string(lang).size() >= 5) {
    const std::string wanted = std::string(lang).substr(0, 5);
    std::error_code ec;
    if (std::filesystem::exists(folder / (wanted + ".dic"), ec)) return wanted;
  }
  return SpellChecker::kDefaultLanguage;
}

SpellChecker& SpellChecker::shared() {
  static SpellChecker checker(sharedDictionaryFolder(), sharedLanguage(sharedDictionaryFolder()));
  return checker;
}

std::filesystem::path SpellChecker::userDictionaryFile(const std::string& language) {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/") / ".config";
  }
  return base / "enchant" / (language + ".dic");
}

SpellChecker::SpellChecker(const std::filesystem::path& folder, const std::string& language)
    : m_language(language) {
  const auto aff = folder / (language + ".aff");
  const auto dic = folder / (language + ".dic");
  std::error_code ec;
  const HunspellCalls* calls = hunspellCalls();
  if (calls && std::filesystem::exists(aff, ec) && std::filesystem::exists(dic, ec))
    m_dictionary = std::make_unique<Dictionary>(*calls, aff.string(), dic.string());
  // The words the user taught before, in this program or another of the desktop.
  std::ifstream words(userDictionaryFile(language), std::ios::binary);
  for (std::string line; std::getline(words, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::optional<String> word = String::fromUtf8(line);
    if (!word || word->empty() || !m_learned.insert(word->units()).second) continue;
    if (m_dictionary) m_dictionary->add(line);
  }
}

std::size_t SpellChecker::learnWords(const std::vector<String>& words, std::string* why) {
  std::vector<std::pair<std::u16string, std::string>> taught;
  std::string added;
  std::set<std::u16string> batch;
  for (const String& word : words) {
    const std::optional<std::string> utf8 = word.utf8();
    if (!utf8 || utf8->empty() ||
        utf8->find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
      continue;
    taught.emplace_back(word.units(), *utf8);
    if (!m_learned.count(word.units()) && batch.insert(word.units()).second) added += *utf8 + "\n";
  }
  if (!added.empty()) {
    // Appended in one write, so that a program of the desktop writing the same list at the
    // same time loses no line of either.
    const std::filesystem::path file = userDictionaryFile(m_language);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    if (written) {
      // A list whose last line has no line break must not run into the first new word.
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') added.insert(0, "\n");
      }
      written = ::write(fd, added.data(), added.size()) == static_cast<ssize_t>(added.size());
      written = ::close(fd) == 0 && written;
    }
    if (!written) {
      if (why)
        *why = "the dictionary " + file.string() + " cannot be written: " + std::strerror(errno);
      return 0;
    }
  }
  for (const auto& [units, utf8] : taught)
    if (m_learned.insert(units).second && m_dictionary) m_dictionary->add(utf8);
  return taught.size();
}

SpellChecker::~SpellChecker() = default;

std::int64_t SpellChecker::uniqueSpellDocumentTag() {
  static std::atomic<std::int64_t> next{1};
  return next++;
}

void SpellChecker::closeSpellDocumentWithTag(std::int64_t tag) {
  m_ignored.erase(tag);
}

std::vector<TextRange> SpellChecker::wordRanges(const String& text, std::size_t start) {
  const std::u16string& u = text.units();
  std::vector<TextRange> out;
  std::size_t i = std::min(start, u.size());
  // A word that start cuts is not one of them.
  if (i > 0)
    while (i < u.size() && (isLetterUnit(u[i]) || isDigitUnit(u[i])) &&
           (isLetterUnit(u[i - 1]) || isDigitUnit(u[i - 1])))
      ++i;
  while (i < u.size()) {
    if (!isLetterUnit(u[i]) && !isDigitUnit(u[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < u.size() &&
           (isLetterUnit(u[end]) || isDigitUnit(u[end]) ||
            (isApostrophe(u[end]) && end + 1 < u.size() && isLetterUnit(u[end + 1]) && end > i)))
      ++end;
    out.push_back(TextRange{i, end - i});
    i = end;
  }
  return out;
}

std::vector<TextRange> SpellChecker::linkRanges(const String& text, std::size_t start) {
  const std::u16string& u = text.units();
  std::vector<TextRange> out;
  std::size_t i = std::min(start, u.size());
  while (i < u.size()) {
    if (isSpaceUnit(u[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < u.size() && !isSpaceUnit(u[end]))
      ++end;
    const std::u16string word = lowered(u.substr(i, end - i));
    if (word.find(u"://") != std::u16string::npos || word.rfind(u"www.", 0) == 0 ||
        word.rfind(u"mailto:", 0) == 0)
      out.push_back(TextRange{i, end - i});
    i = end;
  }
  return out;
}

bool SpellChecker::isCorrect(const String& word, std::int64_t tag) const {
  if (!m_dictionary || word.empty()) return true;
  for (char16_t c : word.units())
    if (isDigitUnit(c)) return true;
  if (auto it = m_ignored.find(tag); it != m_ignored.end() && it->second.count(word.units()))
    return true;
  if (m_learned.count(word.units())) return true;
  const std::optional<std::string> utf8 = word.utf8();
  return !utf8 || m_dictionary->spell(*utf8);
}

TextRange SpellChecker::checkSpellingOfString(const String& text, std::size_t start, bool wrap,
                                              std::int64_t tag) const {
  for (const TextRange& r : wordRanges(text, start))
    if (!isCorrect(text.substring(r.location, r.length), tag)) return r;
  if (wrap && start > 0) {
    for (const TextRange& r : wordRanges(text, 0)) {
      if (r.location >= start) break;
      if (!isCorrect(text.substring(r.location, r.length), tag)) return r;
    }
  }
  return TextRange{};
}

std::vector<String> SpellChecker::guessesForWord(const String& word) const {
  std::vector<String> out;
  const std::optional<std::string> utf8 = word.utf8();
  if (!m_dictionary || !utf8) return out;
  for (const std::string& s : m_dictionary->suggest(*utf8))
    if (std::optional<String> guess = String::fromUtf8(s)) out.push_back(*guess);
  return out;
}

void SpellChecker::ignoreWord(const String& word, std::int64_t tag) {
  if (!word.empty()) m_ignored[tag].insert(word.units());
}

std::vector<String> SpellChecker::ignoredWords(std::int64_t tag) const {
  std::vector<String> out;
  if (auto it = m_ignored.find(tag); it != m_ignored.end())
    for (const std::u16string& w : it->second)
      out.emplace_back(w);
  return out;
}

}  // namespace pf::spell
