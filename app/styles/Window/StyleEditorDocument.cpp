/*
 * Loads a citation style into memory, lets an editor window change it, and writes it back to disk.
 * A plain save first looks at where the file lies: untitled and built-in styles turn to the save
 * panel, and a style outside the user's folder needs a confirmation. The plain save, Save As and
 * Save To all end in the same write method, which first has the window store its visible page into
 * the record. The two callbacks set in makeWindowControllers link document and window, and the
 * list of favourites must arrive before the document can tell whether it came from one.
 */
#include "app/styles/Window/StyleEditorDocument.h"

#include <filesystem>
#include <system_error>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/styles/StyleEditorUtils.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/OZStyleEditorController.h"
#include "formats/stylefile/StylePaths.h"
#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/KnownFolder.h"
#include "pf/NotificationCenter.h"
#include "pf/Weak.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/ValidatedItem.h"

namespace fs = std::filesystem;

namespace {

using Common::localized;

constexpr long kPlainSaveContext = 0;
constexpr long kSaveToContext = 2;

// Text that has no UTF-8 form becomes an empty path here, so the result is an empty string and not
// an error.
std::wstring Wide(const pf::String& s) {
  return Ovalith::StylePaths::ToWide(fs::path(s.utf8().value_or(std::string())));
}

// Gives a path only for a URL that names a file. A missing URL, one without a file path and an
// empty path all come back as none, so callers need a single test.
std::optional<fs::path> PathOf(const std::optional<pf::Url>& url) {
  if (!url) return std::nullopt;
  std::optional<std::string> path = url->filePath();
  if (!path || path->empty()) return std::nullopt;
  return fs::path(*path);
}

// Whether two folders are the same: the same folder on disk, or the same path.
bool SameFolder(const fs::path& a, const std::wstring& b) {
  // An empty folder name matches nothing, so with no folder known a style counts as neither
  // built-in nor custom.
  if (b.empty()) return false;
  const fs::path other = Ovalith::StylePaths::FromWide(b);
  std::error_code ec;
  // With an error code the call does not throw. A folder that does not exist gives false here, and
  // the comparison by spelling below decides.
  if (fs::equivalent(a, other, ec)) return true;
  // Normalizing keeps a trailing slash, so "/a/b/" and "/a/b" still differ. Appending an empty
  // part gives both the form "/a/b/", and they match.
  return a.lexically_normal() == other.lexically_normal() ||
         a.lexically_normal() / "" == other.lexically_normal() / "";
}

}  // namespace

const pf::Selector StyleEditorDocument::kSave("save:");
const pf::Selector StyleEditorDocument::kRevertDocumentToSaved("revertDocumentToSaved:");

StyleEditorDocument::StyleEditorDocument() : m_style(std::make_unique<Ovalith::BibStyleRec>()) {
  setFileType(kFileType);
  SetDefaults();
}

// Leaves out SetDefaults, so a failed read shows the record's initial values and not the user's
// default style.
StyleEditorDocument::StyleEditorDocument(FromFile)
    : m_style(std::make_unique<Ovalith::BibStyleRec>()) {
  setFileType(kFileType);
}

pf::Ref<StyleEditorDocument> StyleEditorDocument::initWithContentsOfFile_ofType(
    const pf::String& path, const std::string& type) {
  auto doc = pf::make<StyleEditorDocument>(FromFile{});
  if (doc->readFromFile_ofType(path, type)) {
    doc->setFileName(path);
    doc->setFileType(kFileType);
  }
  // The style manager answers at once with setFavorites.
  (void)StyleMgrFactory::shared();
  // The order matters: the file name is set above, the post fills m_Favs through setFavorites, and
  // only then can IsBasedOnFavs compare the two. Asked earlier, it would search an empty map.
  pf::NotificationCenter::defaultCenter().post("GiveMeStyleFavorites", pf::Value(doc));
  doc->m_basedOnFav = doc->IsBasedOnFavs();
  return doc;
}

void StyleEditorDocument::SetDefaults() {
  std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, false);
  if (!support) return;
  const fs::path file = fs::path(*support) / "Refloom" / "OZDefaultStyle.ozs";
  // Read into a separate record, so a missing or unreadable default file leaves the held one
  // untouched.
  Ovalith::BibStyleRec read;
  if (StyleEditorUtils::GetStyleWithPath_style(Ovalith::StylePaths::ToWide(file), read))
    *m_style = std::move(read);
}

