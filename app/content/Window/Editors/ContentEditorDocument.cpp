/*
 * Holds one filter or connection open for editing as an engine object, with its settings read and
 * changed by id and modifier. The base document does the reading, writing, alerts and undo, and
 * calls CreateNewObject, OpenObject and SaveObject of the filter or connection document for the
 * engine's part, with ObjectRead and ObjectWritten run after a reload and a successful write.
 * Changes made between beginChanges and endChanges gather in m_before and become one undo, which
 * restore plays back. The save commands end in
 * writeToURL_ofType_forSaveOperation_originalContentsURL_error, either through saveToURL or
 * straight from Save As.
 */
#include "app/content/Window/Editors/ContentEditorDocument.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/Editors/OZFilterEditorController.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/content/Window/InfoHerder.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/ConnectionPassword.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/Window/Dialogs/SaveAsController.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Weak.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace fs = std::filesystem;

namespace {

using Common::localized;

// Passed through a save to its callback; document_didSave_contextInfo clears the edited mark for
// this value.
constexpr long kPlainSaveContext = 0;
// The number of templates of a reference type: storing it drops the templates from that
// index on (the engine's rule), so an undo of it brings them back.
constexpr std::int32_t kTemplateCount = 8;
// The tag and the fields are kept per template: the modifier holds the template's row in its high
// 16 bits and the reference type in its low 16. Row 2 of type 5 is (2 << 16) | 5 = 131077, and &
// 0xFFFF gives the type 5 back.
constexpr std::int32_t kTemplateTag = 9;
constexpr std::int32_t kTemplateFields = 10;
// A connection's password: held by the engine in memory, kept in the keychain.
constexpr std::int32_t kPasswordSetting = 62;

// Text that has no UTF-8 form gives an empty path rather than an error.
fs::path EditorPathOf(const pf::String& s) {
  return fs::path(s.utf8().value_or(std::string()));
}

// No URL, a URL that is not a file's and an empty path all come back as nullopt, so callers have
// one case to test.
std::optional<fs::path> EditorFileOf(const std::optional<pf::Url>& url) {
  if (!url) return std::nullopt;
  std::optional<std::string> path = url->filePath();
  if (!path || path->empty()) return std::nullopt;
  return fs::path(*path);
}

// Whether a folder is the one a path names: the same folder on disk, or the same path.
bool IsSameEditorFolder(const fs::path& folder, const std::wstring& other) {
  // An unset folder matches nothing; without this an empty path would go on to be compared as if
  // it were a folder.
  if (other.empty()) return false;
  const fs::path b = EditorPathOf(pf::String::fromWide(other).value_or(pf::String()));
  std::error_code ec;
  // The disk is asked first, so two spellings or a link to one folder still match. With ec given,
  // a folder that does not exist makes this false instead of throwing, and the paths are then
  // compared as text.
  if (fs::equivalent(folder, b, ec)) return true;
  // Appending "" ends both paths with a separator, so "/a/b" and "/a/b/" compare equal;
  // normalizing first also makes "/a/x/../b" the same folder.
  return (folder.lexically_normal() / "") == (b.lexically_normal() / "");
}

// A preference with no value reads as empty text, which IsSameEditorFolder takes as no folder.
std::wstring PrefText(Common::CPrefString& pref) {
  pref.Synch();
  const wchar_t* value = pref;
  return value ? value : L"";
}

// A failed write's reason, for the user.
pf::String SaveFailure(const ContentEditorDocument& doc, const std::string& why) {
  return pf::String::format(localized("IDS_CONTENT_NOT_SAVED"), localized(doc.kind().kindKey),
                            pf::String::fromUtf8(why).value_or(pf::String()));
}

}  // namespace

// The texts must stay those registered in methods(), since validateMenuItem recognizes the menu
// items by comparing their actions with these two.
const pf::Selector ContentEditorDocument::kSave("save:");
const pf::Selector ContentEditorDocument::kRevertDocumentToSaved("revertDocumentToSaved:");

