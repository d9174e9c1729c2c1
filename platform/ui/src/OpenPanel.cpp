/*
 * Describes an open panel to the user agent and checks the answer that comes back. Each URL must
 * name an existing item of an allowed kind and pass the delegate's two checks. Only when all have
 * passed are the selection, the chosen name and the directory replaced, so a refusal leaves the
 * earlier choice as it was.
 */
#include "pf/ui/OpenPanel.h"

#include <filesystem>
#include <system_error>

#include "pf/Runtime.h"
#include "platform/ui/src/UiSupport.h"

namespace fs = std::filesystem;

namespace pf {

namespace {

void fault(const std::string& what) {
  Runtime::current().reportFault(what);
}

std::string typesText(const std::vector<std::string>& types) {
  std::string s;
  // Joins the types for a message, so txt and rtf give "txt, rtf".
  for (auto& t : types)
    s += (s.empty() ? "" : ", ") + t;
  return s;
}

}  // namespace

OpenPanel::OpenPanel() = default;

Question OpenPanel::question() const {
  Question q = SavePanel::question();
  q.canChooseFiles = canChooseFiles_;
  q.canChooseDirectories = canChooseDirectories_;
  q.allowsMultipleSelection = multiple_;
  return q;
}

bool OpenPanel::accept(const Answer& a) {
  if (a.urls.size() > 1 && !multiple_) {
    fault("an open panel for one file was answered with " + std::to_string(a.urls.size()));
    return false;
  }
  std::vector<Url> chosen;
  for (auto& text : a.urls) {
    auto url = Url::parse(text);
    auto path = url ? url->filePath() : std::nullopt;
    if (!path) {
      fault("an open panel's answer is not a file URL: " + text);
      return false;
    }
    // The error_code overload turns a file system error into a refused answer instead of an
    // exception. Links are followed, so a link to a folder counts as a folder.
    std::error_code ec;
    auto st = fs::status(*path, ec);
    if (ec || !fs::exists(st)) {
      fault("an open panel's answer does not exist: " + *path);
      return false;
    }
    bool folder = fs::is_directory(st);
    if (folder && !canChooseDirectories_) {
      fault("an open panel that chooses no folders was answered with one: " + *path);
      return false;
    }
    if (!folder && !canChooseFiles_) {
      fault("an open panel that chooses no files was answered with one: " + *path);
      return false;
    }
    // The type filter applies to files only; folders pass whatever their extension.
    if (!folder && !isAllowedFile(*path)) {
      fault("an open panel's answer is outside the allowed types (" +
            typesText(allowedFileTypes()) + "): " + *path);
      return false;
    }
    // The delegate's reply is optional: no value counts as consent, and only an explicit false
    // refuses. Such a refusal is not reported as a fault.
    if (auto* d = delegateInterface()) {
      if (auto ok = d->panel_isValidFilename(*this, ui_detail::fromUtf8(*path)); ok && !*ok)
        return false;
    }
    auto u = Url::fromFilePath(*path, folder);
    if (!u) {
      fault("an open panel's answer is not an absolute path: " + *path);
      return false;
    }
    if (auto* d = delegateInterface()) {
      std::string why;
      if (auto ok = d->panel_validateURL_error(*this, *u, &why); ok && !*ok) return false;
    }
    chosen.push_back(*u);
  }
  urls_ = std::move(chosen);
  // The first choice sets the name and directory: "/a/b.txt" gives the directory "/a". A chosen
  // folder likewise gives its parent.
  auto first = urls_.front().filePath();
  setChosen(ui_detail::fromUtf8(first.value_or("")));
  setDirectory(ui_detail::fromUtf8(fs::path(first.value_or("")).parent_path().string()));
  return true;
}

}  // namespace pf
