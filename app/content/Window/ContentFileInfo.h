#pragma once

#include <string>

// One content file of a manager's list: an output style, an import filter or a connection
// file, with what the window shows of it.
struct ContentFileInfo {
  std::wstring fullPath;
  std::wstring name;  // the file name without its extension; the list's key
  std::wstring basedOn;
  std::wstring category;
  std::wstring comments;
};

// The kind of content file a manager lists (its data mode), and its use (window mode).
enum class ContentDataMode : int { kConnections = 0, kFilters = 1, kStyles = 2 };
enum class ContentWindowMode : int { kManager = 0, kPicker = 1 };