ContentEditorDocument::ContentEditorDocument(const Kind& kind) : m_kind(kind) {
  setFileType(kind.typeName);
}

ContentEditorDocument::~ContentEditorDocument() = default;

// The path is emptied along with the old object, so a revert does nothing until a save or a read
// gives the document a path again.
bool ContentEditorDocument::OnNewDocument() {
  DropObject();
  (void)CreateNewObject();
  m_strPathName.clear();
  return true;
}

// Opens the file at m_strPathName again, or makes a new object when there is no path. The result
// codes are dropped: if no object came of it, the getters read every setting as absent and a write
// stops with its own message.
bool ContentEditorDocument::ReloadFromPath() {
  DropObject();
  if (!m_strPathName.empty())
    (void)OpenObject(m_strPathName);
  else
    (void)CreateNewObject();
  // Runs before the edited mark is cleared, so whatever a subclass fills into the object here does
  // not count as the user's change.
  ObjectRead();
  setDocumentEdited(false);
  return true;
}

// The path has to be stored before the reload, which takes it from m_strPathName.
bool ContentEditorDocument::readFromFile_ofType(const pf::String& path, const std::string&) {
  m_strPathName = Common::WideText(path);
  (void)Reload();
  return true;
}

void ContentEditorDocument::makeWindowControllers() {
  pf::Ref<OZFilterEditorController> controller =
      OZFilterEditorController::initWithType(m_kind.windowKind);
  // Only a weak reference is kept here, so each use locks it first and skips the window's part
  // when the controller is gone.
  m_controller = pf::Weak<OZFilterEditorController>(controller.get());
  addWindowController(controller);
  controller->showWindow(this);
}

// The kind's localized untitled name stands in until the document has a file; Save As relies on
// the change when it stores the last used name after setFileURL.
pf::String ContentEditorDocument::displayName() const {
  if (fileURL()) return pf::Document::displayName();
  return localized(m_kind.untitledKey);
}

void ContentEditorDocument::close() {
  // Keeps the document alive until the base close has returned, even if unregistering lets go of
  // the last other reference.
  pf::Ref<ContentEditorDocument> keep(this);
  if (m_kind.dataMode == ContentDataMode::kFilters)
    FilterDocumentFactory::shared().unRegisterFilterDoc(this);
  else
    ConnectionDocumentFactory::shared().unRegisterConnectionDoc(this);
  pf::Document::close();
}

// Having no window counts as success: there is nothing to bring up to date.
bool ContentEditorDocument::updateData() {
  if (auto controller = m_controller.lock()) controller->updateWindow(this);
  return true;
}

// --- settings

std::optional<std::wstring> ContentEditorDocument::Raw(std::int32_t id,
                                                       std::int32_t modifier) const {
  // A missing object, an error code and a missing text all give nullopt, while a setting stored as
  // empty text gives an empty string. Undo keeps this difference in m_before, though endChanges
  // compares the two as equal.
  Refloom::IFilter* filter = object();
  if (!filter) return std::nullopt;
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (filter->GetParam(id, modifier, value.Out()) != 0 || !value || !value->c_str())
    return std::nullopt;
  return std::wstring(value->c_str());
}

void ContentEditorDocument::RawSet(std::int32_t id, std::int32_t modifier,
                                   const std::wstring& value) {
  if (Refloom::IFilter* filter = object()) (void)filter->SetParam(id, modifier, value.c_str());
}

// True for a setting that is present but empty, which GetParam_modifier cannot tell from an absent
// one.
bool ContentEditorDocument::HasParam(std::int32_t id, std::int32_t modifier) const {
  return Raw(id, modifier).has_value();
}

pf::String ContentEditorDocument::GetParam_modifier(std::int32_t id, std::int32_t modifier) const {
  const std::optional<std::wstring> value = Raw(id, modifier);
  return value ? pf::String::fromWide(*value).value_or(pf::String()) : pf::String();
}

