/*
 * Asks for a file name for a style, filter or connection document and decides whether it may be
 * written. The document's type picks a row of kContentKinds, and that row supplies the extension,
 * the folders and the wording of the alerts. The factory loads the nib, awakeFromNib proposes a
 * name, and each edit of the name turns the OK button on or off. OK runs the checks in turn and
 * ends through endSheet, which hides the window and passes the code to the completion. Nothing is
 * written here except the target folder; the caller takes the path from fileURL.
 */
#include "app/references/Window/Dialogs/SaveAsController.h"

#include <system_error>

#include "app/core/Common/Text/LocalString.h"
#include "app/references/Window/Fields/FileNameFormatter.h"
#include "foundation/Common/Preferences.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Window.h"

namespace {

pf::String saveAsLocalized(const char* key) {
  return Common::localized(key);
}

// What differs between the document types. The type is matched against the document's fileType,
// and the extension is kept without its dot. The messages are keys for the localized strings,
// translated only when they are asked for.
struct ContentKind {
  const char* type;
  const char* label;
  const char* extension;
  const wchar_t* folderName;
  const char* defaultFolderMessage;
  const char* defaultFolderInformative;
  const char* replaceInformative;
};

constexpr ContentKind kContentKinds[] = {
    {"Style", "Style name:", "ozs", L"Styles",
     "You are attempting to write inside your output style folder's default installation "
     "directory. This is not allowed.",
     "You must select a different folder location for saving modified output styles before "
     "proceeding.",
     "An output style with the same name already exists. Replacing it will overwrite its current "
     "contents."},
    {"Filter", "Filter name:", "ozf", L"Filters",
     "You are attempting to write inside your import filter folder's default installation "
     "directory. This is not allowed.",
     "You must select a different folder location for saving modified import filters files "
     "before proceeding.",
     "An import filter with the same name already exists. Replacing it will overwrite its "
     "current contents."},
    {"Connection", "Connection name:", "ozz", L"Connections",
     "You are attempting to write inside your connection file folder's default installation "
     "directory. This is not allowed.",
     "You must select a different folder location for saving connection files before "
     "proceeding.",
     "A connection file with the same name already exists. Replacing it will overwrite its "
     "current contents."},
};

// Null for a missing document and for a type outside the table. The callers answer that with an
// empty string or path, or leave the label alone. The document is held weakly, so this can also
// happen after it has gone.
const ContentKind* kindOf(const pf::Document* doc) {
  if (!doc) return nullptr;
  for (const auto& k : kContentKinds)
    if (doc->fileType() == k.type) return &k;
  return nullptr;
}

// Brings a folder into one form so that two spellings of it compare equal. Links and dots are
// resolved as far as the path exists; when that fails, the path is only tidied as text. A trailing
// separator leaves an empty file name, so "Styles/" is cut back to "Styles".
std::filesystem::path normalFolder(const std::filesystem::path& p) {
  std::error_code ec;
  auto n = std::filesystem::weakly_canonical(p, ec);
  n = (ec ? p : n).lexically_normal();
  if (!n.has_filename() && n.has_parent_path()) n = n.parent_path();
  return n;
}

}  // namespace

SaveAsController::SaveAsController(pf::Document& document)
    : pf::WindowController(kNibName), m_document(&document) {}

pf::Ref<SaveAsController> SaveAsController::saveAsController(pf::Document& document) {
  auto controller = pf::make<SaveAsController>(document);
  // The window is loaded at once, not on first use, so that a failed load is known here and the
  // caller gets null instead of a controller without a window.
  controller->loadWindow();
  if (!controller->isWindowLoaded()) {
    pf::Runtime::current().log("Load of SaveAsDialog NIB failed");
    return nullptr;
  }
  return controller;
}

std::string SaveAsController::extension() const {
  const ContentKind* k = kindOf(m_document.get());
  return k ? k->extension : "";
}

std::filesystem::path SaveAsController::customContentFilePath() const {
  const ContentKind* k = kindOf(m_document.get());
  if (!k) return {};
  // The preference is picked by the folder name, and whatever is neither Styles nor Filters gets
  // the connections folder. A new row in kContentKinds therefore needs its own branch here.
  Common::CPrefString& pref =
      k->folderName == std::wstring(L"Styles")    ? Common::Preferences::strStylesFolder
      : k->folderName == std::wstring(L"Filters") ? Common::Preferences::strFiltersFolder
                                                  : Common::Preferences::strConnectionsFolder;
  const wchar_t* value = pref;
  auto text = pf::String::fromWide(value ? value : L"");
  return text ? std::filesystem::path(text->displayUtf8()) : std::filesystem::path();
}

