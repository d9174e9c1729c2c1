#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupController.h"

class COnlineSearchGroupSet;

// The group controller with the Online Search set: it makes the set, handles clicks on its
// rows (the "more..." row opens the choice of a connection), answers the online search's
// requests about its group, and owns the temporary library that the retrieved references
// go into, made in a private folder of its own and removed with the library.
class COnlineSearchGroupController : public CGroupController {
 public:
  static constexpr std::int64_t kOnlinePart = Controller::GroupSetPart::kOnlineSearch;

  COnlineSearchGroupController();
  ~COnlineSearchGroupController() override;

  bool Click(std::int64_t part, std::int64_t subPart, bool test) override;
  bool ClickEx(std::int64_t part, std::int64_t subPart, std::int64_t kind, bool test) override;
  bool RightClick(std::int64_t part, std::int64_t subPart, bool test) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  bool get_alternate_database(Ovalith::CBasePtr<HVServices::IDatabase>& database) override;
  // An online group is never made here: the records go into the group of that name.
  std::int64_t create_group(std::int32_t type, const std::wstring& name,
                            HVServices::IRecordList* records,
                            Ovalith::CBasePtr<HVServices::IGroup>& group) override;

  // The online search's requests, by the connection's name.
  virtual bool clear_group(const std::wstring* name);
  virtual std::int64_t get_record_count(const std::wstring* name);
  virtual void send_append_group(std::int64_t part, std::int64_t subPart, bool flag);
  virtual std::int64_t send_finish_search(const std::wstring* name);

  // Whether retrieved references may be dropped: asked when there are some.
  bool _confirm_discard();
  void _handle_click_has_happened(std::int64_t part, std::int64_t subPart);
  bool _create_temp_database();
  bool _delete_temp_database();
  // The "more..." row and the heading's button: the window offers the connections to choose
  // from; a window that cannot says so rather than nothing happening.
  void _choose_connection();

  COnlineSearchGroupSet* OnlineSet() const { return m_set; }
  HVServices::IDatabase* TemporaryDatabase() const { return m_temporary.get(); }
  const std::filesystem::path& TemporaryFolder() const { return m_temporaryFolder; }

 protected:
  void initialize(HVServices::IDatabase* database) override;
  void initialize_set(CGroupSetController* set) override;

 private:
  std::int64_t post_online_group(Controller::ParameterVector* params);

  COnlineSearchGroupSet* m_set = nullptr;  // the wrangler owns it
  bool m_inClick = false;
  Ovalith::CBasePtr<HVServices::IDatabase> m_temporary;
  std::filesystem::path m_temporaryFolder;
};