// Reads leading blanks, one sign and then digits up to the first other character: " -12ab" gives
// -12, while "abc" and an absent setting give 0.
std::int32_t ContentEditorDocument::GetParamInt_modifier(std::int32_t id,
                                                         std::int32_t modifier) const {
  const std::wstring text = Raw(id, modifier).value_or(std::wstring());
  std::size_t at = 0;
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  long long value = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    value = value * 10 + (text[at] - L'0');
    // Stopping at the first value past the limit keeps the long long from overflowing on a long
    // run of digits. "3000000000" stops at 3000000000 and is clamped to 2147483647 below.
    if (value > INT32_MAX) break;
  }
  if (negative) value = -value;
  // The clamp comes after the sign is applied, so "-2147483648" keeps its exact value although its
  // digits alone exceed INT32_MAX.
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

void ContentEditorDocument::SetParam_val_modifier(std::int32_t id,
                                                  const std::optional<pf::String>& value,
                                                  std::int32_t modifier) {
  // Returns before beginChanges, so the change level stays balanced when there is no object. A
  // value of nullopt is stored as empty text.
  if (!object()) return;
  const std::wstring text = value ? Common::WideText(*value) : std::wstring();
  beginChanges();
  // What a step changes is kept once, as it was before the step's first change.
  auto remember = [this](std::int32_t i, std::int32_t m) {
    // try_emplace leaves an existing entry alone, so setting the same value twice in one step
    // still undoes to what it was before the first.
    m_before.try_emplace({i, m}, Raw(i, m));
  };
  remember(id, modifier);
  if (id == kTemplateCount) {
    // Storing the count drops the templates past it: they are kept for the undo too.
    const std::int32_t count = GetParamInt_modifier(kTemplateCount, modifier);
    // The count is still the old one here, as nothing is stored yet. With 3 templates the rows 0
    // to 2 are remembered, a tag and fields for each.
    for (std::int32_t row = 0; row < count; ++row) {
      remember(kTemplateTag, (row << 16) | modifier);
      remember(kTemplateFields, (row << 16) | modifier);
    }
  }
  // Must follow the remembering above: once the count is stored, the dropped templates can no
  // longer be read.
  RawSet(id, modifier, text);
  endChanges();
}

void ContentEditorDocument::SetParamInt_val_modifier(std::int32_t id, std::int32_t value,
                                                     std::int32_t modifier) {
  // Plain decimal in every language: the files are shared between them.
  SetParam_val_modifier(id, pf::String::fromUtf8(std::to_string(value)).value(), modifier);
}

// Steps nest: a caller can wrap several settings in one pair, and the pair inside
// SetParam_val_modifier then only raises and lowers the level, so all of them become a single
// undo.
void ContentEditorDocument::beginChanges() {
  ++m_changeLevel;
}

void ContentEditorDocument::endChanges() {
  // Only the outermost end goes on to register an undo; an end without a begin is ignored instead
  // of taking the level below zero.
  if (m_changeLevel == 0 || --m_changeLevel > 0) return;
  // Taken out before anything else, so the next step starts with an empty record; the clear is
  // needed because a moved-from map may still hold entries.
  auto before = std::move(m_before);
  m_before.clear();
  // Only what ends the step otherwise than it began is undone; a count read again is what
  // its templates say, so templates and counts are compared as they read now.
  std::map<std::pair<std::int32_t, std::int32_t>, std::optional<std::wstring>> changed;
  for (const auto& [key, was] : before) {
    const std::optional<std::wstring> now = Raw(key.first, key.second);
    // Absent and empty count as the same here, so storing empty text over a missing setting leaves
    // no undo entry.
    if (was.value_or(std::wstring()) != now.value_or(std::wstring())) changed.emplace(key, was);
  }
  // A step that ends as it began registers nothing. Otherwise, take type 5 cut from 3 templates to
  // 1: the count and row 2 differ, and the loop below adds rows 0 and 1, because restore empties
  // the type before refilling it.
  if (changed.empty()) return;
  // A count stored drops every template of its type: all of them come back with it.
  for (const auto& [key, was] : before)
    if (key.first == kTemplateCount)
      for (const auto& [row, rowWas] : before)
        if ((row.first == kTemplateCount || row.first == kTemplateTag ||
             row.first == kTemplateFields) &&
            (row.second & 0xFFFF) == key.second)
          changed.emplace(row, rowWas);
  pf::Window* w = windowForSheet();
  pf::UndoManager* undo = w ? w->undoManager() : nullptr;
  // Without a window there is no undo manager; the change stays made but cannot be undone.
  if (!undo) return;
  // The undo entry holds the document weakly and the old values by copy, so it neither keeps a
  // closed document alive nor depends on m_before.
  pf::Weak<ContentEditorDocument> self(this);
  (void)undo->registerUndoWithTarget(this, [self, changed] {
    if (auto doc = self.lock()) doc->restore(changed);
  });
}

