// refloom-search-provider: the desktop's search of Refloom's references. It serves GNOME
// Shell's search provider interface and KRunner's on the session bus, and answers from the
// record files of the libraries that take part (each library's "SpotLight" folder, listed in
// Requests::SearchableLibrariesFile()): a record file that is itself the record's metadata
// is described from its own content, any other is asked of the running program. What was
// described is kept by the file's date, so a search reads again only what changed. A result
// chosen opens its record in Refloom.
//   refloom-search-provider            serve on the session bus
//   refloom-search-provider --describe FILE   print a record file's attributes
//   refloom-search-provider --search TERM...  print the record files a search finds

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/requests/ProgramLink.h"
#include "formats/requests/RequestCodes.h"
#include "pf/PlistCodec.h"
#include "pf/Runtime.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"
#include "pf/Value.h"
#include "pf/ae/Manager.h"
#include "pf/dbus/SessionService.h"

// POSIX leaves it to the program to declare this; OpenRecord hands it to posix_spawn so that the
// started program gets the same environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using pf::Value;

constexpr const char* kBusName = "org.refloom.Refloom.SearchProvider";
constexpr const char* kObjectPath = "/org/refloom/Refloom/SearchProvider";
constexpr const char* kGnomeInterface = "org.gnome.Shell.SearchProvider2";
constexpr const char* kKRunnerInterface = "org.kde.krunner1";
constexpr const char* kMappingFile = ".mapping.plist";
constexpr const char* kRecordExtension = ".qs1";
constexpr double kIdleExitSeconds = 120;
// Search stops at this count while walking the index in path order, so these are the first matches
// and not the best ones.
constexpr std::size_t kMaxResults = 50;
// 4 shifted left by 20 is 4194304 bytes. ReadDictionary refuses larger files, and it reads the
// mapping file under the same limit.
constexpr std::uintmax_t kMaxRecordFileBytes = 4u << 20;

// Names and signatures here have to agree with what Handle tests for and returns. The type
// a(sssida{sv}) of Match, for instance, is the array of three strings, an integer, a double and a
// dictionary that Handle builds for each match.
const char* const kIntrospection = R"XML(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
  <interface name="org.kde.krunner1">
    <method name="Actions">
      <arg type="a(sss)" name="matches" direction="out"/>
    </method>
    <method name="Match">
      <arg type="s" name="query" direction="in"/>
      <arg type="a(sssida{sv})" name="matches" direction="out"/>
    </method>
    <method name="Run">
      <arg type="s" name="matchId" direction="in"/>
      <arg type="s" name="actionId" direction="in"/>
    </method>
  </interface>
</node>)XML";

// The record's metadata dictionary key, and the attribute it becomes.
const std::pair<const char*, const char*> kAttributeMapping[] = {
    {"RefType", "kMDItemKind"},
    {"Year", "pellham_oz_Date"},
    {"RefID", "pellham_oz_RefID"},
    {"Authors", "kMDItemAuthors"},
    {"City", "kMDItemCity"},
    {"Contributors", "kMDItemContributors"},
    {"Keywords", "kMDItemKeywords"},
    {"Language", "kMDItemLanguages"},
    {"Publisher", "kMDItemPublishers"},
    {"Title", "kMDItemTitle"},
    {"Contents", "kMDItemTextContent"},
    {"Abstract", "kMDItemDescription"},
    {"DisplayName", "kMDItemDisplayName"},
};

// Gives nothing for a file that is missing, too large, not a property list or a list whose top is
// no dictionary. Callers treat these alike: a record file is then asked of the program, and a
// mapping starts empty.
std::optional<Value::Dictionary> ReadDictionary(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxRecordFileBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<Value> value = pf::PlistCodec::decode(text);
  if (!value || !value->ifDictionary()) return std::nullopt;
  return *value->ifDictionary();
}

