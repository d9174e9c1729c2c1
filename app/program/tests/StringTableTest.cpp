// Every key that the program looks up in its main string table by a literal, and that is
// not English text showing as itself, has an entry: a user never sees a bare key or
// "THIS IS NOT DEFINED". The sources are scanned, so a new lookup is checked as soon as
// it is written.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/Controllers/ControllerResources.h"
#include "app/core/Controllers/ErrorToResource.h"
#include "pf/StringTable.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::weakly_canonical(REFLOOM_SOURCE_DIR);

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The program's own sources (the add-in has tables of its own; tests look up nothing).
std::vector<fs::path> ProgramSources() {
  std::vector<fs::path> out;
  for (const char* folder : {"app", "coreshelf", "foundation"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot / folder)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file()) continue;
      if (p.extension() != ".cpp" && p.extension() != ".h") continue;
      if (fs::relative(p, kSourceRoot).string().find("/tests/") != std::string::npos) continue;
      out.push_back(p);
    }
  }
  return out;
}

// A key that is not text in its own right: an identifier such as "IDS_DB_BAD_VERSION" or
// "StyleFolderInvalid". English keys ("Open...", "OK", "Tools") show as themselves.
bool NeedsEntry(const std::string& key) {
  static const std::regex identifier("[A-Za-z][A-Za-z0-9_]*");
  static const std::regex camelHump("[a-z][A-Z]");
  if (!std::regex_match(key, identifier)) return false;
  return key.find('_') != std::string::npos || std::regex_search(key, camelHump);
}

struct Scan {
  std::set<std::string> lookups;                      // the functions that look keys up
  std::map<std::string, std::set<std::string>> keys;  // key -> files
};

bool IdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The positions just after each call of name (not a longer name ending the same way).
std::vector<std::size_t> CallsOf(const std::string& text, const std::string& name) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(name + "("); at != std::string::npos;
       at = text.find(name + "(", at + 1)) {
    if (at > 0 && IdentifierChar(text[at - 1])) continue;
    out.push_back(at + name.size() + 1);
  }
  return out;
}

void SkipSpace(const std::string& text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
}

// The literal (adjacent literals joined, escapes kept as written) starting at `at`.
std::optional<std::string> Literal(const std::string& text, std::size_t& at) {
  SkipSpace(text, at);
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  while (at < text.size() && text[at] == '"') {
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '\\' && at + 1 < text.size()) out += text[at++];
      out += text[at];
    }
    ++at;
    SkipSpace(text, at);
  }
  return out;
}

// The arguments after the first, up to the call's closing parenthesis, as written.
std::vector<std::string> OtherArguments(const std::string& text, std::size_t at) {
  std::vector<std::string> out;
  int depth = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      out.emplace_back();
      continue;
    }
    if (!out.empty()) out.back() += c;
  }
  return out;
}

Scan ScanSources() {
  Scan scan;
  std::map<fs::path, std::string> texts;
  for (const auto& p : ProgramSources())
    texts[p] = ReadText(p);

  // The functions that hand their key straight to the main table: the one lookup, its
  // forms and the bundle's own, and every helper of one key that passes it on to one of them.
  scan.lookups = {"LocalizedText", "localizedString", "LocalString", "wLocalString"};
  const std::regex helper(R"(^\S.*\b(\w+)\(const char\s*\*\s*(\w+)\)\s*\{\s*$)");
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [path, text] : texts) {
      std::istringstream lines(text);
      std::string line;
      while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, helper)) continue;
        const std::string name = m[1], parameter = m[2];
        std::string body;
        while (std::getline(lines, line) && line != "}")
          body += line + "\n";
        for (const std::string& lookup : std::set<std::string>(scan.lookups)) {
          for (std::size_t at : CallsOf(body, lookup)) {
            SkipSpace(body, at);
            const bool passes = body.compare(at, parameter.size(), parameter) == 0 &&
                                !IdentifierChar(body[at + parameter.size()]);
            if (passes && scan.lookups.insert(name).second) grew = true;
          }
        }
      }
    }
  }

  for (const auto& [path, text] : texts) {
    const std::string file = fs::relative(path, kSourceRoot).string();
    for (const std::string& lookup : scan.lookups) {
      for (std::size_t at : CallsOf(text, lookup)) {
        const auto key = Literal(text, at);
        if (!key) continue;
        // A third argument names another table ("ContextMap").
        const auto rest = OtherArguments(text, at);
        if (rest.size() >= 2) continue;
        if (NeedsEntry(*key)) scan.keys[*key].insert(file);
      }
    }
    // Keys kept in tables of the code and looked up through a variable. The controller
    // resource table names keys by number for the controllers of later subsystems; its
    // engine-error keys are checked on their own.
    if (path.filename() == "ControllerResources.cpp") continue;
    for (std::size_t at = text.find("\"IDS_"); at != std::string::npos;
         at = text.find("\"IDS_", at + 1)) {
      std::size_t from = at;
      const auto key = Literal(text, from);
      if (key && NeedsEntry(*key)) scan.keys[*key].insert(file);
    }
  }
  return scan;
}

pf::StringTable MainTable() {
  std::string error;
  auto table =
      pf::StringTable::load(kSourceRoot / "resources/English.lproj/Localizable.strings", &error);
  EXPECT_TRUE(table) << error;
  return table.value_or(pf::StringTable());
}

TEST(StringTable, EveryKeyLookedUpByTheCodeHasAnEntry) {
  const pf::StringTable table = MainTable();
  const Scan scan = ScanSources();
  // The scan itself works: it finds the helpers and keys known to be there.
  for (const char* helper :
       {"ZipText", "localizedConfirmText", "localized", "Localized", "alertInvalid", "mailText"})
    EXPECT_TRUE(scan.lookups.count(helper)) << helper;
  for (const char* key : {"IDS_ZIP_TOO_LARGE", "IDS_RECOVERMESSAGESTR_4", "StyleFolderInvalid",
                          "IDS_CONVERT_CLASSIC_DATABASE", "IDS_SEL_GROUP_EMPTY"})
    EXPECT_TRUE(scan.keys.count(key)) << key;
  EXPECT_GE(scan.keys.size(), 35u);

  for (const auto& [key, files] : scan.keys) {
    const std::string* text = table.find(key);
    EXPECT_TRUE(text && !text->empty()) << key << " (looked up in " << *files.begin() << ")";
  }
}

TEST(StringTable, EveryEngineErrorShownByTheControllersHasAText) {
  const pf::StringTable table = MainTable();
  int keyed = 0;
  for (int code = 23000; code <= 23060; ++code) {
    const std::int64_t id = ErrorToResource(static_cast<std::int16_t>(code));
    const char* key = id ? ControllerResourceKey(id) : nullptr;
    if (!key || !NeedsEntry(key)) continue;  // the engine's own English texts
    ++keyed;
    const std::string* text = table.find(key);
    EXPECT_TRUE(text && !text->empty()) << code << " -> " << key;
  }
  EXPECT_GE(keyed, 5);  // the conversion, version, read-only and attachment-limit texts
}

TEST(StringTable, KeysAndEnglishTextsAreTold) {
  EXPECT_TRUE(NeedsEntry("IDS_DB_BAD_VERSION"));
  EXPECT_TRUE(NeedsEntry("ConnectionFolderInvalid"));
  for (const char* english : {"OK", "Tools", "Open...", "Unable to load: %@", "Recovering Records",
                              "-Converted.ozk", "https://support.refloom.com/"})
    EXPECT_FALSE(NeedsEntry(english)) << english;
}

}  // namespace
