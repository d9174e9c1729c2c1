#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Controllers/IGroupWindowProtocol.h"
#include "app/core/Controllers/OZProxy.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/Window/OZNotifyingWindow.h"
#include "pf/Event.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Menu.h"
#include "pf/ui/OutlineView.h"

namespace Controller {
class CBaseController;
}
namespace HVServices {
class IRecordList;
}
class GroupsView;

// What the groups pane's controller hears after the outline expanded or collapsed an item
// (a turn of the main queue later).
class GroupsViewDelegate {
 public:
  virtual ~GroupsViewDelegate() = default;
  virtual void outlineView_didExpandItem_expandChildren(GroupsView& view, pf::Object* item,
                                                        bool expandChildren) = 0;
  virtual void outlineView_didCollapseItem_collapseChildren(GroupsView& view, pf::Object* item,
                                                            bool collapseChildren) = 0;
};

// What the groups pane asks of its data source for a context menu: the group's part codes.
class GroupsViewDataSource {
 public:
  virtual ~GroupsViewDataSource() = default;
  virtual bool rowToPartCodes_part_subpart(long row, std::int64_t& part, std::int64_t& subpart) = 0;
};

// The groups pane at the side of the library window: an outline of group sets and their
// groups, filled by the groups view controller (its data source and delegate).
class GroupsView : public pf::OutlineView,
                   public OZResponderChainNotifications,
                   public Refloom::OZProxyProtocol,
                   public Refloom::OZProxyDelegate,
                   public Refloom::IGroupWindowProtocol {
 public:
  // Builds the menu of a group: the library document's dynamic menu for the group
  // controller and the group's part codes.
  using DynamicMenuBuilder = std::function<pf::Ref<pf::Menu>(
      Controller::CBaseController* groupController, std::int64_t part, std::int64_t subpart)>;

  explicit GroupsView(pf::Rect frame = {});
  ~GroupsView() override;

  void setGroupController(Controller::CBaseController* c) { groupController_ = c; }
  pf::Object* libraryDocument() const { return libraryDocument_.get(); }
  void setLibraryDocument(pf::Object* d) { libraryDocument_ = pf::Weak<pf::Object>(d); }
  Refloom::OZProxy* ozProxy() const { return ozProxy_.get(); }
  void setOzProxy(const pf::Ref<Refloom::OZProxy>& proxy) { ozProxy_ = proxy; }

  // The engine's way in: a groups window (4), matched to its library by the library's id
  // (and path), whose callbacks find this outline again by its proxy's key.
  std::int32_t getType() override { return 4; }
  bool matchID_andPath(const std::string& databaseId,
                       const std::optional<std::string>& path) override;
  bool getCallback(Refloom::IWindowCallback** callback) override;
  Refloom::IWindowCallback* createCallback(const std::string& key) override;
  void setDynamicMenuBuilder(DynamicMenuBuilder builder) { menuBuilder_ = std::move(builder); }

  // The selection in the side bar's own colours.
  pf::Ref<pf::Color> selectionBackgroundColor(bool focused) const override;
  // The triangles in the colour of the groups' names, light on the side bar.
  pf::Ref<pf::Color> disclosureColor() const override;
  // The disclosure button takes the pane's light triangles.
  pf::Ref<pf::View> makeViewWithIdentifier_owner(const std::string& identifier,
                                                 pf::Object* owner) override;
  // 16 points square, 24 points deeper per level, centred in the standard frame.
  pf::Rect frameOfOutlineCellAtRow(long row) override;
  void expandItem_expandChildren(pf::Object* item, bool expandChildren) override;
  // A node of the pane's mirror tree shows its text.
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  void collapseItem_collapseChildren(pf::Object* item, bool collapseChildren) override;

  // The event's point in this view, and the column and row there.
  bool positionsFromEvent(const pf::Event& event, pf::Point* point, long* column, long* row);
  // The group controller's menu for the group under the event, or none.
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& event) override;
  pf::Menu* menu() const { return menu_.get(); }
  // The focus entered the outline or a view in it (an in-place editor): its delegate hears it
  // when it listens to the window's responder-chain notices too.
  void firstResponderChanged(pf::Responder* responder) override;
  // Printing goes to the library document.
  void print(pf::Object* sender);

  // The group-set requests of scripting, passed to the group controller as its messages;
  // 23008 when the outline has no controller.
  std::int16_t GetName_wName(const std::string& setId, std::wstring& name) override;
  std::int16_t GetMembers_members(const std::string& setId,
                                  std::vector<std::string>& members) override;
  std::int64_t GetCreated(const std::string& setId) override;
  std::int64_t GetModified(const std::string& setId) override;
  std::int16_t Rename_wName(const std::string& setId, const std::wstring& name) override;
  std::int16_t AddMember_szGroupId(const std::string& setId, const char* groupId) override;
  std::int16_t RemoveMember_szGroupId(const std::string& setId, const char* groupId) override;
  std::int16_t ClearMembers(const std::string& setId) override;
  std::int16_t GetRecords_ppList(const std::string& setId, HVServices::IRecordList** list) override;
  std::int16_t Create_position_setId(const std::wstring& name, std::int32_t position,
                                     std::string& setId) override;
  std::int16_t Remove(const char* setId) override;
  std::int64_t GetCount() override;
  std::int16_t FromID(const char* setId) override;
  std::int16_t QuickList(std::vector<std::string>& setIds) override;

  const pf::MethodTable& methods() const override;

 private:
  std::int16_t ask(std::int64_t code, std::vector<std::int64_t> params);

  Controller::CBaseController* groupController_ = nullptr;
  pf::Weak<pf::Object> libraryDocument_;
  pf::Ref<Refloom::OZProxy> ozProxy_;
  DynamicMenuBuilder menuBuilder_;
  pf::Ref<pf::Menu> menu_;
};