void ContentEditorDocument::restore(
    const std::map<std::pair<std::int32_t, std::int32_t>, std::optional<std::wstring>>& values) {
  // Done as a step of its own, which becomes the redo (or the undo again).
  beginChanges();
  // Counts go first, in a pass of their own: storing one drops templates, so doing it after the
  // templates were written back would lose them again.
  for (const auto& [key, was] : values)
    if (key.first == kTemplateCount) {
      // RawSet does no remembering, so what is about to be overwritten is recorded by hand here,
      // the templates included; endChanges builds the opposite undo from it.
      m_before.try_emplace(key, Raw(key.first, key.second));
      const std::int32_t count = GetParamInt_modifier(kTemplateCount, key.second);
      for (std::int32_t row = 0; row < count; ++row)
        for (std::int32_t id : {kTemplateTag, kTemplateFields})
          m_before.try_emplace({id, (row << 16) | key.second}, Raw(id, (row << 16) | key.second));
      // Empties the type so that the second pass rebuilds it from row 0. The map is ordered by id
      // and then modifier, so for one type all tags are written in rising row order, then all
      // fields.
      RawSet(kTemplateCount, key.second, L"0");
    }
  for (const auto& [key, was] : values) {
    // The old count is not written: it follows from the templates put back, and storing it would
    // drop them.
    if (key.first == kTemplateCount) continue;
    m_before.try_emplace(key, Raw(key.first, key.second));
    RawSet(key.first, key.second, was.value_or(std::wstring()));
  }
  endChanges();
  // Set after an undo and a redo alike, even when the values are again those of the file.
  setDocumentEdited(true);
  if (auto controller = m_controller.lock()) controller->showChangedSettings(this);
}

// --- saving

bool ContentEditorDocument::writeToURL_ofType_forSaveOperation_originalContentsURL_error(
    const pf::Url& url, const std::string&, SaveOperation operation, const std::optional<pf::Url>&,
    std::string* error) {
  // Comes first, so that the open window is brought up to date before its object is written.
  updateData();
  const std::optional<fs::path> path = EditorFileOf(url);
  if (!path) {
    if (error) *error = localized("IDS_CONTENT_NO_PATH").displayUtf8();
    return false;
  }
  if (!object()) {
    if (error) *error = localized("IDS_CONTENT_NOT_OPENED").displayUtf8();
    return false;
  }
  const std::wstring target = Common::WidePath(path->string());
  // Any nonzero result is a failure, and its message goes to the caller through error. The flag is
  // true for Save As and for Save To, false only for a save in place.
  if (const HVServices::HVResult rc = SaveObject(target, operation != SaveOperation::kSave)) {
    if (error)
      *error =
          HVServices::FailureMessage(static_cast<std::int16_t>(rc)).empty()
              ? std::string()
              : pf::wideToUtf8Replacing(HVServices::FailureMessage(static_cast<std::int16_t>(rc)));
    return false;
  }
  // A copy written with kSaveTo does not become the document's own file, so the path stays;
  // saveToURL makes the same choice for the URL.
  if (operation != SaveOperation::kSaveTo) m_strPathName = target;
  // Runs after m_strPathName is set and only when the write succeeded, so a failed save leaves a
  // connection's kept password as it was.
  ObjectWritten();
  setDocumentEdited(false);
  return true;
}