// The metadata bridge: the running program's answer for a record file, without launching
// it; nothing when it does not run, is busy or has none.
class AppDelegate {
 public:
  std::optional<Value::Dictionary> request(const fs::path& recordFile) {
    if (!Requests::IsRefloomRunning()) return std::nullopt;
    pf::ae::Event event(Requests::kSpotlightClass, Requests::Spotlight::kMetadata,
                        pf::ae::Descriptor::fromSignature(Requests::kApplicationSignature));
    // The NUL is pushed into the string itself, so it counts in the length and travels as the last
    // byte of the descriptor.
    std::string path = recordFile.string();
    path.push_back('\0');
    event.putParam(Requests::Spotlight::kKeyFile,
                   pf::ae::Descriptor(pf::ae::kTypeText, std::move(path)));
    pf::ae::Event reply;
    // Both have to be 0: the first tells whether the event was delivered and answered within 30
    // seconds, the second whether the program itself reported an error.
    if (Requests::SendToRefloom(pf::ae::Manager::shared(), event, reply, 30) != 0 ||
        reply.errorNumber() != 0)
      return std::nullopt;
    const pf::ae::Descriptor* plist = reply.param(Requests::Spotlight::kKeyPropertyList);
    const std::optional<std::string> text = plist ? plist->toText() : std::nullopt;
    std::optional<Value> value = text ? pf::PlistCodec::decode(*text) : std::nullopt;
    if (!value || !value->ifDictionary()) return std::nullopt;
    return *value->ifDictionary();
  }
};

// The importer: a record file's attributes, from its own content, else from the program.
class MetaDataCommunicator {
 public:
  static MetaDataCommunicator& shared() {
    static MetaDataCommunicator communicator;
    return communicator;
  }
  // Nothing is written to the attributes until a dictionary was found, so a false result leaves
  // them as they were. Keys outside the mapping table are dropped, and mapped keys the record
  // lacks are not added.
  bool getMetaData_forFile_content(Value::Dictionary& attributes, const fs::path& path,
                                   const std::string& contentType) {
    std::optional<Value::Dictionary> dictionary = ReadDictionary(path);
    // The program is asked only when the file holds no dictionary of its own, so records that
    // carry their metadata can be found while the program is not running.
    if (!dictionary) dictionary = m_bridge.request(path);
    if (!dictionary) return false;
    for (const auto& [key, attribute] : kAttributeMapping)
      if (auto it = dictionary->find(key); it != dictionary->end())
        attributes[attribute] = it->second;
    // Set apart from the table, so each described record has these two even if its dictionary has
    // none of the mapped keys.
    attributes["kMDItemCreator"] = std::string("Refloom");
    attributes["kMDItemContentType"] = contentType;
    return true;
  }

 private:
  AppDelegate m_bridge;
};

// The importer's entry: a record file's attributes for the index.
constexpr const char* kRecordContentType = "com.pellham.refloom.spotlight";
// Used by the --describe option and by the resolver alike, so what the option prints is built the
// same way as what the index holds.
bool GetMetadataForFile(Value::Dictionary& attributes, const std::string& contentType,
                        const fs::path& path) {
  return MetaDataCommunicator::shared().getMetaData_forFile_content(attributes, path, contentType);
}

// The index: each record file's attributes, kept by the file's date.
struct Entry {
  // The value DateOf gave when the file was described, to be compared with its date at the next
  // search.
  long long date = 0;
  Value::Dictionary attributes;
};
// Keyed by the record file's path, which is also the result identifier given to the desktop. It
// lives in memory only, and being a sorted map it yields results in path order.
std::map<std::string, Entry>& Index() {
  static std::map<std::string, Entry> index;
  return index;
}

// The ticks of the file clock, with no fixed unit or epoch, so the value serves only for comparing
// with an earlier one. A date that cannot be read becomes 0.
long long DateOf(const fs::path& file) {
  std::error_code ec;
  const auto time = fs::last_write_time(file, ec);
  return ec ? 0 : static_cast<long long>(time.time_since_epoch().count());
}

