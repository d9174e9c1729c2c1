#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilter.h"
#include "app/content/Window/ContentFileInfo.h"
#include "app/core/Application/ContentFavoritesTaker.h"
#include "pf/Keychain.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Url.h"
#include "pf/Weak.h"
#include "pf/ui/Document.h"

namespace Common {
class CPrefString;
}
namespace Refloom {
class IConnectionService;
class IFilterService;
}  // namespace Refloom
namespace pf {
class MenuItem;
}  // namespace pf
class OZFilterEditorController;

// The document of one import filter or connection file: the engine's object of the file,
// edited page by page in the editor window through numbered settings (an id and a
// modifier; every value is text, integers in decimal). The file is read and written only
// by the engine. The twins FilterEditorDocument and ConnectionEditorDocument differ only in
// what their Kind says and in the favourites and the password below.
//
// A document keeps no edited flag of its own: its window's edited mark is its state. The
// changes a page stores between beginChanges and endChanges (a page left, the file about
// to be written, a page's own action) are one step of the window's undo, which sets the
// settings back and shows the page again.
class ContentEditorDocument : public pf::Document {
 public:
  // What tells the two kinds apart.
  struct Kind {
    ContentDataMode dataMode;
    const char* typeName;          // the document type: "Filter", "Connection"
    const char* extension;         // "ozf", "ozz"
    const wchar_t* untitledName;   // the engine's name of a new object
    const char* untitledKey;       // the display name of an untitled document
    int windowKind;                // the editor window's kind: 0 filter, 1 connection
    Common::CPrefString* folder;   // the user's content folder of the kind
    const wchar_t* builtInFolder;  // the folder of the files that come with the program
    const char* kindKey;           // the kind's name in the saving warning
    Common::CPrefString* lastUsed;
  };

  enum class SaveOperation { kSave, kSaveAs, kSaveTo };
  // A caller waiting for a save (closing a window with changes): told whether the document
  // was saved, with the context it gave.
  using DidSave = std::function<void(ContentEditorDocument&, bool didSave, long context)>;

  ~ContentEditorDocument() override;

  const Kind& kind() const { return m_kind; }
  // The engine's object; null when the file could not be opened.
  virtual Refloom::IFilter* object() const = 0;

  // A new untitled object of the engine. True.
  bool OnNewDocument();
  // Takes the file's path and reads it through the engine. True even when the engine could
  // not open it: the document then has no object, and its settings read as empty.
  bool readFromFile_ofType(const pf::String& path, const std::string& type) override;
  void makeWindowControllers() override;
  pf::String displayName() const override;
  // Closes the window and leaves the factory's list of open editors.
  void close() override;

  // The page on screen into the object (before every write).
  bool updateData();

  // The settings, as the pages read and write them. A missing value, a failed read and a
  // document without an object all read as empty text; integers read from the text's start
  // (blanks and a sign allowed, no digits reading 0). A null value is written as empty.
  pf::String GetParam_modifier(std::int32_t id, std::int32_t modifier) const;
  pf::String GetParam(std::int32_t id) const { return GetParam_modifier(id, 0); }
  std::int32_t GetParamInt_modifier(std::int32_t id, std::int32_t modifier) const;
  std::int32_t GetParamInt(std::int32_t id) const { return GetParamInt_modifier(id, 0); }
  void SetParam_val_modifier(std::int32_t id, const std::optional<pf::String>& value,
                             std::int32_t modifier);
  void SetParam_val(std::int32_t id, const std::optional<pf::String>& value) {
    SetParam_val_modifier(id, value, 0);
  }
  void SetParamInt_val_modifier(std::int32_t id, std::int32_t value, std::int32_t modifier);
  void SetParamInt_val(std::int32_t id, std::int32_t value) {
    SetParamInt_val_modifier(id, value, 0);
  }
  // Whether the setting has a value at all (an empty text is one).
  bool HasParam(std::int32_t id, std::int32_t modifier) const;

  // The settings changed between the two are one undo step of the window (nothing when
  // none changed). Steps nest; a change outside any is a step of its own.
  void beginChanges();
  void endChanges();

  // --- saving and reverting
  void save(pf::Object* sender);
  void saveDocument(pf::Object* sender);
  void saveDocumentWithDelegate_didSaveSelector_contextInfo(DidSave didSave, long context);
  void saveDocumentAs(pf::Object* sender);
  void saveDocumentAsWithDelegate_didSaveSelector_contextInfo(DidSave didSave, long context);
  // The engine writes the object to the URL's path; false when it does not, with its reason.
  bool writeToURL_ofType_forSaveOperation_originalContentsURL_error(
      const pf::Url& url, const std::string& type, SaveOperation operation,
      const std::optional<pf::Url>& original, std::string* error);
  void document_didSave_contextInfo(bool didSave, long context);
  // Asks first: the changes since the file was saved are lost.
  void revertDocumentToSaved(pf::Object* sender);
  bool revertToSavedFromFile_ofType(const pf::String& path, const std::string& type);
  bool validateMenuItem(pf::MenuItem& item) const;

  // In the folder of the files that come with the program; in the user's folder of the
  // kind. Both false for an untitled document.
  virtual bool IsBuiltIn() const = 0;
  virtual bool IsCustom() const = 0;
  bool basedOnFavorite() const { return m_basedOnFav; }
  const std::wstring& pathName() const { return m_strPathName; }