void ContentEditorDocument::saveToURL(const pf::Url& url, SaveOperation operation,
                                      const DidSave& didSave, long context) {
  // The callback, if there is one, is called after a failure too, with saved false, and by then
  // the user has seen the alert.
  std::string why;
  const bool saved = writeToURL_ofType_forSaveOperation_originalContentsURL_error(
      url, fileType(), operation, fileURL(), &why);
  if (saved && operation != SaveOperation::kSaveTo) setFileURL(url);
  // A failure is said, never only a mark left on the window.
  if (!saved)
    (void)OZBasicAlert(pf::String(u"Refloom"), SaveFailure(*this, why), std::nullopt, std::nullopt,
                       std::nullopt);
  if (didSave) didSave(*this, saved, context);
}

void ContentEditorDocument::save(pf::Object* sender) {
  saveDocument(sender);
}

void ContentEditorDocument::saveDocument(pf::Object*) {
  if (fileURL() && !IsBuiltIn()) {
    // In place, without the warning: the user chose this file.
    saveToURL(*fileURL(), SaveOperation::kSave, nullptr, kPlainSaveContext);
    return;
  }
  // Reached only with no file or a built-in one, which the method called here sends on to Save As;
  // its warning about other folders is therefore not shown on this route.
  saveDocumentWithDelegate_didSaveSelector_contextInfo(
      [](ContentEditorDocument& doc, bool didSave, long context) {
        doc.document_didSave_contextInfo(didSave, context);
      },
      kPlainSaveContext);
}

void ContentEditorDocument::saveDocumentWithDelegate_didSaveSelector_contextInfo(DidSave didSave,
                                                                                 long context) {
  // A built-in file is never written in place from here: like an unnamed document it goes to Save
  // As, which takes over the callback.
  if (!fileURL() || IsBuiltIn()) {
    saveDocumentAsWithDelegate_didSaveSelector_contextInfo(std::move(didSave), context);
    return;
  }
  if (!IsCustom()) {
    const pf::String kindName = localized(m_kind.kindKey);
    const pf::String message =
        pf::String::format(localized("IDS_SAVING_OUTSIDE_FOLDER"), kindName, kindName);
    // The default button is Cancel: nothing is written and no one is told.
    if (OZBasicAlert(pf::String(u"Refloom"), message, localized("Cancel"), localized("OK"),
                     std::nullopt) == 1)
      return;
  }
  saveToURL(*fileURL(), SaveOperation::kSave, didSave, context);
  SavedThroughDelegate();
}

void ContentEditorDocument::saveDocumentAs(pf::Object*) {
  saveDocumentAsWithDelegate_didSaveSelector_contextInfo(nullptr, kPlainSaveContext);
}

