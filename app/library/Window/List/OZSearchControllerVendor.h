#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search/CSearchController.h"
#include "pf/Object.h"
#include "pf/Weak.h"

class LibraryDocument;

// What an online search asks before it fetches: how many of the found records to fetch
// (first and last, from 1) and whether to empty the online group first.
struct RemoteSearchConfirmation {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool clearGroup = false;
};

// The window side's way to a tab's search controller: the search criteria table, the
// reference list and the smart-group editor each hold one. It owns the controller, binds
// it to a library document (whose online searches all of the document's tabs share),
// and runs the controller's searches on the records the document shows.
class OZSearchControllerVendor : public pf::Object {
 public:
  OZSearchControllerVendor() = default;
  ~OZSearchControllerVendor() override;

  // Binds the vendor to the document once: the controller is made, sharing the document's
  // registry of online searches (made by the first vendor bound), and listens.
  void setOZDoc(LibraryDocument* document);
  LibraryDocument* getOZDoc() const { return m_pDoc.get(); }
  CSearchController* searchController() const { return m_SearchController.get(); }

  // --- the controller's vocabulary and rules, passed through
  void getFieldLists_in_with(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                             Common::SearchSpec& spec);
  void getSearchOperations_in_with_forFieldID(std::vector<std::int32_t>& ids,
                                              std::vector<std::wstring>& names,
                                              Common::SearchSpec& spec, std::int32_t fieldID);
  // The joins do not depend on the search: none is passed.
  void getBooleanOperations_in_with(std::vector<std::int32_t>& ids,
                                    std::vector<std::wstring>& names, const Common::SearchSpec*);
  void getSearchOptionList_in_with(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                                   const Common::SearchSpec& spec);
  std::int32_t getSearchOptionsMode() const;
  std::wstring panelTitle() const;
  Common::SearchSpec getSearchSpec() const;
  Common::SearchSpec convertSearchSpec(const Common::SearchSpec& spec) const;
  void setSearchSpec(const Common::SearchSpec& spec);
  bool convertToSmartGroup(const Common::SearchSpec& spec);
  void loadDefaults();
  bool saveDefaults();
  bool validateSearchSpec(const Common::SearchSpec& spec) const;
  bool canRemoveTerm(const Common::SearchSpec& spec) const;
  bool canAddTerm(const Common::SearchSpec& spec) const;
  bool validateInterfaceItem(std::int64_t item) const;
  bool validateOperation(std::int32_t operation) const;
  void getRowTypeMapping_with(std::vector<std::int32_t>& types,
                              const Common::SearchSpec& spec) const;
  std::wstring getOperationCaption_with(std::int32_t operation, const Common::SearchSpec& spec);
  void onPauseResume();
  void handleControllerNotification(std::int64_t) {}

  // --- searching
  // Runs the search over the document's library, combined with what the tab shows.
  bool searchLocal(const Common::SearchSpec& spec);
  // Runs the last search again; the words to mark, or nothing when it gave none.
  void redoLocalSearch(std::optional<std::vector<std::wstring>>& words);
  // Runs the search against the online group's connection: the window is asked which of
  // the found records to retrieve; the list's bar shows the search's state.
  bool searchRemote(const Common::SearchSpec& spec);
  // Online in the online options mode, in the library otherwise.
  bool search(const Common::SearchSpec& spec);
  // How many records an online search that found `found` would fetch first without
  // asking. The online group is emptied only when it holds nothing: records already
  // fetched are never dropped unasked.
  static RemoteSearchConfirmation ConfirmRemoteSearch(std::int64_t found,
                                                      std::int64_t recordsInGroup);

  // --- saved criteria: the block runs once a file was written or read
  void saveSearchCriteria(std::function<void()> block);
  void loadSearchCriteria(std::function<void()> block);

 private:
  pf::Weak<LibraryDocument> m_pDoc;
  std::unique_ptr<CSearchController> m_SearchController;
};