  const pf::MethodTable& methods() const override;

  static const pf::Selector kSave;
  static const pf::Selector kRevertDocumentToSaved;

 protected:
  explicit ContentEditorDocument(const Kind& kind);

  // The object read again from m_strPathName (a new one without a path); the edited mark
  // cleared. True.
  virtual bool Reload() = 0;
  bool ReloadFromPath();
  bool InShippedFolder() const;
  bool InUserFolder() const;
  virtual HVServices::HVResult CreateNewObject() = 0;
  virtual HVServices::HVResult OpenObject(const std::wstring& path) = 0;
  virtual HVServices::HVResult SaveObject(const std::wstring& path, bool saveAs) = 0;
  virtual void DropObject() = 0;
  // After the object was read, and after it was written to a path.
  virtual void ObjectRead() {}
  virtual void ObjectWritten() {}
  // After the platform's save of the delegate path.
  virtual void SavedThroughDelegate() {}

  std::wstring m_strPathName;
  bool m_basedOnFav = false;

 private:
  // The platform's plain save: the file written, the caller told.
  void saveToURL(const pf::Url& url, SaveOperation operation, const DidSave& didSave, long context);
  void restore(
      const std::map<std::pair<std::int32_t, std::int32_t>, std::optional<std::wstring>>& values);
  std::optional<std::wstring> Raw(std::int32_t id, std::int32_t modifier) const;
  void RawSet(std::int32_t id, std::int32_t modifier, const std::wstring& value);

  const Kind& m_kind;
  pf::Weak<OZFilterEditorController> m_controller;
  // The values the open step found before its changes, by (id, modifier); none: absent.
  std::map<std::pair<std::int32_t, std::int32_t>, std::optional<std::wstring>> m_before;
  int m_changeLevel = 0;
};

// An import filter (".ozf") open in its editor.
class FilterEditorDocument : public ContentEditorDocument, public ContentFavoritesTaker {
 public:
  static const Kind kKind;
  static constexpr const char* kFileType = "Filter";

  FilterEditorDocument();
  // A document read from the file; asks the filter factory for the favourites.
  static pf::Ref<FilterEditorDocument> initWithContentsOfFile_ofType(const pf::String& path,
                                                                     const std::string& type);

  Refloom::IFilter* object() const override { return m_pFilter.get(); }
  bool ReloadFilter() { return ReloadFromPath(); }
  bool IsBuiltInFilter() const { return InShippedFolder(); }
  bool IsCustomFilter() const { return InUserFolder(); }
  bool IsBuiltIn() const override { return IsBuiltInFilter(); }
  bool IsCustom() const override { return IsCustomFilter(); }
  // The file is one of the favourite filters (by its name, with or without extension).
  bool IsBasedOnFavs() const;
  void setFavorites(std::map<pf::String, pf::String> favorites) override {
    m_Favs = std::move(favorites);
  }

 protected:
  bool Reload() override { return ReloadFilter(); }
  HVServices::HVResult CreateNewObject() override;
  HVServices::HVResult OpenObject(const std::wstring& path) override;
  HVServices::HVResult SaveObject(const std::wstring& path, bool saveAs) override;
  void DropObject() override { m_pFilter = nullptr; }

 private:
  Ovalith::CBasePtr<Refloom::IFilterService> m_pFilterService;
  Ovalith::CBasePtr<Refloom::IFilter> m_pFilter;
  std::map<pf::String, pf::String> m_Favs;
};

// A connection file (".ozz") open in its editor. Its password is never in the file: it is
// read from the user's keychain with the file and kept there when the file is written.
class ConnectionEditorDocument : public ContentEditorDocument {
 public:
  static const Kind kKind;
  static constexpr const char* kFileType = "Connection";

  ConnectionEditorDocument();
  static pf::Ref<ConnectionEditorDocument> initWithContentsOfFile_ofType(const pf::String& path,
                                                                         const std::string& type);

  Refloom::IFilter* object() const override { return m_pConnection.get(); }
  bool ReloadConnection() { return ReloadFromPath(); }
  bool IsBuiltInConnection() const { return InShippedFolder(); }
  bool IsCustomConnection() const { return InUserFolder(); }
  bool IsBuiltIn() const override { return IsBuiltInConnection(); }
  bool IsCustom() const override { return IsCustomConnection(); }

 protected:
  bool Reload() override { return ReloadConnection(); }
  HVServices::HVResult CreateNewObject() override;
  HVServices::HVResult OpenObject(const std::wstring& path) override;
  HVServices::HVResult SaveObject(const std::wstring& path, bool saveAs) override;
  void DropObject() override { m_pConnection = nullptr; }
  void ObjectRead() override;
  void ObjectWritten() override;
  void SavedThroughDelegate() override;

 private:
  Ovalith::CBasePtr<Refloom::IConnectionService> m_pConnectionService;
  Ovalith::CBasePtr<Refloom::IFilter> m_pConnection;
  // Where the password read with the file was kept: a file that now names another
  // catalogue or user moves it there.
  std::optional<pf::InternetPasswordItem> m_keptUnder;
};