void ContentEditorDocument::saveDocumentAsWithDelegate_didSaveSelector_contextInfo(DidSave didSave,
                                                                                   long context) {
  // The sheet runs a modal loop, during which other references may go; this one lasts until the
  // method ends, and it is also the document sent with the notices below.
  pf::Ref<ContentEditorDocument> keep(this);
  pf::Ref<SaveAsController> sheet = SaveAsController::saveAsController(*this);
  if (!sheet || !sheet->window()) return;
  long code = 0;
  // Capturing code by reference is sound because runModalForWindow returns before this method
  // does. The code stays 0 unless the sheet ends with another, and only 1 means a file was chosen.
  sheet->setCompletion([&code](long ended) {
    code = ended;
    pf::Application::shared().stopModalWithCode(ended);
  });
  pf::Window* parent = windowForSheet();
  if (parent) parent->beginSheet(*sheet->window());
  (void)pf::Application::shared().runModalForWindow(*sheet->window());
  if (parent) parent->endSheet(*sheet->window());
  const std::optional<fs::path> chosen = code == 1 ? sheet->fileURL() : std::nullopt;
  if (!chosen) return;
  // A bare name such as "Mine.ozf" has no folder, so the user is told instead of it landing in the
  // current directory.
  if (!chosen->has_parent_path() || chosen->parent_path().empty()) {
    (void)OZBasicAlert(pf::String(u"Refloom"),
                       SaveFailure(*this, localized("IDS_CONTENT_NO_FOLDER").displayUtf8()),
                       std::nullopt, std::nullopt, std::nullopt);
    return;
  }
  const std::optional<pf::Url> url = pf::Url::fromFilePath(chosen->string(), false);
  if (!url) return;
  std::string why;
  // Written before the URL changes: on failure the document still belongs to its earlier file, or
  // to none.
  if (!writeToURL_ofType_forSaveOperation_originalContentsURL_error(
          *url, fileType(), SaveOperation::kSaveAs, fileURL(), &why)) {
    (void)OZBasicAlert(pf::String(u"Refloom"), SaveFailure(*this, why), std::nullopt, std::nullopt,
                       std::nullopt);
    return;
  }
  // Must precede the steps below: fileName() and displayName() are to give the new file when the
  // document is looked up, added and noted as last used.
  setFileURL(url);
  setFileType(m_kind.typeName);
  // The document now belongs to its file: a second edit of it finds this one.
  if (pf::DocumentController* dc = pf::DocumentController::sharedIfAny();
      dc && !dc->documentForFileName(fileName()))
    dc->addDocument(pf::Ref<pf::Document>(this));
  *m_kind.lastUsed = Common::WideText(displayName());
  pf::NotificationCenter::defaultCenter().post("ContentManagerDocumentDidSave", pf::Value(keep));
  if (m_basedOnFav) pf::NotificationCenter::defaultCenter().post("AddFavCopy", pf::Value(keep));
  // The callback is reached through an in-place save of the file just written; plain Save As
  // passes no callback and so writes once.
  if (didSave) saveToURL(*fileURL(), SaveOperation::kSave, didSave, context);
}

void ContentEditorDocument::document_didSave_contextInfo(bool didSave, long context) {
  // A failed save keeps the edited mark, so Save and Revert stay available.
  if (didSave && (context == 0 || context == 1)) setDocumentEdited(false);
}

void ContentEditorDocument::revertDocumentToSaved(pf::Object*) {
  // A document never read from or saved to a file has nothing to go back to.
  if (m_strPathName.empty()) return;
  // Reverting loses every change since the save: the user says so first.
  const pf::String message = pf::String::format(localized("IDS_CONTENT_REVERT"), displayName());
  if (OZBasicAlert(pf::String(u"Refloom"), message, localized("Cancel"), localized("Revert"),
                   std::nullopt) == 1)
    return;
  if (revertToSavedFromFile_ofType(fileName(), fileType())) setDocumentEdited(false);
}

bool ContentEditorDocument::revertToSavedFromFile_ofType(const pf::String& path,
                                                         const std::string&) {
  m_strPathName = Common::WideText(path);
  (void)Reload();
  // The recorded undo values belong to the object just replaced; played back, they would mix old
  // settings into the fresh one.
  if (pf::Window* w = windowForSheet()) w->undoManager()->removeAllActionsWithTarget(this);
  if (auto controller = m_controller.lock()) controller->refreshWindow(this);
  return true;
}

// Save needs unsaved changes and a file that is not built in; an unnamed document qualifies and
// ends up in Save As. Revert needs a file as well as changes. Other items stay enabled.
bool ContentEditorDocument::validateMenuItem(pf::MenuItem& item) const {
  if (item.action() == kSave) return isDocumentEdited() && !IsBuiltIn();
  if (item.action() == kRevertDocumentToSaved) return isDocumentEdited() && fileURL();
  return true;
}

// Looks only at the folder directly holding the file, so one in a subfolder of the shipped folder
// does not count. A document without a file is in neither folder.
bool ContentEditorDocument::InShippedFolder() const {
  const std::optional<fs::path> path = EditorFileOf(fileURL());
  return path &&
         IsSameEditorFolder(path->parent_path(), ShippedContentFolder(m_kind.builtInFolder));
}

bool ContentEditorDocument::InUserFolder() const {
  const std::optional<fs::path> path = EditorFileOf(fileURL());
  return path && IsSameEditorFolder(path->parent_path(), PrefText(*m_kind.folder));
}