// The package importer: describes each record file of a data folder's SpotLight folder that
// is new or changed since the last run (the mapping keeps each file's date as handed over).
class MetaDataResolver {
 public:
  static MetaDataResolver& shared() {
    static MetaDataResolver resolver;
    return resolver;
  }

  // Walks the folder, describes what is new or changed, drops entries whose file is gone, then
  // saves the dates. False means only that the folder or its SpotLight folder is not there; a
  // record that could not be described does not change the result.
  bool processDataFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path spotlight = folder / "SpotLight";
    if (!fs::is_directory(folder, ec) || !fs::is_directory(spotlight, ec)) return false;
    const fs::path mappingFile = spotlight / kMappingFile;
    Value::Dictionary mapping;
    // Without a readable mapping it stays empty, so no file counts as known and all are described
    // again.
    if (auto read = ReadDictionary(mappingFile)) mapping = std::move(*read);
    bool changed = false;
    std::map<std::string, bool> present;
    for (auto it = fs::recursive_directory_iterator(spotlight, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != kRecordExtension) continue;
      const std::string path = it->path().string();
      const long long date = DateOf(it->path());
      // Marked before the description is tried, so a file that exists but cannot be described now
      // keeps its earlier entry when the index is cleaned up below.
      present[path] = true;
      auto known = mapping.find(path);
      auto indexed = Index().find(path);
      // Both dates must match. The mapping outlives the process but holds no attributes, so in a
      // new process the index is empty and each file is described once even though its saved date
      // is current.
      if (known != mapping.end() && known->second.integerValue() == date &&
          indexed != Index().end() && indexed->second.date == date)
        continue;
      Entry entry;
      entry.date = date;
      // Recorded as described only when it was: a file that could not be read is tried again.
      if (!GetMetadataForFile(entry.attributes, kRecordContentType, it->path())) continue;
      Index()[path] = std::move(entry);
      mapping[path] = Value(static_cast<std::int64_t>(date));
      changed = true;
    }
    // A record file that is gone leaves the results.
    for (auto it = Index().begin(); it != Index().end();) {
      // The index is shared by all libraries, so an entry from another folder has to stay even
      // though it is not among the files seen in this walk.
      const bool inFolder = fs::path(it->first).parent_path() == spotlight;
      it = inFolder && !present.count(it->first) ? Index().erase(it) : std::next(it);
    }
    // A search that found nothing new or changed writes no file.
    if (changed)
      if (auto text = pf::PlistCodec::encode(Value(mapping))) {
        // Written under another name and then renamed over the old file, so a reader does not meet
        // a half-written mapping. The stream is a temporary that closes at the end of its
        // statement, which flushes the text before the rename.
        const fs::path fresh = spotlight / (std::string(kMappingFile) + ".new");
        std::ofstream(fresh, std::ios::binary) << *text;
        fs::rename(fresh, mappingFile, ec);
      }
    return true;
  }

  // A library package: the first folder in it named "*.Data".
  bool getMetaData_forFile_content(Value::Dictionary&, const fs::path& package,
                                   const std::string&) {
    std::error_code ec;
    // The first match ends the walk and its result is returned; a package without such a folder
    // counts as handled and gives true.
    for (auto it = fs::recursive_directory_iterator(package, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".Data") return processDataFolder(it->path());
    return true;
  }
};

// One path per line, with empty lines skipped. When the list file cannot be opened there are no
// folders, and RefreshIndex has nothing to do.
std::vector<fs::path> SearchableLibraries() {
  std::vector<fs::path> folders;
  std::ifstream in(Requests::SearchableLibrariesFile());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) folders.emplace_back(line);
  return folders;
}