std::filesystem::path SaveAsController::defaultContentFilePath() const {
  const ContentKind* k = kindOf(m_document.get());
  if (!k) return {};
  auto text = pf::String::fromWide(Common::Preferences::GetDefaultContentFilePath(k->folderName));
  return text ? std::filesystem::path(text->displayUtf8()) : std::filesystem::path();
}

// With no known document type both paths are empty and compare equal, so the answer is false and
// saving is refused.
bool SaveAsController::isAllowedCustomPath() const {
  return normalFolder(customContentFilePath()) != normalFolder(defaultContentFilePath());
}

// Compares the folder the document lies in with the default folder of its own type, so the answer
// can be true for a style or filter too. A document that has no file yet is not built in.
bool SaveAsController::isBuiltInConnection() const {
  pf::Document* doc = m_document.get();
  if (!doc || !doc->fileURL()) return false;
  auto path = doc->fileURL()->filePath();
  if (!path) return false;
  return normalFolder(std::filesystem::path(*path).parent_path()) ==
         normalFolder(defaultContentFilePath());
}

pf::String SaveAsController::defaultFolderMessage() const {
  const ContentKind* k = kindOf(m_document.get());
  return k ? saveAsLocalized(k->defaultFolderMessage) : pf::String();
}

pf::String SaveAsController::defaultFolderInformativeText() const {
  const ContentKind* k = kindOf(m_document.get());
  return k ? saveAsLocalized(k->defaultFolderInformative) : pf::String();
}

pf::String SaveAsController::replaceExistingInformativeText() const {
  const ContentKind* k = kindOf(m_document.get());
  return k ? saveAsLocalized(k->replaceInformative) : pf::String();
}

pf::String SaveAsController::replaceExistingMessageText(const pf::String& name) const {
  return pf::String::format(saveAsLocalized("“%@” already exists. Do you want to replace it?"),
                            name);
}

// Prefers the value behind the field to the text on show, because the formatter may keep a name in
// another form than it displays. The displayed text serves only when the field holds no string
// value.
std::string SaveAsController::fileName() const {
  pf::TextField* field = fileNameField.get();
  if (!field) return {};
  const std::string* stored = field->objectValue().ifString();
  return stored ? *stored : field->stringValue().displayUtf8();
}

std::optional<std::filesystem::path> SaveAsController::fileURL() const {
  std::string name = fileName();
  if (name.empty()) return std::nullopt;
  std::string ext = extension();
  std::filesystem::path asPath(name);
  // Only the exact extension counts as present: for a style, "Nature.ozs" stays as it is, while
  // "Version 1.2" has the extension ".2" and becomes "Version 1.2.ozs".
  if (asPath.extension().string() != "." + ext) name += "." + ext;
  // The name is one path component: a stored "/" is shown as "/" but kept as ":".
  std::filesystem::path folder = customContentFilePath();
  std::filesystem::path path = folder / std::filesystem::path(name).filename();
  std::error_code ec;
  // A failure to make the folder is not reported here; the path is returned all the same, so the
  // caller's write must handle it.
  std::filesystem::create_directories(folder, ec);
  return path;
}

void SaveAsController::awakeFromNib() {
  pf::TextField* field = fileNameField.get();
  if (field) {
    // The formatter is set before the value, so that the proposed name already passes through it.
    field->setFormatter(pf::make<FileNameFormatter>());
    field->setDelegate(this);
    pf::String proposed;
    if (pf::Document* doc = m_document.get(); doc && doc->fileURL()) {
      if (auto path = doc->fileURL()->filePath()) {
        // The proposal is the file's name without its extension, which fileURL puts back. A
        // document from the default folder is offered as "Name Copy"; one without a file gets an
        // empty name, which leaves OK disabled.
        proposed = pf::String::literal(std::filesystem::path(*path).stem().string());
        if (isBuiltInConnection())
          proposed = pf::String::format(saveAsLocalized("%@ Copy"), proposed);
      }
    }
    field->setObjectValue(pf::Value(proposed.displayUtf8()));
  }
  if (pf::TextField* label = staticTextField.get())
    if (const ContentKind* k = kindOf(m_document.get()))
      label->setStringValue(saveAsLocalized(k->label));
  // Setting the value in code is followed by an explicit update, so the button's first state does
  // not depend on a change notice from the field.
  setControlState();
  pf::WindowController::awakeFromNib();
}