// The table is built once, on first use, and extends the responder's. The commands are found by
// these names, so renaming one here means changing the selector constants too.
const pf::MethodTable& ContentEditorDocument::methods() const {
  static const auto t =
      pf::MethodTable::of<ContentEditorDocument>(pf::Responder::classMethods())
          .action("save:", &ContentEditorDocument::save)
          .action("saveDocument:", &ContentEditorDocument::saveDocument)
          .action("saveDocumentAs:", &ContentEditorDocument::saveDocumentAs)
          .action("revertDocumentToSaved:", &ContentEditorDocument::revertDocumentToSaved)
          .method("validateMenuItem:", &ContentEditorDocument::validateMenuItem);
  return t;
}

// --- the filter document

const ContentEditorDocument::Kind FilterEditorDocument::kKind{
    ContentDataMode::kFilters,
    "Filter",
    "ozf",
    L"Untitled Filter",
    "IDS_FILTER_UNNAMED",
    0,
    &Common::Preferences::strFiltersFolder,
    L"Filters",
    "IDS_FILTER",
    &Common::Preferences::strLastFilter};

FilterEditorDocument::FilterEditorDocument() : ContentEditorDocument(kKind) {
  m_pFilterService = GetFilterService();
}

pf::Ref<FilterEditorDocument> FilterEditorDocument::initWithContentsOfFile_ofType(
    const pf::String& path, const std::string& type) {
  auto doc = pf::make<FilterEditorDocument>();
  if (doc->readFromFile_ofType(path, type)) {
    doc->setFileName(path);
    doc->setFileType(kFileType);
  }
  // The filter factory answers at once with setFavorites.
  (void)FilterDocumentFactory::shared();
  pf::NotificationCenter::defaultCenter().post("GiveMeFilterFavorites",
                                               pf::Value(pf::Ref<pf::Object>(doc.get())));
  // Asked only after the notice above, since the answer fills the m_Favs that IsBasedOnFavs
  // searches. Save As later uses the result to decide whether to post AddFavCopy.
  doc->m_basedOnFav = doc->IsBasedOnFavs();
  return doc;
}

// Tries the file name with and without its extension: for "Mine.ozf" a favorite listed as
// "Mine.ozf" or as "Mine" matches.
bool FilterEditorDocument::IsBasedOnFavs() const {
  if (m_strPathName.empty()) return false;
  const fs::path file = EditorPathOf(pf::String::fromWide(m_strPathName).value_or(pf::String()));
  for (const std::string& name : {file.filename().string(), file.stem().string()})
    if (m_Favs.count(pf::String::fromUtf8(name).value_or(pf::String()))) return true;
  return false;
}

// Without the service this returns an error and leaves the object as it was, so after DropObject
// the document has none.
HVServices::HVResult FilterEditorDocument::CreateNewObject() {
  if (!m_pFilterService) return HVServices::kErrNullParameter;
  return m_pFilterService->CreateNew(kKind.untitledName, m_pFilter.Out());
}

HVServices::HVResult FilterEditorDocument::OpenObject(const std::wstring& path) {
  if (!m_pFilterService) return HVServices::kErrNullParameter;
  return m_pFilterService->OpenFile(path.c_str(), m_pFilter.Out(), 1);
}

HVServices::HVResult FilterEditorDocument::SaveObject(const std::wstring& path, bool saveAs) {
  if (!m_pFilterService || !m_pFilter) return HVServices::kErrNullParameter;
  return m_pFilterService->SaveFile(m_pFilter.get(), path.c_str(), saveAs);
}

// --- the connection document

const ContentEditorDocument::Kind ConnectionEditorDocument::kKind{
    ContentDataMode::kConnections,
    "Connection",
    "ozz",
    L"Untitled Connection",
    "IDS_CONNECT_UNNAMED",
    1,
    &Common::Preferences::strConnectionsFolder,
    L"Connections",
    "IDS_CONNECTION",
    &Common::Preferences::strLastConnection};

