/*
 * Starts a new Word document from a template by sending Word a small script. MakeLaunchPlaceholder
 * creates the empty file used to start Word, and ManuscriptTemplateScript builds the text that
 * closes it again and adds the document. OpenWordDocTemplate wraps that text in one event, and
 * BringAppToFront activates a program by its executable.
 */
#include "app/core/Penwise/ManuscriptTemplate.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"

namespace fs = std::filesystem;

// For example, a"b becomes "a""b", and a, tab, b becomes "a" & Chr(9) & "b". Bytes from 0x80 up
// are copied unchanged, so UTF-8 text stays whole.
std::string ScriptStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\"\"";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\" & Chr(" + std::to_string(u) + ") & \"";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string HfsStylePath(const fs::path& path) {
  std::string out;
  // relative_path() drops the root, so "/Users/me/a:b.dot" becomes "Users:me:a/b.dot". A relative
  // path is first completed from the current directory.
  for (const auto& part : fs::absolute(path).relative_path()) {
    std::string name = part.string();
    // A path that ends in a slash yields an empty last component, which would otherwise add a
    // stray ':'.
    if (name.empty()) continue;
    for (char& c : name)
      if (c == ':') c = '/';
    if (!out.empty()) out += ':';
    out += name;
  }
  return out;
}

std::string ManuscriptTemplateScript(const fs::path& templatePath, std::string_view closeFirst,
                                     bool wordWasRunning) {
  std::string script;
  // closeFirst matters only here; when Word was already running, the script is the Documents.add
  // line alone. Each statement before the last ends in a carriage return.
  if (!wordWasRunning) {
    script += "Application.Documents(" + ScriptStringLiteral(closeFirst) + ").close\r";
    // Deletes by position, not by name, so it relies on the placeholder being the first recent
    // file.
    script += "RecentFiles(1).Delete\r";
  }
  script += "Documents.add(" + ScriptStringLiteral(HfsStylePath(templatePath)) + ")";
  return script;
}

pf::ae::Status OpenWordDocTemplate(const fs::path& templatePath, std::string_view closeFirst,
                                   bool wordWasRunning) {
  pf::ae::Event event(kWordSignature, kWordDoScript,
                      pf::ae::Descriptor::fromSignature(kWordSignature));
  // The platform's 8-bit encoding is UTF-8.
  event.putParam(
      pf::ae::kKeyDirectObject,
      pf::ae::Descriptor::fromText(
          ManuscriptTemplateScript(templatePath, closeFirst, wordWasRunning), pf::ae::kTypeText));
  // No reply is requested, so the status speaks for the sending and not for how the script ran in
  // Word.
  return pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply,
                                        pf::ae::kDefaultTimeout);
}

void BringAppToFront(const fs::path& applicationPath) {
  std::error_code ec;
  // Both sides are made canonical, so paths that differ only by symbolic links or ".." still
  // match.
  const fs::path want = fs::weakly_canonical(applicationPath, ec);
  for (const auto& app : pf::ae::ProcessRegistry::runningApplications()) {
    if (fs::weakly_canonical(app.executable, ec) != want) continue;
    pf::ae::Event activate(pf::fourcc("misc"), pf::fourcc("actv"),
                           pf::ae::Descriptor::fromProcessID(app.pid));
    (void)pf::ae::Manager::shared().send(activate, nullptr, pf::ae::SendMode::NoReply);
    return;
  }
}

std::optional<fs::path> MakeLaunchPlaceholder(std::string* error) {
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  // mkdtemp overwrites the six X characters in place, so the string must be writable, and
  // afterwards it holds the real folder name.
  std::string pattern = (tmp / "refloom-launch-XXXXXX").string();
  // A folder of our own (mode 0700, unique name): nobody can plant or replace the file.
  if (!::mkdtemp(pattern.data())) {
    if (error) *error = "cannot make a private folder in " + tmp.string();
    return std::nullopt;
  }
  const fs::path file = fs::path(pattern) / kLaunchingDocumentName;
  // O_EXCL makes the call fail if the name already exists, so the file returned is one created
  // here. The descriptor is closed at once because only the empty file is needed; removing the
  // file and its folder is left to the caller.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "cannot create " + file.string();
    return std::nullopt;
  }
  ::close(fd);
  return file;
}