void StyleEditorDocument::makeWindowControllers() {
  auto controller = pf::make<OZStyleEditorController>();
  // The document keeps both callbacks, so a strong reference inside them would hold the controller
  // for as long as the document lives. Once the controller is gone, lock() gives nothing and the
  // callbacks do nothing.
  pf::Weak<OZStyleEditorController> weak(controller.get());
  setPageStorer([this, weak] {
    if (auto c = weak.lock()) c->updateWindow(this);
  });
  setWindowRefresher([this, weak] {
    if (auto c = weak.lock()) c->refreshWindow(this);
  });
  addWindowController(controller);
  controller->showWindow(this);
}

bool StyleEditorDocument::updateData() {
  if (m_storePage) m_storePage();
  return true;
}

pf::String StyleEditorDocument::displayName() const {
  if (fileURL()) return pf::Document::displayName();
  return localized("IDS_STYLES_EDITORDOC_TITLE");
}

// A read goes into a fresh record that replaces the one held only when it succeeds: reading
// in place would append the file's templates to those held and keep a failed read's half.
bool StyleEditorDocument::readFromFile_ofType(const pf::String& path, const std::string&) {
  // Moving into *m_style replaces the contents but not the object, so pointers handed out by
  // style() stay valid after a revert.
  Ovalith::BibStyleRec read;
  if (!StyleEditorUtils::GetStyleWithPath_style(Wide(path), read)) return false;
  *m_style = std::move(read);
  return true;
}

bool StyleEditorDocument::revertToSavedFromFile_ofType(const pf::String& path,
                                                       const std::string& type) {
  // A failed read returns before the window is refreshed or the edited mark cleared, so the user's
  // changes stay on screen and in the record.
  if (!readFromFile_ofType(path, type)) return false;
  if (m_refreshWindow) m_refreshWindow();
  setDocumentEdited(false);
  return true;
}

bool StyleEditorDocument::writeToURL_ofType_forSaveOperation_originalContentsURL_error(
    const pf::Url& url, const std::string&, SaveOperation, const std::optional<pf::Url>&,
    std::string*) {
  // Values typed on the visible page are not yet in the record. Without this step the file would
  // miss them.
  updateData();
  std::optional<fs::path> path = PathOf(url);
  if (!path) return false;
  if (!StyleEditorUtils::SaveStyleWithPath_style(Ovalith::StylePaths::ToWide(*path), *m_style))
    return false;
  // The file's type code, for what tells style files by it; a failure changes nothing.
  (void)pf::FileInfo::setTypeCode(path->string(), pf::fourcc("OZFT"));
  return true;
}

// Every save goes through the save decision, so no route writes a built-in style in place.
void StyleEditorDocument::saveDocument() {
  // A plain save acts as its own waiting caller: the result comes back to
  // document_didSave_contextInfo, which clears the edited mark. Other callers pass their own
  // function and get their context back.
  saveDocumentWithDelegate_didSaveSelector_contextInfo(
      [](StyleEditorDocument& doc, bool didSave, long context) {
        doc.document_didSave_contextInfo(didSave, context);
      },
      kPlainSaveContext);
}

void StyleEditorDocument::saveDocumentWithDelegate_didSaveSelector_contextInfo(DidSave didSave,
                                                                               long context) {
  // This test comes before the folder question below, so a built-in style goes straight to the
  // panel without the warning about saving outside the folder.
  if (!fileURL() || IsBuiltInStyle()) {
    saveDocumentAsWithDelegate_didSaveSelector_contextInfo(std::move(didSave), context);
    return;
  }
  if (!IsCustomStyle()) {
    const pf::String style = localized("IDS_STYLE");
    const pf::String message =
        pf::String::format(localized("IDS_SAVING_OUTSIDE_FOLDER"), style, style);
    // The default button is Cancel: nothing is written and no one is told.
    if (OZBasicAlert(pf::String(u"Refloom"), message, localized("Cancel"), localized("OK"),
                     std::nullopt) == 1)
      return;
  }
  saveToURL(*fileURL(), SaveOperation::kSave, didSave, context);
}

void StyleEditorDocument::saveToURL(const pf::Url& url, SaveOperation operation,
                                    const DidSave& didSave, long context) {
  const bool saved = writeToURL_ofType_forSaveOperation_originalContentsURL_error(
      url, fileType(), operation, fileURL(), nullptr);
  // After Save To the document stays with its old file. The other operations move it to the URL
  // just written, but only when the write succeeded.
  if (saved && operation != SaveOperation::kSaveTo) setFileURL(url);
  if (didSave) didSave(*this, saved, context);
}

std::optional<pf::Url> StyleEditorDocument::runSavePanel(const pf::String& title) const {
  auto panel = pf::make<pf::SavePanel>();
  panel->setTitle(title);
  prepareSavePanel(*panel);
  // Offers the current file name, so saving a built-in style elsewhere starts from its own name.
  // An untitled document leaves the panel's name field alone.
  if (fileURL()) {
    std::optional<fs::path> path = PathOf(fileURL());
    if (path)
      panel->setNameFieldStringValue(
          pf::String::fromUtf8(path->filename().string()).value_or(pf::String()));
  }
  if (panel->runModal() != 1) return std::nullopt;
  return panel->URL();
}