// Runs at the start of each search that has terms, so new and changed records show up without a
// file watcher. One folder that fails does not stop the others, since the results are dropped.
void RefreshIndex() {
  for (const fs::path& folder : SearchableLibraries()) {
    std::error_code ec;
    // A package holds its library's data folder; a data folder holds "SpotLight".
    Value::Dictionary untouched;
    // Only an existing folder that neither ends in .Data nor holds SpotLight is searched as a
    // package. Thesis.Data goes straight to processDataFolder, and so does a path that does not
    // exist, which is refused there.
    if (fs::is_directory(folder, ec) && fs::path(folder).extension() != ".Data" &&
        !fs::is_directory(folder / "SpotLight", ec))
      (void)MetaDataResolver::shared().getMetaData_forFile_content(untouched, folder, "");
    else
      (void)MetaDataResolver::shared().processDataFolder(folder);
  }
}

// Lists are flattened with a space after each item, nested ones too: the authors Smith and Jones
// give "Smith Jones " with a trailing space, which Trimmed removes for display. A value that is
// neither text nor list gives nothing.
std::string TextOf(const Value& value) {
  if (const std::string* s = value.ifString()) return *s;
  std::string all;
  if (const Value::Array* items = value.ifArray())
    for (const Value& item : *items)
      all += TextOf(item) + " ";
  return all;
}

// Search terms and record text both have to pass through here, or the comparison would depend on
// letter case. Bytes that are not valid UTF-8 are replaced, so a damaged text does not fail the
// search.
std::wstring Folded(const std::string& text) {
  return pf::lowercased(pf::utf8ToWideReplacing(text));
}

// Every term in the record's text (any letter case).
bool Matches(const Entry& entry, const std::vector<std::wstring>& terms) {
  std::string text;
  // The line break after each attribute keeps a term from matching across the end of one and the
  // start of the next.
  for (const char* key : {"kMDItemDisplayName", "kMDItemTitle", "kMDItemAuthors", "kMDItemKeywords",
                          "kMDItemTextContent", "pellham_oz_Date"})
    if (auto it = entry.attributes.find(key); it != entry.attributes.end())
      text += TextOf(it->second) + "\n";
  const std::wstring folded = Folded(text);
  // Terms are looked for separately and as parts of words: "smith" may be found in the authors and
  // "2019" in the date, and "art" also matches "Bart". An empty list of terms would match
  // everything, which is why Search turns it away.
  return std::all_of(terms.begin(), terms.end(),
                     [&](const std::wstring& t) { return folded.find(t) != std::wstring::npos; });
}

// Empty strings are dropped because an empty term is found in any text and would narrow nothing.
// Items that are not text are dropped as well.
std::vector<std::wstring> TermsOf(const Value& value) {
  std::vector<std::wstring> terms;
  if (const Value::Array* items = value.ifArray())
    for (const Value& item : *items)
      if (const std::string* s = item.ifString(); s && !s->empty()) terms.push_back(Folded(*s));
  return terms;
}

// Without terms it returns before the refresh, so an empty query reads no files. When within is
// given, only paths in it can be found, which is how a refined query narrows the previous results.
std::vector<std::string> Search(const std::vector<std::wstring>& terms,
                                const std::vector<std::string>* within = nullptr) {
  std::vector<std::string> found;
  if (terms.empty()) return found;
  RefreshIndex();
  for (const auto& [path, entry] : Index()) {
    if (within && std::find(within->begin(), within->end(), path) == within->end()) continue;
    if (!Matches(entry, terms)) continue;
    found.push_back(path);
    if (found.size() >= kMaxResults) break;
  }
  return found;
}

// A missing attribute and an empty one look the same to callers, who use this to choose a
// fallback.
std::string Attribute(const Entry& entry, const char* key) {
  auto it = entry.attributes.find(key);
  return it == entry.attributes.end() ? std::string() : TextOf(it->second);
}

// Takes away spaces only, at both ends; tabs and line breaks stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  while (!text.empty() && text.front() == ' ')
    text.erase(0, 1);
  return text;
}

