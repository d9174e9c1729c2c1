#pragma once

#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/CCommunity.h"

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices

namespace Common {

class CSetSearchQuery;

// A set search as an expression tree of agents: operator nodes have their two
// operands as providers; the root is the one node nothing depends on.
// Evaluating, writing and listing are messages sent to the root.
class CSetSearchSpec {
 public:
  enum State : int {
    kNew = 0,
    kReady = 1,
    kFailed = 2,
    kWaitingForRoot = 3,
    kSeveralRoots = 4,
    kNoRoot = 5,
    kOperandsDoNotFit = 6,
  };

  CSetSearchSpec();
  virtual ~CSetSearchSpec();
  CSetSearchSpec(const CSetSearchSpec&) = delete;
  CSetSearchSpec& operator=(const CSetSearchSpec&) = delete;

  // The tree's records, with a reference for the caller.
  bool evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result);
  // Appends the UTF-8 ids of the groups and group sets the tree names.
  bool get_dependencies(std::vector<std::string>& ids);
  // The tree as dialog rows, when it has the shape they can hold.
  bool make_query(CSetSearchQuery& query);
  // The "set_search" text; emptied when writing fails.
  bool make_xml_query(std::string& output);

  State GetState() const { return m_state; }
  const std::string& GetRootAgent() const { return m_rootAgent; }

 protected:
  // From state 3, finds the root; true when the state is then 1.
  bool _ready();
  CCommunity* _community() const { return m_community.get(); }

  State m_state;
  std::string m_rootSender;
  std::string m_rootAgent;
  Ovalith::CBasePtr<CCommunity> m_community;
};

}  // namespace Common
