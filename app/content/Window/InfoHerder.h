#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/Window/ContentFileInfo.h"

// Gathers the content files of one kind into a list: output styles from the style cache,
// filters and connection files from the engine. Within one gathering a name is listed
// once: the user's file hides a shipped file of the same name.
class InfoHerder {
 public:
  virtual ~InfoHerder() = default;
  static std::unique_ptr<InfoHerder> ForMode(ContentDataMode mode);

  // Keeps the folder and gathers.
  InfoHerder& refreshWithPath(const std::wstring& folder);
  virtual void gather() {}
  const std::vector<ContentFileInfo>& contents() const { return m_contents; }
  const std::wstring& filePath() const { return m_filePath; }

 protected:
  std::wstring m_filePath;
  std::vector<ContentFileInfo> m_contents;
};

// The styles of the user's styles folder, then of the shipped one, as the style cache
// knows them; the folder given only starts the gathering.
class StyleInfoHerder : public InfoHerder {
 public:
  void gather() override;
};

// The files of the user's folder, then of the shipped folder, through the engine's filter
// (106) or connection (107) service; the user's folder is the service's folder afterwards.
class FilterInfoHerder : public InfoHerder {
 public:
  void gather() override;
};

class ConnnectionInfoHerder : public InfoHerder {
 public:
  void gather() override;
};

// The folder of the files of a kind that come with the program ("Styles", "Filters",
// "Connections"): beside it, else among its resources.
std::wstring ShippedContentFolder(const wchar_t* name);
