#pragma once

#include <filesystem>
#include <string>

#include "pf/Workspace.h"

// Opens a link from a field of a reference. Links come from imports, sync and shared
// libraries, so only web, FTP, mail, DOI and file addresses are opened, and the user is
// asked before a local program or script runs or a file outside the library's data folder
// opens.
class OZLinkOpener {
 public:
  enum class Outcome { Opened, Refused, Declined, NoHandler };

  // dataFolder: the library's data folder (empty when there is none: every file asks).
  static Outcome openLink(const std::string& link, const std::filesystem::path& dataFolder);

  // Opens the first link of a text (a citation-index record link at its start, else its
  // first word), completed with the scheme its host prefix names, as openLink does; says so
  // in an alert when it cannot be opened. Empty text does nothing.
  static Outcome launchURL(const std::wstring& text, const std::filesystem::path& dataFolder);
  // Makes every link the controllers open (a reference's URL field, the citation index's
  // pages, the help pages) go through launchURL; the program does this once at launch.
  static void installAsControllerLauncher();

  // The address a DOI link resolves at, or empty when the text is no "doi:" link.
  static std::string doiResolverURL(const std::string& link);
  // Programs, scripts, launchers and packages of programs: what running can do harm.
  static bool isExecutableFile(const std::filesystem::path& path);
  static bool isInsideFolder(const std::filesystem::path& path,
                             const std::filesystem::path& folder);
};
