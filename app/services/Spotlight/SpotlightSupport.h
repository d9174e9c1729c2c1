#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The desktop search's folder of a library and its markers. Each library that takes part
// has the folder "SpotLight" in its data folder, where a file per record describes the
// record (Name.<record number>.qs1) and three empty files record the library's state:
// ".full_info_spotlight" (every record has its file), ".support_spotlight" (the library
// takes part) and ".support_spotlightX" (the user agreed to keep it current; not asked
// again). Nothing here reports a failure: a folder that cannot be made or a file that
// cannot be written leaves the markers as they were, and the tests then answer false.

// The user default that says what a library's opening does about the desktop search: a
// text holding "0" (take part and keep current), "2" (ask) or "1" (nothing); absent or
// empty, nothing.
inline constexpr const char* kSupportSpotlightPreference = "SupportSpotlightPref";

// The folder, made when missing; empty when the data folder does not exist or the folder
// cannot be made.
std::wstring SpotlightFolderPath(const std::wstring& dataFolder);
// The folder, made only when create is set; empty otherwise or when there is none.
std::filesystem::path SpotlightFolderPath(const std::filesystem::path& dataFolder, bool create);

// The folder exists (it is not made) and holds ".full_info_spotlight".
bool DatabaseHasSpotlightSupport(const std::wstring& dataFolder);
bool DatabaseHasSpotlightSupport(std::string_view dataFolderUtf8);
// DatabaseHasSpotlightSupport and ".support_spotlight", resp. ".support_spotlightX".
bool ShouldUpdateSpotlightSupport(const std::wstring& dataFolder);
bool ShouldUpdateSpotlightSupportX(const std::wstring& dataFolder);

// Sets (makes the folder and the empty marker; an existing marker is not touched) or clears
// (only in a library with ".full_info_spotlight", and only a marker that is there) one
// marker.
void setShouldUpdateSpotlightSupport(const std::wstring& dataFolder, bool on);
void setShouldUpdateSpotlightSupport(std::string_view dataFolderUtf8, bool on);
void setShouldUpdateSpotlightSupportX(const std::wstring& dataFolder, bool on);
void setShouldUpdateSpotlightSupportX(std::string_view dataFolderUtf8, bool on);
void setShouldUpdateFullInfoSpotlight(const std::wstring& dataFolder, bool on);
void setShouldUpdateFullInfoSpotlight(std::string_view dataFolderUtf8, bool on);

// Lists a library in the desktop search's list (Requests::SearchableLibrariesFile), or takes
// it out; listing one already listed, or taking out one not listed, changes nothing.
void ListSearchableLibrary(const std::filesystem::path& dataFolder, bool listed);
