/*
 * Turns link text into an open request to the workspace and reports the outcome. launchURL cuts
 * the first link out of a text, completes and encodes it, and hands it to openLink, which sorts it
 * by scheme: DOI links are rewritten to a web address, web and mail links go straight on, and file
 * links pass the executable and folder checks first. Other schemes are refused. The user is told
 * of a failure by launchURL alone, so direct callers of openLink must look at the outcome
 * themselves.
 */
#include "app/core/Window/OZLinkOpener.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Window/OZAutoURLDetect.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZURL.h"
#include "pf/Url.h"

namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string lowerCased(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

OZLinkOpener::Outcome outcomeOf(pf::Workspace::OpenResult r) {
  switch (r) {
    case pf::Workspace::OpenResult::Opened:
      return OZLinkOpener::Outcome::Opened;
    case pf::Workspace::OpenResult::NoHandler:
      return OZLinkOpener::Outcome::NoHandler;
    case pf::Workspace::OpenResult::Refused:
      break;
  }
  // Sits after the switch so that a result without a case of its own also counts as refused.
  return OZLinkOpener::Outcome::Refused;
}

bool confirmOpening(const std::string& path, bool executable) {
  // A program outside the folder meets both conditions but gets one question, the one about
  // running it.
  pf::String name = pf::String::literal(path);
  pf::String message =
      executable ? pf::String::format(
                       pf::String(u"“%@” is a program or script. Opening it will run it. Do you "
                                  u"want to open it?"),
                       name)
                 : pf::String::format(pf::String(u"“%@” is not in the library’s data folder. Do "
                                                 u"you want to open it?"),
                                      name);
  return OZBasicAlert(pf::String(u"Refloom"), message, pf::String(u"Cancel"), pf::String(u"Open"),
                      std::nullopt) == 0;
}

}  // namespace

std::string OZLinkOpener::doiResolverURL(const std::string& link) {
  if (link.size() <= 4 || lowerCased(link.substr(0, 4)) != "doi:") return {};
  std::string doi = link.substr(4);
  while (!doi.empty() && doi.front() == '/')
    doi.erase(doi.begin());
  if (doi.empty()) return {};
  // Keep the DOI's own slashes; escape anything that could end or change the address.
  return "https://doi.org/" + pf::Url::percentEncode(doi, "/:;()");
}

bool OZLinkOpener::isExecutableFile(const std::filesystem::path& path) {
  static constexpr std::array<const char*, 14> risky = {
      ".app", ".desktop", ".sh",  ".bash", ".command", ".py",       ".pl",
      ".rb",  ".jar",     ".exe", ".bat",  ".cmd",     ".appimage", ".run"};
  // The extension is tested before the file itself, so a script counts even without execute
  // permission or when it does not exist.
  std::string ext = lowerCased(path.extension().string());
  for (const char* r : risky)
    if (ext == r) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // stat follows symbolic links, so the target's mode decides. Folders normally carry execute bits
  // too, hence the test for a regular file; a folder such as an .app package is caught by its
  // extension above.
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

bool OZLinkOpener::isInsideFolder(const std::filesystem::path& path,
                                  const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  // Both paths have symbolic links and ".." resolved first, so a link inside the folder that
  // points elsewhere counts as outside. Any error also answers no, which makes openLink ask.
  auto p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto f = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  // Comparing whole components keeps "/data/lib2" out of "/data/lib", which a text prefix test
  // would let in. The folder counts as inside itself, and a trailing slash, seen as an empty last
  // component, is allowed for.
  auto [fEnd, pIt] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fEnd == f.end() || (std::next(fEnd) == f.end() && fEnd->empty());
}

OZLinkOpener::Outcome OZLinkOpener::openLink(const std::string& link,
                                             const std::filesystem::path& dataFolder) {
  pf::Workspace& ws = pf::Workspace::shared();
  // DOI links are tried first because "doi" is not among the schemes accepted below.
  if (std::string doi = doiResolverURL(link); !doi.empty()) return outcomeOf(ws.openURL(doi));
  std::optional<pf::Url> url = pf::Url::parse(link);
  if (!url) return Outcome::Refused;
  const std::string& scheme = url->scheme();
  if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto")
    return outcomeOf(ws.openURL(url->text()));
  if (scheme != "file") return Outcome::Refused;
  std::optional<std::string> path = url->filePath();
  // A file address naming another host is refused, since its path would otherwise be looked up on
  // this machine.
  if (!path || (!url->host().empty() && url->host() != "localhost")) return Outcome::Refused;
  // Executables need consent even inside the data folder; other files only outside it.
  bool executable = isExecutableFile(*path);
  if (executable || !isInsideFolder(*path, dataFolder)) {
    if (!confirmOpening(*path, executable)) return Outcome::Declined;
  }
  return outcomeOf(ws.openFile(*path));
}

OZLinkOpener::Outcome OZLinkOpener::launchURL(const std::wstring& text,
                                              const std::filesystem::path& dataFolder) {
  std::optional<pf::String> whole = pf::String::fromWide(text);
  if (!whole || whole->empty()) return Outcome::Refused;
  const std::u16string& u = whole->units();
  std::size_t start = 0, end = 0;
  pf::String first;
  // The detected link must begin at the first unit, and its end is inclusive: an end of 9 takes
  // ten units. Otherwise the text up to the first whitespace is used, so text that starts with a
  // space gives an empty word and is refused without an alert.
  if (OZURL::ParseNextOrvikUrl(*whole, start, end) && start == 0) {
    first = whole->substring(0, end + 1);
  } else {
    std::size_t stop = 0;
    while (stop < u.size() && !OZURL::IsWhitespaceOrNewline(u[stop]))
      ++stop;
    first = whole->substring(0, stop);
  }
  if (first.empty()) return Outcome::Refused;
  const pf::String completed = OZURL::PrependSchemeToURL(first);
  // Characters a URL cannot hold as they are (accented letters) are percent-encoded.
  const std::optional<std::string> address = OZAutoURLDetect::createURL(completed);
  const Outcome outcome = address ? openLink(*address, dataFolder) : Outcome::Refused;
  // Declined stays silent because the user has just made that choice. The alert shows the address
  // before encoding, which is easier to recognise.
  if (outcome == Outcome::Refused || outcome == Outcome::NoHandler) {
    (void)OZBasicAlert(pf::String(u"Refloom"),
                       pf::String::format(Common::localized("IDS_URL_LAUNCHFAIL"), completed),
                       std::nullopt, std::nullopt, std::nullopt);
  }
  return outcome;
}

void OZLinkOpener::installAsControllerLauncher() {
  // No data folder is known here, so every file link opened this way asks first.
  SetControllerURLLauncher([](const std::wstring& url) { (void)launchURL(url, {}); });
}
