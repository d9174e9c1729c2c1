#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/services/Update/CAppUpdateInfo.h"

// The update feed: <updates><build version="20.4.0.18004|*"><name/>…</build>…</updates>.

// One "build" element: its "version" attribute and the text of the first child of each name
// (a missing child reads as empty).
struct UpdateFeedBuild {
  std::wstring version;
  CAppUpdateInfo info;
};

// The builds of a feed in document order; nothing when the file is not well-formed XML whose
// root is "updates". Entities of a document type are not expanded.
std::optional<std::vector<UpdateFeedBuild>> ReadUpdateFeed(const std::string& bytes);

// What choosing builds depends on besides the feed.
struct UpdateChoice {
  int mode = 0;             // 0 on request, 1 at start
  std::wstring serverBase;  // ends with "/"
  // The system's version (major, minor, patch); a major of 0 when unknown.
  std::array<int, 3> systemVersion{};
  std::vector<std::wstring> skipped;  // "IgnoredVersions"
  bool userCanApplyUpdates = true;
};

// The builds for the version text v (the running version or "*"): `found` is set when one
// is chosen; those with a name and an "updateTo" are appended to `offered`.
bool CollectUpdateBuilds(const std::vector<UpdateFeedBuild>& feed, const std::wstring& v,
                         const UpdateChoice& choice, std::vector<CAppUpdateInfo>& offered);

// A "webPage", "readme" or "url" value made absolute against the server's base.
std::wstring AbsoluteUpdateAddress(const std::wstring& value, const std::wstring& serverBase);
// "major[.minor[.patch]]" as numbers; nothing without a major.
std::optional<std::array<int, 3>> ParseOSVersion(const std::wstring& text);
