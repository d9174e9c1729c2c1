#pragma once

#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "pf/Weak.h"

class LibraryDocument;

// A library window's side of the reference panels under its lists: what they ask of the
// library answered by the library document; a document that went answers as no library.
class LibraryQuickEditHost : public OZQuickEditLibrary {
 public:
  explicit LibraryQuickEditHost(LibraryDocument* document);

  LibraryRecordManager* libraryRecordManager() const override;
  HVServices::IDatabaseList* dbList() const override;
  Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() const override;
  pf::Document* document() const override;
  pf::Window* window() const override;
  bool IsReadOnly() const override;
  bool recordInTrash(const char* recordID) override;
  RetractionData retractionData(const std::string& recordID) override;
  bool hasOpenReferenceWindow(const char* recordID) override;
  void notifyRecordsAdded(HVServices::IRecordList* records) override;
  void updateLibrary() override;
  PreviewOutcome formatReferenceSummary(const std::string& recordID,
                                        pf::Ref<pf::AttributedString>& text) override;
  PreviewOutcome formatReferencePreview(const std::string& recordID, const pf::String& style,
                                        pf::Ref<pf::AttributedString>& text) override;
  void populateStylePopup(pf::PopUpButton& popup, long leaving) override;
  // Keeps the first `leaving` items, then one per favourite style, the current one selected.
  static void fillStylePopup(pf::PopUpButton& popup, long leaving);
  pf::String currentStyle() const override;
  bool canShowStylePicker() const override;
  void showStylePicker(pf::Object* client) override;
  bool validatesLibraryCommand(const char* action) const override;
  bool performLibraryCommand(const char* action) override;
  bool selectNextReferenceInList() override;
  std::optional<std::wstring> chooseRenameFields(pf::Window* parent) override;
  HVServices::HVResult renameAttachedFiles(const char* recordID, const std::wstring& fields,
                                           std::int64_t& renamed, std::int64_t& empty,
                                           std::int64_t& failed,
                                           const std::vector<std::int32_t>* indexes) override;

 private:
  pf::Weak<LibraryDocument> m_document;
};