// Reads the index as the last search left it, without a refresh. A path that is not in it gets a
// description holding only its id; an indexed one always has name and description as well, which
// Match in Handle depends on.
Value MetaOf(const std::string& path) {
  Value::Dictionary meta;
  meta["id"] = path;
  auto it = Index().find(path);
  if (it == Index().end()) return Value(std::move(meta));
  const Entry& entry = it->second;
  std::string name = Trimmed(Attribute(entry, "kMDItemDisplayName"));
  // The title stands in when the display name is missing or made of spaces only.
  if (name.empty()) name = Attribute(entry, "kMDItemTitle");
  meta["name"] = name;
  // What kind of reference, and in which library.
  const std::string library = fs::path(path).parent_path().parent_path().stem().string();
  // For /refs/Thesis.Data/SpotLight/12.qs1 the library is Thesis: two steps up is the data folder,
  // and stem drops its extension.
  meta["description"] = Trimmed(Attribute(entry, "kMDItemKind")) + " \u2014 " + library;
  meta["gicon"] = std::string("refloom");
  return Value(std::move(meta));
}

// Opens the record in the program: a running copy takes the file, else one starts with it.
void OpenRecord(const std::string& path) {
  // Nothing is started when the program is not found or the record file has gone since the search.
  const std::optional<fs::path> program = Requests::RefloomProgram();
  if (!program || !fs::exists(path)) return;
  std::vector<std::string> args{program->string(), path};
  // The pointers lead into the strings of args, so args must be complete before they are taken and
  // must stay unchanged until the spawn. The null at the end marks the end of the argument list
  // for the new program.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Gives the program a session of its own, so it is not tied to the session of this short-lived
  // service.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  if (posix_spawn(&pid, program->c_str(), nullptr, &attributes, argv.data(), environ) == 0) {
    // A copy that hands the file over ends at once; one that stays is the program itself.
    int status = 0;
    // waitpid gives 0 while the child still runs, so this waits at most 100 times 50 milliseconds,
    // or 5 seconds, and collects a child that ends sooner. The caller is held up for that time,
    // and a child that stays is left running.
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
      ::usleep(50000);
  }
  posix_spawnattr_destroy(&attributes);
}

Value StringList(const std::vector<std::string>& items) {
  Value::Array list;
  for (const std::string& item : items)
    list.emplace_back(item);
  return Value(std::move(list));
}

