/*
 * Turns the bytes of an update feed into builds and chooses among them. ReadUpdateFeed runs expat
 * over the whole input; its handlers share one FeedReader, whose depth counter tells the root (1),
 * a build (2) and a build's child (3) apart, and the collected texts are trimmed once parsing has
 * ended. CollectUpdateBuilds then filters those builds for one version text, making their
 * addresses absolute and comparing their minimum system with the one in UpdateChoice.
 */
#include "app/services/Update/UpdateFeed.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <memory>
#include <string_view>
#include <type_traits>

#include "pf/TextConversion.h"

namespace {

// feedText reinterprets expat's characters as char16_t, which holds only while both have the same
// size; a build of expat with 8-bit characters stops the compile here.
static_assert(sizeof(XML_Char) == sizeof(char16_t), "expat is built for UTF-16 here");

std::wstring feedText(const XML_Char* text, std::size_t length) {
  return pf::utf16ToWideReplacing(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// Names and attribute values arrive null-terminated, so the length is counted here in 16-bit
// units, the same unit in which expat gives the length of character data.
std::wstring feedText(const XML_Char* text) {
  std::size_t length = 0;
  while (text[length])
    ++length;
  return feedText(text, length);
}

struct FeedReader {
  XML_Parser parser = nullptr;
  std::vector<UpdateFeedBuild> builds;
  int depth = 0;
  bool rootIsUpdates = false;
  bool refused = false;
  // The child of the current build whose text is being read, or null.
  std::wstring* child = nullptr;
  // One flag for each entry of kNames, at the same index; onFeedStart clears them whenever a new
  // build begins.
  bool childSeen[8] = {};

  // Gives the field that a child element's text goes into, or null when the name is unknown or was
  // already seen in this build. kNames, fields and childSeen are matched by index, so a new child
  // needs an entry at the same place in all three, and a larger size. The pointer leads into
  // `build`, so it must not be used after the builds vector grows.
  std::wstring* childNamed(const std::wstring& name, UpdateFeedBuild& build) {
    static const wchar_t* const kNames[8] = {L"name",   L"message", L"updateTo", L"webPage",
                                             L"readme", L"type",    L"url",      L"minimumOS"};
    std::wstring* const fields[8] = {
        &build.info.name,   &build.info.message, &build.info.updateTo, &build.info.webPage,
        &build.info.readme, &build.info.type,    &build.info.url,      &build.info.minimumOS};
    for (int i = 0; i < 8; ++i) {
      if (name != kNames[i]) continue;
      // The first child of a name is the one read.
      if (childSeen[i]) return nullptr;
      childSeen[i] = true;
      return fields[i];
    }
    return nullptr;
  }
};

void XMLCALL onFeedStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
  auto& reader = *static_cast<FeedReader*>(data);
  const std::wstring name = feedText(rawName);
  ++reader.depth;
  if (reader.depth == 1) {
    reader.rootIsUpdates = name == L"updates";
  } else if (reader.depth == 2 && reader.rootIsUpdates && name == L"build") {
    UpdateFeedBuild build;
    // expat passes attributes as name, value, name, value and a final null, hence the step of two.
    // A build without a "version" keeps an empty one.
    for (const XML_Char** a = atts; a && a[0]; a += 2) {
      if (feedText(a[0]) == L"version") build.version = feedText(a[1]);
    }
    reader.builds.push_back(std::move(build));
    std::fill(std::begin(reader.childSeen), std::end(reader.childSeen), false);
  } else if (reader.depth == 3 && reader.rootIsUpdates && !reader.builds.empty()) {
    // An unknown or repeated child yields null here, which makes onFeedText drop its text.
    reader.child = reader.childNamed(name, reader.builds.back());
  }
}

void XMLCALL onFeedEnd(void* data, const XML_Char*) {
  auto& reader = *static_cast<FeedReader*>(data);
  // The depth is lowered after this test, so 3 means that the child itself is closing. The end of
  // an element nested in it comes at 4 and leaves the child open for the text that follows.
  if (reader.depth == 3) reader.child = nullptr;
  --reader.depth;
}

void XMLCALL onFeedText(void* data, const XML_Char* text, int length) {
  auto& reader = *static_cast<FeedReader*>(data);
  // Only the child's own text counts, not that of elements inside it.
  if (reader.child && reader.depth == 3)
    reader.child->append(feedText(text, static_cast<std::size_t>(length)));
}

// A feed has no use for a document type; refusing it keeps entity expansion out.
void XMLCALL onFeedDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& reader = *static_cast<FeedReader*>(data);
  reader.refused = true;
  // XML_FALSE makes the stop final, so XML_Parse returns an error instead of a suspended state.
  XML_StopParser(reader.parser, XML_FALSE);
}

std::wstring trimmedFeedText(const std::wstring& text) {
  // For " a b " the first kept index is 1 and the last is 3, so 3 characters, "a b", are taken.
  // Text of blanks alone becomes empty, which later tests read as a missing child.
  const std::size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Only a value that begins with a web scheme is absolute: one that merely holds "https://"
// (in its query, say) or names another scheme ("file:") is a path on the server.
bool hasWebScheme(const std::wstring& value) {
  auto begins = [&value](std::wstring_view scheme) {
    if (value.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::towlower(static_cast<wint_t>(value[i])) != static_cast<wint_t>(scheme[i]))
        return false;
    return true;
  };
  return begins(L"http://") || begins(L"https://");
}

}  // namespace

std::optional<std::vector<UpdateFeedBuild>> ReadUpdateFeed(const std::string& bytes) {
  // XML_Parse takes its length as an int, so a larger input would be cut or turn negative in the
  // cast below.
  if (bytes.size() > INT_MAX) return std::nullopt;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return std::nullopt;
  FeedReader reader;
  // onFeedDoctype needs the parser to stop it, and expat hands the handlers only the user data, so
  // the reader carries the pointer. The unique_ptr stays the owner.
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), onFeedStart, onFeedEnd);
  XML_SetCharacterDataHandler(parser.get(), onFeedText);
  XML_SetStartDoctypeDeclHandler(parser.get(), onFeedDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  const auto status =
      XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
  // The root's name is checked only after the parse, so a well-formed document with another root
  // is read through and then rejected.
  if (status != XML_STATUS_OK || reader.refused || !reader.rootIsUpdates) return std::nullopt;
  // Trimming waits until the end because expat may deliver one text in several pieces; trimming
  // each piece would lose blanks between words.
  for (UpdateFeedBuild& build : reader.builds) {
    CAppUpdateInfo& info = build.info;
    for (std::wstring* text : {&info.name, &info.message, &info.updateTo, &info.webPage,
                               &info.readme, &info.type, &info.url, &info.minimumOS})
      *text = trimmedFeedText(*text);
  }
  return reader.builds;
}

