#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/styles/StyleMgrFactory.h"
#include "formats/stylefile/BibStyleRec.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Url.h"
#include "pf/ui/Document.h"

namespace pf {
class SavePanel;
class ValidatedItem;
}  // namespace pf

// The document of one output style file: the whole style in memory for the document's life
// and the decision of how a save proceeds. A built-in style is never written in place (its
// saves go to Save As); a style outside the user's styles folder is written only after the
// user agrees; an untitled style goes through Save As. Files are written through a temporary
// file renamed over the old one, so a failed save leaves the file as it was.
class StyleEditorDocument : public pf::Document, public StyleFavoritesTaker {
 public:
  static constexpr const char* kFileType = "Style";

  enum class SaveOperation { kSave, kSaveAs, kSaveTo };
  // A caller waiting for a save (closing a window with changes): told whether the document
  // was saved, with the context it gave.
  using DidSave = std::function<void(StyleEditorDocument&, bool didSave, long context)>;

  // A new untitled style, holding the user's default style when there is one.
  StyleEditorDocument();
  // A style read from a file. A file that cannot be read gives an untitled document with
  // the record's initial values. Asks the style manager for the favourites
  // ("GiveMeStyleFavorites").
  static pf::Ref<StyleEditorDocument> initWithContentsOfFile_ofType(const pf::String& path,
                                                                    const std::string& type);

  // The style being edited: the same record for the document's life.
  Ovalith::BibStyleRec* style() { return m_style.get(); }
  Ovalith::BibStyleInfoRec* styleInfo() { return &m_style->info; }
  void getStyle(Ovalith::BibStyleRec& out) const { out = *m_style; }
  void getStyleInfo(Ovalith::BibStyleInfoRec& out) const { out = m_style->info; }

  // The editor window stores the page on screen into the record through this; without a
  // window nothing is stored.
  void setPageStorer(std::function<void()> storer) { m_storePage = std::move(storer); }
  bool updateData();
  // Reloads the page on screen after the record was read again.
  void setWindowRefresher(std::function<void()> refresher) {
    m_refreshWindow = std::move(refresher);
  }

  // The favourite styles by file name ("Name.ozs"), as the style manager keeps them.
  void setFavorites(std::map<pf::String, pf::String> favorites) override {
    m_Favs = std::move(favorites);
  }
  const std::map<pf::String, pf::String>& favorites() const { return m_Favs; }
  bool basedOnFavorite() const { return m_basedOnFav; }

  // The editor window: its controller stores the page on screen before every write and
  // reloads it after a revert.
  void makeWindowControllers() override;

  pf::String displayName() const override;
  bool readFromFile_ofType(const pf::String& path, const std::string& type) override;
  bool revertToSavedFromFile_ofType(const pf::String& path, const std::string& type);
  bool writeToURL_ofType_forSaveOperation_originalContentsURL_error(
      const pf::Url& url, const std::string& type, SaveOperation operation,
      const std::optional<pf::Url>& original, std::string* error);

  // Menu actions and the save entry points.
  void save() { saveDocument(); }
  void saveDocument();
  void saveDocumentWithDelegate_didSaveSelector_contextInfo(DidSave didSave, long context);
  void saveDocumentAs() { saveDocumentAsWithDelegate_didSaveSelector_contextInfo(nullptr, 0); }
  void saveDocumentAsWithDelegate_didSaveSelector_contextInfo(DidSave didSave, long context);
  void saveDocumentTo();
  bool prepareSavePanel(pf::SavePanel& panel) const;
  void document_didSave_contextInfo(bool didSave, long context);
  void revertDocumentToSaved();
  bool validateMenuItem(const pf::ValidatedItem& item) const;

  // Where the file is: in the built-in styles folder, in the user's styles folder, and
  // whether its file name is one of the favourites. Each false for an untitled document.
  bool IsBuiltInStyle() const;
  bool IsCustomStyle() const;
  bool IsBasedOnFavs() const;
  // Loads the user's default style ("OZDefaultStyle.ozs" in the application-support
  // folder) into the record; a missing file leaves the initial values.
  void SetDefaults();

  static const pf::Selector kSave;
  static const pf::Selector kRevertDocumentToSaved;

 private:
  struct FromFile {};

 public:
  // For initWithContentsOfFile_ofType only: no defaults, the file fills the style.
  explicit StyleEditorDocument(FromFile);

 private:
  // The platform's ordinary save: writes to the document's file and tells the caller.
  void saveToURL(const pf::Url& url, SaveOperation operation, const DidSave& didSave, long context);
  // A modal save panel in the user's styles folder; the chosen file, or none.
  std::optional<pf::Url> runSavePanel(const pf::String& title) const;

  std::unique_ptr<Ovalith::BibStyleRec> m_style;
  std::map<pf::String, pf::String> m_Favs;
  bool m_basedOnFav = false;
  std::function<void()> m_storePage;
  std::function<void()> m_refreshWindow;
};