// Chooses by interface first and by method second, and puts the return values into the reply in
// the order the introspection text declares. GNOME Shell and KRunner share Search, MetaOf and
// OpenRecord and differ only in how results are packed.
pf::dbus::Reply Handle(const std::string& interfaceName, const std::string& method,
                       const Value::Array& args) {
  pf::dbus::Reply reply;
  // Static because arg returns a reference to it: a missing argument then reads as an empty value,
  // which the ifString and ifArray checks pass over.
  static const Value kNone;
  auto arg = [&args](std::size_t i) -> const Value& { return i < args.size() ? args[i] : kNone; };
  if (interfaceName == kGnomeInterface) {
    if (method == "GetInitialResultSet") {
      reply.values.push_back(StringList(Search(TermsOf(arg(0)))));
    } else if (method == "GetSubsearchResultSet") {
      std::vector<std::string> previous;
      if (const Value::Array* items = arg(0).ifArray())
        for (const Value& item : *items)
          if (const std::string* s = item.ifString()) previous.push_back(*s);
      // The earlier results limit the new search, but the records are matched again with the new
      // terms after a refresh, so a record that changed in between can drop out.
      reply.values.push_back(StringList(Search(TermsOf(arg(1)), &previous)));
    } else if (method == "GetResultMetas") {
      Value::Array metas;
      if (const Value::Array* ids = arg(0).ifArray())
        for (const Value& id : *ids)
          if (const std::string* s = id.ifString()) metas.push_back(MetaOf(*s));
      reply.values.emplace_back(std::move(metas));
    } else if (method == "ActivateResult") {
      // Only a path the index holds is opened; any other string sent over the bus is ignored.
      if (const std::string* id = arg(0).ifString(); id && Index().count(*id)) OpenRecord(*id);
    } else if (method == "LaunchSearch") {
      const std::optional<fs::path> program = Requests::RefloomProgram();
      std::string why;
      // Passes false where refloom-script passes true for a start without windows. The terms are
      // not handed on, and a failed launch is not reported to the shell.
      if (program) (void)Requests::LaunchRefloom(false, 30, why);
    }
    return reply;
  }
  if (interfaceName == kKRunnerInterface) {
    if (method == "Actions") {
      // An empty list tells KRunner that its matches offer no further actions.
      reply.values.emplace_back(Value::Array{});
    } else if (method == "Match") {
      std::vector<std::wstring> terms;
      const std::string query = arg(0).stringValue();
      // Splits at spaces and skips empty pieces. In "smith  2019" the second space gives a piece
      // of length 0, which is dropped. At the last word find returns npos, and min turns that into
      // the text's length, so the loop ends after it.
      for (std::size_t start = 0; start < query.size();) {
        const std::size_t end = std::min(query.find(' ', start), query.size());
        if (end > start) terms.push_back(Folded(query.substr(start, end - start)));
        start = end + 1;
      }
      Value::Array matches;
      for (const std::string& path : Search(terms)) {
        const Value meta = MetaOf(path);
        // A reference into meta, which has to stay alive while the match is built. The at calls
        // find their keys because the path has just come from Search and is therefore in the
        // index.
        const Value::Dictionary& m = *meta.ifDictionary();
        matches.push_back(Value::array({Value(path), m.at("name"), Value(std::string("refloom")),
                                        Value(static_cast<std::int64_t>(100)), Value(1.0),
                                        Value::dictionary({{"subtext", m.at("description")}})}));
      }
      reply.values.emplace_back(std::move(matches));
    } else if (method == "Run") {
      // The same check as for ActivateResult; the action id is not read, in keeping with the empty
      // list from Actions.
      if (const std::string* id = arg(0).ifString(); id && Index().count(*id)) OpenRecord(*id);
    }
    return reply;
  }
  // Reached only for an interface other than the two above; the message names the method that was
  // asked for.
  reply.errorName = "org.freedesktop.DBus.Error.UnknownMethod";
  reply.errorMessage = method;
  return reply;
}

}  // namespace

// With no arguments it serves the bus; --describe and --search do the same work once on the
// command line, without the bus, and print the result.
int main(int argc, char** argv) {
  pf::Runtime runtime;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Exactly one file is needed; --describe with none or with several falls through to the usage
  // text and exit code 2.
  if (!args.empty() && args[0] == "--describe" && args.size() == 2) {
    Value::Dictionary attributes;
    if (!GetMetadataForFile(attributes, kRecordContentType, args[1])) {
      std::cerr << "refloom-search-provider: " << args[1] << " is described by nothing\n";
      return 1;
    }
    std::cout << pf::PlistCodec::encode(Value(attributes)).value_or(std::string());
    return 0;
  }
  // Each argument is one term, so a quoted "machine learning" has to appear as that phrase, where
  // KRunner's query would be split in two. With no term nothing is printed, and the exit code is 0
  // either way.
  if (!args.empty() && args[0] == "--search") {
    std::vector<std::wstring> terms;
    for (std::size_t i = 1; i < args.size(); ++i)
      terms.push_back(Folded(args[i]));
    for (const std::string& path : Search(terms))
      std::cout << path << "\n";
    return 0;
  }
  if (!args.empty()) {
    std::cerr << "usage: refloom-search-provider [--describe FILE | --search TERM...]\n";
    return 2;
  }
  pf::dbus::ServiceOptions options;
  options.busName = kBusName;
  options.objectPath = kObjectPath;
  options.introspectionXml = kIntrospection;
  // Lets the service end after 120 idle seconds. The in-memory index goes with it, so the first
  // search of the next process describes the record files anew.
  options.idleExitSeconds = kIdleExitSeconds;
  std::string why;
  const int status = pf::dbus::RunSessionService(options, &Handle, why);
  if (status != 0) std::cerr << "refloom-search-provider: " << why << "\n";
  return status;
}
