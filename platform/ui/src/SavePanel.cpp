/*
 * Asks the user agent for a file to save to and checks the answer before accepting it. runModal
 * repeats the question until an answer is accepted, cancelled or refused too often. accept settles
 * the name with the delegate and the allowed types, confirms a replacement, and only then stores
 * the folder, name and path. URL() gives the result afterwards.
 */
#include "pf/ui/SavePanel.h"

#include <system_error>

#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/View.h"
#include "platform/ui/src/UiSupport.h"

namespace fs = std::filesystem;

namespace pf {

namespace {

// An answer that keeps coming back refused would otherwise ask for ever.
constexpr int kMaxQuestions = 100;

void panelFault(const std::string& what) {
  Runtime::current().reportFault(what);
}

// A type code is four characters in single quotes, such as 'TEXT'; other entries in the allowed
// types are taken as extensions.
bool isTypeCode(const std::string& t) {
  return t.size() == 6 && t.front() == '\'' && t.back() == '\'';
}

std::string extensionOf(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  // The extension comes without its dot and in lower case: "Photo.JPG" gives "jpg". The empty case
  // is returned early because substr(1) throws on an empty string.
  return ext.empty() ? ext : ui_detail::lower(ext.substr(1));
}

}  // namespace

SavePanel::SavePanel()
    : Panel(Rect(0, 0, 520, 360), WindowStyleTitled | WindowStyleClosable | WindowStyleResizable) {}

SavePanel::~SavePanel() = default;

void SavePanel::setDirectoryURL(const Url& url) {
  // A URL that is no file URL leaves the folder as it was.
  if (auto p = url.filePath()) directory_ = ui_detail::fromUtf8(*p);
}

void SavePanel::setAccessoryView(const Ref<View>& view) {
  if (accessory_) accessory_->removeFromSuperview();
  accessory_ = view;
  if (accessory_) {
    accessory_->setFrameOrigin(Point{0, 0});
    contentView()->addSubview(accessory_);
  }
}

OpenSavePanelDelegate* SavePanel::delegateInterface() const {
  return dynamic_cast<OpenSavePanelDelegate*>(delegate());
}

// One match by extension or type code is enough, and an empty list allows every file. A code of 0
// means none is known and matches nothing.
bool SavePanel::isAllowedFile(const fs::path& path) const {
  if (allowedTypes_.empty()) return true;
  std::string ext = extensionOf(path.filename().string());
  std::uint32_t code = 0;
  if (auto info = FileInfo::of(path.string())) code = info->typeCode();
  for (auto& t : allowedTypes_) {
    if (isTypeCode(t)) {
      if (code && t.substr(1, 4) == fourccText(code)) return true;
    } else if (!ext.empty() && ui_detail::lower(t) == ext) {
      return true;
    }
  }
  return false;
}

Question SavePanel::question() const {
  Question q;
  q.kind = questionKind();
  q.windowTitle = ui_detail::utf8(title());
  q.nibName = nibName();
  q.messageText = ui_detail::utf8(message_);
  String prompt = prompt_.empty() ? defaultPrompt() : prompt_;
  q.prompt = ui_detail::utf8(prompt);
  q.allowedTypes = allowedTypes_;
  q.directory = ui_detail::utf8(directory_);
  q.nameFieldValue = ui_detail::utf8(name_);
  q.hasAccessory = static_cast<bool>(accessory_);
  // The accepting button carries the prompt as its title and answers to Return, while Cancel
  // answers to Escape.
  q.buttons = {{q.prompt, PanelOK, "\r", true}, {"Cancel", PanelCancel, "\x1b", true}};
  q.defaultResponse = PanelOK;
  q.cancelResponse = PanelCancel;
  return q;
}

long SavePanel::runModal() {
  ui_detail::requireMainThread("SavePanel::runModal");
  Ref<SavePanel> keep(this);
  // Cleared first, so that a cancelled run does not leave the path of an earlier one for URL() to
  // return.
  chosen_ = String();
  Application::ModalQuestion onStack(*this);
  orderFront();
  long result = PanelCancel;
  for (int asked = 0;; ++asked) {
    if (asked == kMaxQuestions) {
      panelFault("a panel was answered " + std::to_string(kMaxQuestions) +
                 " times with files it refuses; cancelled");
      break;
    }
    // The question is built anew each time, so changes made to the panel between answers show up
    // in it.
    Answer a = Runtime::current().userAgent().ask(question());
    if (a.abort || a.response != PanelOK) break;
    if (a.urls.empty()) {
      panelFault("a panel was answered OK without a file: " + question().describe());
      break;
    }
    if (accept(a)) {
      result = PanelOK;
      break;
    }
  }
  orderOut();
  return result;
}

// Returning false makes runModal ask again, with the panel's folder and name unchanged.
bool SavePanel::accept(const Answer& a) {
  if (a.urls.size() != 1) {
    panelFault("a save panel chooses one file; the answer gives " + std::to_string(a.urls.size()));
    return false;
  }
  auto url = Url::parse(a.urls[0]);
  auto path = url ? url->filePath() : std::nullopt;
  if (!path) {
    panelFault("a save panel's answer is not a file URL: " + a.urls[0]);
    return false;
  }
  fs::path p(*path);
  fs::path dir = p.parent_path();
  std::error_code ec;
  // A path ending in a slash has no file name. The error_code form reports a failed lookup as
  // false instead of throwing.
  if (p.filename().empty() || !fs::is_directory(dir, ec)) {
    panelFault("a save panel's answer names no file in an existing folder: " + *path);
    return false;
  }
  String name = ui_detail::fromUtf8(p.filename().string());
  if (auto* d = delegateInterface())
    if (auto n = d->panel_userEnteredFilename_confirmed(*this, name, true)) name = *n;
  std::string nameText = ui_detail::utf8(name);
  // Checked after the delegate, which may have replaced the name. A slash or a dot name would lead
  // away from the folder checked above.
  if (nameText.empty() || nameText.find('/') != std::string::npos || nameText == "." ||
      nameText == "..")
    return false;
  if (!allowedTypes_.empty() && !allowsOtherTypes_) {
    std::string ext = extensionOf(nameText);
    bool allowed = false;
    const std::string* first = nullptr;
    for (auto& t : allowedTypes_) {
      // A type code says nothing about the extension. If the list holds only codes, the name stays
      // as it is.
      if (isTypeCode(t)) continue;
      if (!first) first = &t;
      if (ui_detail::lower(t) == ext) allowed = true;
    }
    // The first allowed extension is appended, not swapped in: with "txt" allowed, "report"
    // becomes "report.txt" and "report.doc" becomes "report.doc.txt".
    if (!allowed && first) nameText += "." + *first;
  }
  fs::path full = dir / nameText;
  String fullText = ui_detail::fromUtf8(full.string());
  if (auto* d = delegateInterface()) {
    // The delegate judges the final path, extension included. Only an explicit false refuses; no
    // answer counts as consent.
    if (auto ok = d->panel_isValidFilename(*this, fullText); ok && !*ok) return false;
    if (auto u = Url::fromFilePath(full.string(), false)) {
      std::string why;
      if (auto ok = d->panel_validateURL_error(*this, *u, &why); ok && !*ok) return false;
    }
  }
  if (fs::is_directory(full, ec)) {
    panelFault("a save panel's answer names a folder: " + full.string());
    return false;
  }
  if (fs::exists(full, ec)) {
    auto confirm = make<Alert>();
    confirm->setMessageText(
        ui_detail::fromUtf8("\"" + nameText + "\" already exists. Do you want to replace it?"));
    confirm->setInformativeText(ui_detail::fromUtf8(
        "A file with the same name already exists in \"" + dir.filename().string() +
        "\". Replacing it will overwrite its current contents."));
    (void)confirm->addButtonWithTitle(String(u"Cancel"));
    (void)confirm->addButtonWithTitle(String(u"Replace"));
    // The order of the buttons matters: Replace was added second, so any other response keeps the
    // existing file and refuses the answer.
    if (confirm->runModal() != AlertSecondButtonReturn) return false;
  }
  // Reached only when all checks have passed, so a refused answer leaves no trace in the panel.
  directory_ = ui_detail::fromUtf8(dir.string());
  name_ = ui_detail::fromUtf8(nameText);
  setChosen(fullText);
  return true;
}

std::optional<Url> SavePanel::URL() const {
  if (chosen_.empty()) return std::nullopt;
  return Url::fromFilePath(ui_detail::utf8(chosen_), false);
}

}  // namespace pf