void StyleEditorDocument::saveDocumentAsWithDelegate_didSaveSelector_contextInfo(DidSave didSave,
                                                                                 long context) {
  std::optional<pf::Url> url = runSavePanel(localized("Save As"));
  // A cancelled panel ends the save here, and didSave is not called.
  if (!url) return;
  std::optional<fs::path> path = PathOf(url);
  // A built-in style is replaced only by installing the application again.
  if (!path || SameFolder(path->parent_path(), Ovalith::StylePaths::BuiltInFolder()) ||
      !writeToURL_ofType_forSaveOperation_originalContentsURL_error(
          *url, fileType(), SaveOperation::kSaveAs, fileURL(), nullptr)) {
    (void)OZBasicAlert(
        pf::String(u"Refloom"),
        pf::String::format(localized("IDS_STYLE_NOT_SAVED"),
                           pf::String::fromUtf8(path ? path->string() : "").value_or(pf::String())),
        std::nullopt, std::nullopt, std::nullopt);
    return;
  }
  // Set before the notifications, so a receiver that asks the document for its file gets the new
  // one.
  setFileURL(url);
  setFileType(kFileType);
  pf::Ref<StyleEditorDocument> self(this);
  pf::NotificationCenter::defaultCenter().post("ContentManagerDocumentDidSave", pf::Value(self));
  // m_basedOnFav was settled when the document was opened, so it still tells about the original
  // file although the URL has changed.
  if (m_basedOnFav) pf::NotificationCenter::defaultCenter().post("AddFavCopy", pf::Value(self));
  // With a caller waiting, the new file is written once more through the ordinary save, which
  // reports the result to didSave. Without one, as from saveDocumentAs(), the work is already
  // done.
  if (didSave) saveToURL(*fileURL(), SaveOperation::kSave, didSave, context);
}

void StyleEditorDocument::saveDocumentTo() {
  std::optional<pf::Url> url = runSavePanel(localized("Save To"));
  if (!url) return;
  const bool saved = writeToURL_ofType_forSaveOperation_originalContentsURL_error(
      *url, fileType(), SaveOperation::kSaveTo, fileURL(), nullptr);
  // The Save To context keeps the edited mark, because the document's own file has not received
  // the changes.
  document_didSave_contextInfo(saved, kSaveToContext);
}

bool StyleEditorDocument::prepareSavePanel(pf::SavePanel& panel) const {
  const std::wstring folder = Ovalith::StylePaths::UserFolder();
  // With no user folder known, the panel keeps its own starting directory.
  if (!folder.empty())
    panel.setDirectory(pf::String::fromUtf8(Ovalith::StylePaths::FromWide(folder).string())
                           .value_or(pf::String()));
  panel.setAllowedFileTypes({"ozs"});
  return true;
}

void StyleEditorDocument::document_didSave_contextInfo(bool didSave, long context) {
  if (didSave && (context == 0 || context == 1)) setDocumentEdited(false);
}

void StyleEditorDocument::revertDocumentToSaved() {
  // An untitled document has no file to go back to.
  if (!fileURL()) return;
  (void)revertToSavedFromFile_ofType(fileName(), fileType());
}

bool StyleEditorDocument::validateMenuItem(const pf::ValidatedItem& item) const {
  // Save is off for a built-in style even when edited; Save As stays available through the final
  // return.
  if (item.action() == kSave) return isDocumentEdited() && !IsBuiltInStyle();
  if (item.action() == kRevertDocumentToSaved) return isDocumentEdited();
  return true;
}

bool StyleEditorDocument::IsBuiltInStyle() const {
  std::optional<fs::path> path = PathOf(fileURL());
  // Only the direct parent counts: with the folder "/S", "/S/A.ozs" is built-in but "/S/Sub/A.ozs"
  // is not.
  return path && SameFolder(path->parent_path(), Ovalith::StylePaths::BuiltInFolder());
}

bool StyleEditorDocument::IsCustomStyle() const {
  std::optional<fs::path> path = PathOf(fileURL());
  return path && SameFolder(path->parent_path(), Ovalith::StylePaths::UserFolder());
}

bool StyleEditorDocument::IsBasedOnFavs() const {
  std::optional<fs::path> path = PathOf(fileURL());
  if (!path) return false;
  const pf::String name = pf::String::fromUtf8(path->filename().string()).value_or(pf::String());
  // Compares the file name alone, so a file in another folder with a favourite's name also counts.
  return m_Favs.count(name) != 0;
}