ConnectionEditorDocument::ConnectionEditorDocument() : ContentEditorDocument(kKind) {
  m_pConnectionService = GetConnectionService();
}

pf::Ref<ConnectionEditorDocument> ConnectionEditorDocument::initWithContentsOfFile_ofType(
    const pf::String& path, const std::string& type) {
  auto doc = pf::make<ConnectionEditorDocument>();
  if (doc->readFromFile_ofType(path, type)) {
    doc->setFileName(path);
    doc->setFileType(kFileType);
  }
  bool favorite = false;
  if (doc->m_pConnectionService) {
    const std::wstring file =
        EditorPathOf(pf::String::fromWide(doc->m_strPathName).value_or(pf::String()))
            .filename()
            .wstring();
    // The service is asked by file name alone, without the folder; if the question fails, the
    // connection counts as no favorite.
    if (doc->m_pConnectionService->IsFavorite(file.c_str(), &favorite) != 0) favorite = false;
  }
  doc->m_basedOnFav = favorite;
  return doc;
}

HVServices::HVResult ConnectionEditorDocument::CreateNewObject() {
  if (!m_pConnectionService) return HVServices::kErrNullParameter;
  return m_pConnectionService->CreateNew(kKind.untitledName, m_pConnection.Out());
}

HVServices::HVResult ConnectionEditorDocument::OpenObject(const std::wstring& path) {
  if (!m_pConnectionService) return HVServices::kErrNullParameter;
  return m_pConnectionService->OpenFile(path.c_str(), m_pConnection.Out(), 1);
}

HVServices::HVResult ConnectionEditorDocument::SaveObject(const std::wstring& path, bool saveAs) {
  if (!m_pConnectionService || !m_pConnection) return HVServices::kErrNullParameter;
  return m_pConnectionService->SaveFile(m_pConnection.get(), path.c_str(), saveAs);
}

// m_keptUnder is the keychain item the password was found under. It is cleared first, so a
// connection that gets no password filled in does not keep the item of the one read before.
void ConnectionEditorDocument::ObjectRead() {
  m_keptUnder.reset();
  // Only a connection that asks for a password is looked up.
  if (Refloom::ConnectionPassword::Fill(m_pConnection.get()))
    m_keptUnder = Refloom::ConnectionPassword::ItemOf(m_pConnection.get());
}

// Brings the keychain in line with the file just written. If the account changed from "a" to "b",
// the item for "a" is forgotten and the password is kept under "b"; if the password was emptied,
// the old item goes and none is added.
void ConnectionEditorDocument::ObjectWritten() {
  const std::optional<pf::InternetPasswordItem> item =
      Refloom::ConnectionPassword::ItemOf(m_pConnection.get());
  const bool typed = !GetParam(kPasswordSetting).empty();
  // What was kept for the catalogue and user the file named before goes when the file now
  // names others, or no password.
  if (m_keptUnder && (!typed || !item || item->server != m_keptUnder->server ||
                      item->account != m_keptUnder->account || item->port != m_keptUnder->port))
    (void)Refloom::ConnectionPassword::Forget(*m_keptUnder);
  // Cleared before the attempt to keep the password, so that it names an item only when the
  // keychain accepted it.
  m_keptUnder.reset();
  if (!typed || !item) return;
  if (Refloom::ConnectionPassword::Keep(m_pConnection.get(), *item) == pf::Keychain::kSuccess) {
    m_keptUnder = item;
    return;
  }
  // The file is written; the password only is not kept, and the user is told.
  (void)OZBasicAlert(pf::String(u"Refloom"), localized("IDS_CONNECT_PASSWORD_NOT_KEPT"),
                     std::nullopt, std::nullopt, std::nullopt);
}

// Posts the same notice as Save As, so listeners also hear of an in-place save made through the
// delegate route.
void ConnectionEditorDocument::SavedThroughDelegate() {
  pf::NotificationCenter::defaultCenter().post("ContentManagerDocumentDidSave",
                                               pf::Value(pf::Ref<pf::Object>(this)));
}
