#pragma once

#include <memory>

#include "app/references/Window/Document/OZReferenceWindowLibrary.h"
#include "pf/Ref.h"
#include "pf/Weak.h"

class LibraryDocument;
class LibraryReferenceWindow;
class LibraryReferenceWindowAdapter;
class ReferenceWindowController;

// A library window's side of its reference windows: what they ask of the library (its
// databases, whether it is writable, its shown list, refreshing and selecting) answered by
// the library document.
class LibraryReferenceWindowHost : public OZReferenceWindowLibrary {
 public:
  explicit LibraryReferenceWindowHost(LibraryDocument& document);

  HVServices::IDatabaseList* dbList() const override;
  bool IsReadOnly() const override;
  bool recordInTrash(const char* recordID) override;
  Ovalith::CBasePtr<HVServices::IRecordList> currentRecordList() override;
  void reloadData() override;
  void selectRefID_byExtendingSelection(const char* recordID, bool extend) override;
  void notifyRecordsAdded(HVServices::IRecordList* records) override;
  void recordsChangedInGrid_field_value(HVServices::IRecordList* records, std::int32_t field,
                                        const char* value) override;
  void UpdateQuickEdit(bool force) override;
  void removeReferenceWindow(ReferenceWindowController& controller) override;
  bool emailReference(const char* recordID) override;
  std::optional<std::wstring> chooseRenameFields(pf::Window* parent) override;
  HVServices::HVResult renameAttachedFiles(const char* recordID, const std::wstring& fields,
                                           std::int64_t& renamed, std::int64_t& empty,
                                           std::int64_t& failed,
                                           const std::vector<std::int32_t>* indexes) override;
  bool findFullText(HVServices::IRecordList* records) override;

  // The document's handle on the window this host answers for; it goes from the document's
  // list when the window closes.
  void setWindow(LibraryReferenceWindow* window) {
    m_window = pf::Weak<LibraryReferenceWindow>(window);
  }

 private:
  pf::Weak<LibraryDocument> m_document;
  pf::Weak<LibraryReferenceWindow> m_window;
};

// Opens a reference window for a new reference of the library, walking the list the library
// shows: the document's handle on it, null when the window could not be made. The caller
// adds it to the document's reference windows, which keep it until it closes.
pf::Ref<LibraryReferenceWindowAdapter> OpenNewReferenceWindow(LibraryDocument& document);
