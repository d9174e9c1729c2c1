/*
 * Answers questions about a set search by messaging a community of agents that forms its
 * expression tree. Evaluating, writing and flattening address the root agent alone, while listing
 * dependencies is a broadcast; arguments and results share one vector of cells. These operations
 * all depend on _ready, which settles a newly read tree on first use, and they return false unless
 * the state is kReady. The constructor leaves an empty community in state kNew, so a derived class
 * has to add the agents and set kWaitingForRoot.
 */
#include "app/core/Common/SetSearch/CSetSearchSpec.h"

#include <cerrno>
#include <cwchar>

#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/AgentCells.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "app/core/Common/SetSearch/CExpressionAgent.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace Common {

CSetSearchSpec::CSetSearchSpec() : m_state(kNew), m_rootSender(CExpressionAgent::kRootSender) {
  try {
    m_community = new Ovalith::CBaseObject<CCommunity>();
  } catch (...) {
    // The failure is kept as a state instead of being thrown: m_community stays null and later
    // operations return false.
    Common::LogCaught();
    m_state = kFailed;
  }
}

CSetSearchSpec::~CSetSearchSpec() {
  // The agents hold the community; dropping them first lets it go.
  if (m_community) m_community->ClearMembers();
  m_community = nullptr;
}

bool CSetSearchSpec::_ready() {
  // Only kWaitingForRoot is resolved. Any other state is kept, so the broadcasts run once and a
  // rejected tree stays rejected.
  if (m_state == kWaitingForRoot && m_community) {
    MessageCells answer;
    const std::int64_t roots =
        m_community->BroadcastCallback("", CExpressionAgent::kRootTest, &answer, 2, false);
    if (roots <= 0 || answer.empty()) {
      m_state = kNoRoot;
    } else if (roots >= 2) {
      m_state = kSeveralRoots;
    } else {
      m_rootAgent = *FromCell<std::string>(answer.back());
      const std::int64_t fitting = m_community->BroadcastCallback(
          m_rootSender, CExpressionAgent::kOperandCountTest, nullptr, -1, false);
      m_state = fitting != 0 ? kReady : kOperandsDoNotFit;
    }
  }
  return m_state == kReady;
}

bool CSetSearchSpec::evaluate(HVServices::IDatabase* library, HVServices::IRecordList** result) {
  if (!result || !_ready()) return false;
  MessageCells cells{ToCell(library)};
  const std::int64_t answer =
      m_community->MessageCallback(m_rootSender, m_rootAgent, CExpressionAgent::kEvaluate, &cells);
  HVServices::IRecordList* list = nullptr;
  // cells[0] is the library, so a result can only be a further cell. Popping it keeps the loop
  // below from releasing the caller's list; when the answer is not 1, a list left there is
  // released instead.
  if (answer == 1 && cells.size() >= 2) {
    list = FromCell<HVServices::IRecordList>(cells.back());
    cells.pop_back();
  }
  // Nothing else should be left; whatever is carries a reference.
  for (std::size_t i = 1; i < cells.size(); ++i)
    if (auto* extra = FromCell<HVServices::IRecordList>(cells[i])) extra->Release();
  if (!list) return false;
  // A search of one group answers with the group: the caller keeps and may change its
  // answer, which must not change the group.
  if (dynamic_cast<HVServices::IGroup*>(list)) {
    Ovalith::CBasePtr<HVServices::IRecordList> copy;
    const bool copied = list->Copy(copy.Out()) == 0 && copy;
    // The group's reference is given up whether or not the copy worked; Detach then hands the
    // copy's own reference to the caller.
    list->Release();
    if (!copied) return false;
    list = copy.Detach();
  }
  *result = list;
  return true;
}

bool CSetSearchSpec::get_dependencies(std::vector<std::string>& ids) {
  if (!_ready()) return false;
  std::vector<std::wstring> wide;
  MessageCells cells{ToCell(&wide)};
  const std::int64_t sum = m_community->BroadcastCallback(
      m_rootSender, CExpressionAgent::kListDependencies, &cells, -1, false);
  for (const std::wstring& id : wide) {
    std::optional<std::string> utf8 = pf::wideToUtf8(id);
    if (!utf8) return false;
    ids.push_back(std::move(*utf8));
  }
  // The summed answers must equal the number of members: with five agents, a sum of four makes the
  // call fail.
  return sum == static_cast<std::int64_t>(m_community->GetMemberCount());
}

bool CSetSearchSpec::make_query(CSetSearchQuery& query) {
  if (!_ready()) return false;
  std::vector<std::wstring> items;
  MessageCells cells{ToCell(&items)};
  if (m_community->MessageCallback(m_rootSender, m_rootAgent, CExpressionAgent::kFlatten, &cells) !=
          1 ||
      items.empty())
    return false;
  // From the end: a group, then (operator, group) pairs going back.
  auto group = [&](const std::wstring& id) {
    std::optional<std::string> utf8 = pf::wideToUtf8(id);
    if (!utf8) throw SearchSpecFormatError();
    return std::move(*utf8);
  };
  try {
    // Three items {A, op, B} give the row (20000, B) and then (op, A), ending at index 0. An even
    // count such as four steps from index 3 to 1, where no full pair is left, and fails.
    std::size_t index = items.size() - 1;
    if (!query.add_term(20000, group(items[index]))) return false;
    while (index > 0) {
      if (index < 2) return false;
      const std::wstring& op = items[index - 1];
      // wcstol reports overflow through errno but does not clear it on success, so an old value
      // would look like a failure.
      errno = 0;
      wchar_t* end = nullptr;
      const long value = std::wcstol(op.c_str(), &end, 10);
      if (errno != 0 || end == op.c_str() || *end != L'\0') return false;
      if (!query.add_term(static_cast<std::int32_t>(value), group(items[index - 2]))) return false;
      index -= 2;
    }
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CSetSearchSpec::make_xml_query(std::string& output) {
  output.clear();
  if (!_ready()) return false;
  output = "<set_search><sets>";
  // The cell points at output itself, so the tree's text lands between the opening and closing
  // tags.
  MessageCells cells{ToCell(&output)};
  if (m_community->MessageCallback(m_rootSender, m_rootAgent, CExpressionAgent::kWriteXml,
                                   &cells) == 0) {
    output.clear();
    return false;
  }
  output += "</sets></set_search>";
  return true;
}

}  // namespace Common
