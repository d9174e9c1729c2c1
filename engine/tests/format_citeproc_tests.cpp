// The built-in APA 7th, Vancouver and Chicago author-date styles against pandoc's citeproc
// with the CSL styles Debian ships, on the fixture BibTeX files: each file is imported into
// a library, formatted as a bibliography, and compared entry by entry with what citeproc
// writes, after quotation marks, dashes and spaces are made plain. The entries that differ
// must be listed (data/format/citeproc/allowed-differences.inc) with the reason.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "HVServices/IRecordList.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/ImportTypes.h"
#include "engine/tests/format_fixture.h"
#include "pf/XmlEscaping.h"

namespace {

namespace fs = std::filesystem;
using format_test::FormatLibraryTest;
using format_test::RecordingCallback;

struct StyleCase {
  const char* style;    // ours
  const char* csl;      // Debian's
  std::size_t percent;  // of the entries that must be equal: what has been reached
};

// Nine in ten for each, less in Chicago, which lowers prepositions citeproc capitalizes, in
// APA, which capitalizes a patent's kind ("European Patent No."), and in Vancouver, which
// writes Citing Medicine's patent; the rest are listed with their reasons.
const StyleCase kCases[] = {{"APA 7th", "apa", 89},
                            {"Vancouver", "vancouver", 87},
                            {"Chicago 17th Author-Date", "chicago-author-date", 89}};

// Real files (data/format/citeproc/real, named with their origin in its README): how many
// entries equal citeproc's has been reached, by style; it only grows, but where a fix the
// manual asks for costs entries (the README says why). Their remaining differences are
// printed with REFLOOM_SHOW_DIFFERENCES=1 and sorted in the README. A file that is not
// BibTeX is given to citeproc as CSL JSON, written by to-csl-json.py.
struct RealFile {
  const char* file;
  const char* style;
  std::size_t equal;
};
const RealFile kRealFiles[] = {{"biblatex-examples.bib", "APA 7th", 67},
                               {"biblatex-examples.bib", "Vancouver", 61},
                               {"biblatex-examples.bib", "Chicago 17th Author-Date", 69},
                               {"stats.bib", "APA 7th", 131},
                               {"stats.bib", "Vancouver", 65},
                               {"stats.bib", "Chicago 17th Author-Date", 124},
                               {"pubmed-balloongui-set.nbib", "APA 7th", 73},
                               {"pubmed-balloongui-set.nbib", "Vancouver", 63},
                               {"pubmed-balloongui-set.nbib", "Chicago 17th Author-Date", 24},
                               {"scopus-woodland-birds.ris", "APA 7th", 19},
                               {"scopus-woodland-birds.ris", "Vancouver", 19},
                               {"scopus-woodland-birds.ris", "Chicago 17th Author-Date", 15},
                               {"acmart-sample-base.bib", "APA 7th", 66},
                               {"acmart-sample-base.bib", "Vancouver", 70},
                               {"acmart-sample-base.bib", "Chicago 17th Author-Date", 69}};

// Entries that may differ from citeproc's, by style and a piece of our entry's text, with
// the reason. Everything else must read as citeproc writes it.
struct Allowed {
  const char* style;
  const char* entry;
  const char* reason;
};

const Allowed kAllowed[] = {
#include "engine/tests/data/format/citeproc/allowed-differences.inc"
};

// The listed difference an entry of ours is, if any; it is marked as seen.
const Allowed* AllowedFor(const std::string& style, const std::string& entry,
                          std::set<const Allowed*>& seen) {
  for (const Allowed& a : kAllowed)
    if (style == a.style && entry.find(a.entry) != std::string::npos) {
      seen.insert(&a);
      return &a;
    }
  return nullptr;
}

// Quotation marks, apostrophes, dashes, ellipses and spaces made plain; a Vancouver number dropped
// (citeproc numbers a @set entry that is no work and that we leave out).
std::string Normalised(std::string text) {
  static const std::pair<const char*, const char*> kPlain[] = {
      {"\u2026", "..."}, {". . .", "..."}, {"\u201C", "\""}, {"\u201D", "\""},
      {"\u2018", "'"},   {"\u2019", "'"},  {"\u2013", "-"},  {"\u2014", "-"},
      {"\u00A0", " "},   {"\v", ""},       {"\t", " "}};
  for (const auto& [from, to] : kPlain) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + std::strlen(to)))
      text.replace(at, std::strlen(from), to);
  }
  text = std::regex_replace(text, std::regex("^[0-9]+\\. "), "");
  text = std::regex_replace(text, std::regex("\\s+"), " ");
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  while (!text.empty() && text.front() == ' ')
    text.erase(text.begin());
  return text;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string Quoted(const fs::path& path) {
  std::string s = path.string(), out = "'";
  for (char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The file citeproc is given for a real file: a MEDLINE or RIS file as CSL JSON (to-csl-json.py);
// a BibTeX file whose keys repeat with the repeats renamed, since pandoc keeps only the last
// entry of a key and the import keeps each one (and says so).
fs::path CiteprocInput(const fs::path& file, const fs::path& dir) {
  const fs::path out =
      dir / (file.stem().string() + (file.extension() == ".bib" ? ".bib" : ".json"));
  if (fs::exists(out)) return out;
  const std::string script = (file.parent_path().parent_path() / "to-csl-json.py").string();
  if (std::system(("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file) + " " + Quoted(out))
                      .c_str()) != 0)
    return {};
  return out;
}

// The entries citeproc writes, one a paragraph.
std::vector<std::string> Citeproc(const fs::path& bib, const std::string& csl,
                                  const fs::path& dir) {
  const fs::path md = dir / "nocite.md";
  std::ofstream(md) << "---\nnocite: '@*'\nbibliography: " << bib.string() << "\n---\n";
  const std::string text =
      Output("pandoc --citeproc --csl=" +
             Quoted("/usr/share/citation-style-language/styles/" + csl + ".csl") +
             " -t plain --wrap=none " + Quoted(md) + " 2>/dev/null");
  std::vector<std::string> entries;
  std::istringstream in(text);
  std::string line, entry;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (!entry.empty()) entries.push_back(Normalised(entry));
      entry.clear();
    } else {
      entry += (entry.empty() ? "" : " ") + line;
    }
  }
  if (!entry.empty()) entries.push_back(Normalised(entry));
  return entries;
}

// Which entries of two lists pair up equal, in order (a longest common subsequence).
std::vector<std::pair<int, int>> Matched(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      best[i][j] = a[i] == b[j] ? best[i + 1][j + 1] + 1 : std::max(best[i + 1][j], best[i][j + 1]);
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (a[i] == b[j]) {
      pairs.emplace_back(static_cast<int>(i++), static_cast<int>(j++));
    } else if (best[i + 1][j] >= best[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

// The text as a reader sees it: small capitals are capitals, as citeproc's plain text
// writes them.
std::wstring AsRead(const CStyledString& styled) {
  std::wstring text = styled.text;
  std::size_t at = 0;
  for (int i = 0; i < styled.runs.GetSize(); ++i) {
    const CStyleRunElement& run = styled.runs[i];
    const std::size_t end = std::min(text.size(), at + static_cast<std::size_t>(run.length));
    if (run.face & kStyleSmallCaps)
      for (std::size_t k = at; k < end; ++k)
        text[k] = static_cast<wchar_t>(std::towupper(text[k]));
    at = end;
  }
  return text;
}

class FormatCiteproc : public FormatLibraryTest {
 protected:
  // Imports a BibTeX file; the records in the file's order.
  Ovalith::CBasePtr<HVServices::IRecordList> Import(
      const fs::path& bib, std::int32_t type = Refloom::ImportType::kBibTeX) {
    auto* importer = extensionOf<Refloom::IImporter>(HVServices::ExtensionID::kImporter);
    auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
        request_()->GetService(HVServices::ServiceID::kImportTranslation));
    EXPECT_TRUE(importer && translation);
    Ovalith::CBasePtr<HVServices::IString> xml;
    const std::wstring path = bib.wstring();
    EXPECT_EQ(importer->ImportFile(translation, type, path.c_str(), L"", L"No Translation", nullptr,
                                   db.get(), nullptr, xml.Out()),
              0);
    Ovalith::CBasePtr<HVServices::IRecordList> imported;
    EXPECT_EQ(importer->ImportRead(translation, db.get(), 0, nullptr, imported.Out(), nullptr,
                                   nullptr, nullptr),
              0);
    return imported;
  }

  std::vector<std::string> Ours(HVServices::IRecordList* records, const std::string& style) {
    auto* formatter =
        extensionOf<Refloom::IFormatRecordListService>(HVServices::ExtensionID::kFormatRecordList);
    EXPECT_TRUE(formatter);
    Ovalith::CBasePtr<RecordingCallback> callback(new RecordingCallback);
    const std::string xml = "<format_reflist><style>" + pf::xmlEscaped(StylePath(style)) +
                            "</style><order>bibliography</order></format_reflist>";
    EXPECT_EQ(formatter->FormatRecordList(records, xml.c_str(), callback.get(), nullptr), 0);
    std::vector<std::string> entries;
    for (const CStyledString& r : callback->records)
      entries.push_back(Normalised(OZ::Store::TextCodec::toUtf8(AsRead(r))));
    return entries;
  }
};

// Entries of both lists equal after normalising, and the report of the others.
struct Comparison {
  std::size_t equal = 0, total = 0;
  std::vector<std::string> oursOnly;
  std::string report;
};

Comparison Compare(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
  Comparison c;
  const auto pairs = Matched(ours, theirs);
  std::set<int> oursMatched, theirsMatched;
  for (const auto& [i, j] : pairs) {
    oursMatched.insert(i);
    theirsMatched.insert(j);
  }
  std::ostringstream report;
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (!oursMatched.count(static_cast<int>(i))) {
      c.oursOnly.push_back(ours[i]);
      report << "  ours:     " << ours[i] << "\n";
    }
  for (std::size_t j = 0; j < theirs.size(); ++j)
    if (!theirsMatched.count(static_cast<int>(j))) report << "  citeproc: " << theirs[j] << "\n";
  c.equal = pairs.size();
  c.total = std::max(ours.size(), theirs.size());
  c.report = report.str();
  return c;
}

TEST_F(FormatCiteproc, RealFilesReachWhatTheyHaveReached) {
  if (Output("command -v pandoc").empty()) GTEST_SKIP() << "pandoc is not installed";
  const fs::path data = fs::path(REFLOOM_TEST_DATA_DIR) / "format" / "citeproc" / "real";
  std::map<std::string, Ovalith::CBasePtr<HVServices::IRecordList>> imported;
  for (const RealFile& f : kRealFiles) {
    SCOPED_TRACE(std::string(f.file) + ", " + f.style);
    const fs::path file = data / f.file;
    const std::int32_t type = file.extension() == ".nbib"  ? Refloom::ImportType::kMedline
                              : file.extension() == ".ris" ? Refloom::ImportType::kRIS
                                                           : Refloom::ImportType::kBibTeX;
    const fs::path bib = CiteprocInput(file, dir.path());
    ASSERT_FALSE(bib.empty());
    auto& records = imported[f.file];
    if (!records) records = Import(file, type);
    ASSERT_TRUE(records);
    const char* csl = "";
    for (const StyleCase& c : kCases)
      if (std::string(c.style) == f.style) csl = c.csl;
    const Comparison c = Compare(Ours(records.get(), f.style), Citeproc(bib, csl, dir.path()));
    std::printf("%s, %s: %zu of %zu entries equal citeproc's (%.0f%%)\n", f.file, f.style, c.equal,
                c.total, static_cast<double>(c.equal) * 100 / static_cast<double>(c.total));
    EXPECT_GE(c.equal, f.equal) << c.report;
    if (std::getenv("REFLOOM_SHOW_DIFFERENCES")) std::printf("%s", c.report.c_str());
  }
}

TEST_F(FormatCiteproc, EntriesReadAsCiteprocWritesThemOrAreListedWithTheReason) {
  if (Output("command -v pandoc").empty()) GTEST_SKIP() << "pandoc is not installed";
  const fs::path data = fs::path(REFLOOM_TEST_DATA_DIR) / "format" / "citeproc";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().extension() == ".bib") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  std::set<const Allowed*> seen;
  for (const fs::path& bib : files) {
    records = Import(bib);
    ASSERT_TRUE(records);
    for (const StyleCase& c : kCases) {
      SCOPED_TRACE(bib.filename().string() + ", " + c.style);
      const std::vector<std::string> ours = Ours(records.get(), c.style);
      const std::vector<std::string> theirs = Citeproc(bib, c.csl, dir.path());
      ASSERT_FALSE(theirs.empty()) << "pandoc wrote nothing";
      const auto pairs = Matched(ours, theirs);
      std::set<int> oursMatched, theirsMatched;
      for (const auto& [i, j] : pairs) {
        oursMatched.insert(i);
        theirsMatched.insert(j);
      }
      std::ostringstream report;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        if (oursMatched.count(static_cast<int>(i))) continue;
        if (!AllowedFor(c.style, ours[i], seen)) ADD_FAILURE() << "not listed: " << ours[i];
        report << "  ours:     " << ours[i] << "\n";
      }
      for (std::size_t j = 0; j < theirs.size(); ++j)
        if (!theirsMatched.count(static_cast<int>(j)))
          report << "  citeproc: " << theirs[j] << "\n";
      const std::size_t total = std::max(ours.size(), theirs.size());
      const double rate = static_cast<double>(pairs.size()) / static_cast<double>(total);
      std::printf("%s, %s: %zu of %zu entries equal citeproc's (%.0f%%)\n",
                  bib.filename().string().c_str(), c.style, pairs.size(), total, rate * 100);
      EXPECT_GE(pairs.size() * 100, total * c.percent) << report.str();
      if (std::getenv("REFLOOM_SHOW_DIFFERENCES")) std::printf("%s", report.str().c_str());
    }
  }
  // A listed difference that no entry shows any more is taken off the list.
  for (const Allowed& a : kAllowed)
    if (!seen.count(&a)) ADD_FAILURE() << "listed but no longer different: " << a.entry;
}

}  // namespace