void SaveAsController::setControlState() {
  if (pf::Button* ok = okButton.get()) ok->setEnabled(!fileName().empty());
}

void SaveAsController::endSheet(long code) {
  // The window is hidden before the completion runs, so whatever the completion shows does not
  // appear beneath it.
  if (pf::Window* w = window()) w->orderOut();
  if (m_completion) m_completion(code);
}

void SaveAsController::onCancelButton(pf::Object*) {
  endSheet(0);
}

void SaveAsController::onOKButton(pf::Object*) {
  // The folder is checked before the name, since no name could make a save there acceptable. After
  // the alert the sheet ends as cancelled, and the user has to change the preference first.
  if (!isAllowedCustomPath()) {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(defaultFolderMessage());
    alert->setInformativeText(defaultFolderInformativeText());
    alert->addButtonWithTitle(saveAsLocalized("OK"));
    (void)alert->runModal();
    endSheet(0);
    return;
  }
  std::string name = fileName();
  if (!name.empty() && name.front() == '.') {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(
        saveAsLocalized("Names that begin with a dot “.” are reserved for the system."));
    alert->setInformativeText(
        saveAsLocalized("If you decide to go ahead and use a name which begins with a dot the file "
                        "will be hidden."));
    alert->addButtonWithTitle(saveAsLocalized("Use “.”"));
    alert->addButtonWithTitle(saveAsLocalized("Cancel"));
    // 1000 is the answer for the first button added, here the one that accepts the dot. Any other
    // answer leaves the sheet open so that the name can be changed.
    if (alert->runModal() != 1000) return;
  }
  // Asked for only now because fileURL also creates the folder, which a name turned down above
  // should not cause.
  std::optional<std::filesystem::path> path = fileURL();
  if (!path) return;
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) {
    endSheet(1);
    return;
  }
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(replaceExistingMessageText(pf::String::literal(path->stem().string())));
  alert->setInformativeText(replaceExistingInformativeText());
  pf::Ref<pf::Button> replace = alert->addButtonWithTitle(saveAsLocalized("Replace"));
  pf::Ref<pf::Button> cancel = alert->addButtonWithTitle(saveAsLocalized("Cancel"));
  replace->setKeyEquivalent(u"\u0001b");  // a key equivalent no key produces
  cancel->setKeyEquivalent(u"\r");        // Return cancels
  // Only Replace, the first button, ends the sheet with 1. Cancel returns to the sheet with the
  // name still in place.
  if (alert->runModal() == 1000) endSheet(1);
}

void SaveAsController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<SaveAsController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 400, 120));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(20, 80, 120, 20));
    label->setEditable(false);
    auto name = nib.make<pf::TextField>(pf::Rect(150, 80, 230, 22));
    auto cancel = nib.make<pf::Button>(pf::Rect(190, 16, 90, 28), saveAsLocalized("Cancel"));
    cancel->setTarget(&owner);
    cancel->setAction(pf::Selector("onCancelButton:"));
    cancel->setKeyEquivalent(u"\x1b");
    auto ok = nib.make<pf::Button>(pf::Rect(290, 16, 90, 28), saveAsLocalized("OK"));
    ok->setTarget(&owner);
    ok->setAction(pf::Selector("onOKButton:"));
    ok->setKeyEquivalent(u"\r");
    content->addSubviews({label, name, cancel, ok});
    // Sets the outlets that awakeFromNib and fileName read. They are weak, so the code that uses
    // them tests each one.
    nib.connect([&owner, window, label, name, ok, cancel] {
      owner.setWindow(window);
      owner.staticTextField = label;
      owner.fileNameField = name;
      owner.okButton = ok;
      owner.cancelButton = cancel;
    });
    return true;
  });
}

const pf::MethodTable& SaveAsController::methods() const {
  // The action names must be the same as the selectors given to the buttons in registerNibs.
  static const auto t = pf::MethodTable::of<SaveAsController>(pf::Object::classMethods())
                            .action("onOKButton:", &SaveAsController::onOKButton)
                            .action("onCancelButton:", &SaveAsController::onCancelButton);
  return t;
}
