#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/core/Controllers/ILibraryWindowProtocol.h"
#include "app/core/Controllers/OZProxy.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

class LibraryDocument;
class LibraryRecordList;

// The table of a tab's references. It is the library window as the engine sees it: its
// proxy, registered under a key of its own, hands the engine callbacks that find the view
// again by that key and pass every request on to the library document; once the view is
// gone they find nothing. It also takes the controllers' requests for another library
// (RequestAnotherLibraryMsg) and for dialogs (ShowDialogMsg).
class OZLibraryView : public pf::View,
                      public Refloom::ILibraryWindowProtocol,
                      public Refloom::OZProxyProtocol,
                      public Refloom::OZProxyDelegate {
 public:
  static constexpr std::int32_t kViewType = 1;

  OZLibraryView();
  ~OZLibraryView() override;

  void setLibraryDocument(LibraryDocument* document) { m_document = document; }
  void setLibraryRecordList(LibraryRecordList* list) { m_list = list; }
  LibraryDocument* libraryDocument() const { return m_document.get(); }
  Refloom::OZProxy* ozProxy() const { return m_proxy.get(); }
  // The window is gone: the engine's callbacks no longer find this view.
  void invalidateProxy();

  // Requests for another library and for dialogs; every other code answers 0.
  std::int64_t handleControllerMessage(const pf::Value& message);

  // The dialogs this view shows, by id (DialogIds.h); a dialog of the library window not
  // listed here is not built, and its table row says so.
  struct DialogHandler {
    std::int64_t dialog;
    std::int64_t (*show)(OZLibraryView& self, HVServices::ParameterVector& params);
  };
  static std::span<const DialogHandler> dialogHandlers();

  // --- the engine's view of the window
  std::int32_t getType() override { return kViewType; }
  bool matchID_andPath(const std::string& databaseId,
                       const std::optional<std::string>& path) override;
  bool getCallback(Refloom::IWindowCallback** callback) override;
  Refloom::IWindowCallback* createCallback(const std::string& key) override;

  // --- passed on to the document (0 without one)
  HVResult display_selecting(IRecordList* records, IRecordList* selection) override;
  HVResult getRecords_ofType(IRecordList** records,
                             HVServices::IUIDatabase::RecordType type) override;
  HVResult getDatabase(HVServices::IDatabase** database) override;
  HVResult display_asGroup_ofType(IRecordList* records, const pf::String& name,
                                  std::int64_t type) override;
  HVResult refresh_with(std::int32_t kind, IRecordList* records) override;
  HVResult postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(std::int64_t group,
                                                                   const pf::String& groupName,
                                                                   bool rename,
                                                                   IRecordList* records, bool sort,
                                                                   const char* groupSetId) override;
  HVResult postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
      const pf::String& name, const char* searchSpecXml, bool rename, IRecordList* records,
      const char* groupSetId) override;
  HVResult postAutoGroup_pRecords_icon_iconLarge(const pf::String& name, IRecordList* records,
                                                 std::int64_t icon,
                                                 std::int64_t iconLarge) override;
  HVResult closeDatabase() override;
  HVResult deleteAutoGroup(const char* name) override;
  std::int64_t getGroupPanelSortOrder() override;
  HVResult postAutoGroupWithIconRule_pRecords_szExt(const char* name, IRecordList* records,
                                                    const char* extension) override;
  HVResult startFindFullText(IRecordList* records) override;
  HVResult
  startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
      IRecordList* records, const char* openURLResolver, const char* authenticationURL,
      const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
      HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) override;
  std::int64_t sendControllerNotification_pParams_bDefer(std::int64_t code,
                                                         HVServices::ParameterVector* params,
                                                         bool defer) override;

  const pf::MethodTable& methods() const override;
  // The list's own commands (Export, copying, ratings…) reach it through this view, which
  // stands for it in the window's responder chain while the list has the focus.
  pf::Object* forwardingTarget(const pf::Selector& sel) const override;

 private:
  std::int64_t requestAnotherLibrary(HVServices::ParameterVector& params);
  std::int64_t showDialog(HVServices::ParameterVector& params);
  // The request as it came, answered by the application delegate's own dialogs.
  static std::int64_t showApplicationDialog(OZLibraryView& self,
                                            HVServices::ParameterVector& params);

  pf::Weak<LibraryDocument> m_document;
  pf::Weak<LibraryRecordList> m_list;
  pf::Ref<Refloom::OZProxy> m_proxy;
};