std::wstring AbsoluteUpdateAddress(const std::wstring& value, const std::wstring& serverBase) {
  // An empty value stays empty, so that a missing address does not turn into the server's base.
  if (value.empty() || hasWebScheme(value)) return value;
  // The base ends with a slash, so one leading slash of the value is dropped: "/a/b.zip" and
  // "a/b.zip" give the same address.
  return serverBase + (value.front() == L'/' ? value.substr(1) : value);
}

// Reads up to three numbers parted by dots and leaves the rest at 0: "10.15" gives {10, 15, 0}.
// Reading stops at the first character that does not fit, so "10.x" gives {10, 0, 0}, while "x"
// gives nothing.
std::optional<std::array<int, 3>> ParseOSVersion(const std::wstring& text) {
  std::array<int, 3> parts{};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // At most six digits are taken for a part, which keeps std::stoi within the range of int. A
    // seventh digit is not a dot, so it ends the reading.
    std::size_t end = at;
    while (end < text.size() && text[end] >= L'0' && text[end] <= L'9' && end - at < 6)
      ++end;
    if (end == at) {
      if (i == 0) return std::nullopt;
      break;
    }
    parts[static_cast<std::size_t>(i)] = std::stoi(text.substr(at, end - at));
    if (end >= text.size() || text[end] != L'.') break;
    at = end + 1;
  }
  return parts;
}

bool CollectUpdateBuilds(const std::vector<UpdateFeedBuild>& feed, const std::wstring& v,
                         const UpdateChoice& choice, std::vector<CAppUpdateInfo>& offered) {
  bool found = false;
  for (const UpdateFeedBuild& build : feed) {
    if (build.version != v) continue;
    CAppUpdateInfo info = build.info;
    info.webPage = AbsoluteUpdateAddress(info.webPage, choice.serverBase);
    info.readme = AbsoluteUpdateAddress(info.readme, choice.serverBase);
    info.url = AbsoluteUpdateAddress(info.url, choice.serverBase);
    // Arrays compare part by part from the left: {10, 14, 6} is less than {10, 15, 0}, so such a
    // system is not offered the build. An unknown system version, or a minimum that cannot be
    // read, sets no limit.
    if (!info.minimumOS.empty() && choice.systemVersion[0] > 0) {
      if (const auto least = ParseOSVersion(info.minimumOS); least && choice.systemVersion < *least)
        continue;
    }
    if (info.updateTo == v) continue;
    const bool skipped = std::find(choice.skipped.begin(), choice.skipped.end(), info.updateTo) !=
                         choice.skipped.end();
    // At start, a skipped version is passed over, and so is an installable build when the user may
    // not apply updates. On request, a skipped version is dropped only when its type is "html";
    // other skipped builds are offered again.
    if (choice.mode == 1) {
      if (skipped) continue;
      if (info.IsInstallable() && !choice.userCanApplyUpdates) continue;
    } else if (skipped && info.type == L"html") {
      continue;
    }
    // Set before the name and "updateTo" are tested, so the result can be true although nothing
    // was appended.
    found = true;
    if (!info.name.empty() && !info.updateTo.empty()) offered.push_back(std::move(info));
  }
  return found;
}
