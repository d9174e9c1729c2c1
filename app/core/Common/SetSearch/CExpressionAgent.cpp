#include "app/core/Common/SetSearch/CExpressionAgent.h"

#include <utility>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "app/core/Common/Agents/AgentCells.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/XmlEscaping.h"

namespace Common {

namespace {

// Lists appended to the cells carry a reference each; a failed evaluation
// gives them back.
void releaseListsFrom(MessageCells& cells, std::size_t first) {
  while (cells.size() > first) {
    if (auto* list = FromCell<HVServices::IRecordList>(cells.back())) list->Release();
    cells.pop_back();
  }
}

}  // namespace

CExpressionAgent::CExpressionAgent(std::string name, std::unique_ptr<CSetTerm> term)
    : CDependencyAgent(std::move(name), true), m_term(std::move(term)) {}

CExpressionAgent::~CExpressionAgent() = default;

bool CExpressionAgent::_from_root_or_dependent(const std::string& sender) const {
  return sender == kRootSender || IsDependent(sender);
}

std::int64_t CExpressionAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                             MessageCells* cells) {
  try {
    switch (code) {
      case kEvaluate:
        if (!_from_root_or_dependent(sender)) return 0;
        return _evaluate(cells);
      case kWriteXml:
        if (!_from_root_or_dependent(sender)) return 0;
        return _write_xml(cells);
      case kRootTest:
        if (!cells || GetDependentCount() != 0) return 0;
        cells->push_back(ToCell(&m_name));
        return 1;
      case kOperandCountTest:
        if (!m_term) return 0;
        return static_cast<std::int64_t>(GetProviderCount()) == m_term->required_operand_count()
                   ? 1
                   : 0;
      case kFlatten:
        return _flatten(cells);
      case kTermType:
        return m_term ? m_term->get_type() : -1;
      case kListDependencies:
        return _list_dependencies(cells);
      default:
        return CDependencyAgent::AcceptMessage(sender, code, cells);
    }
  } catch (...) {
    Common::LogCaughtOnce();
    return 0;
  }
}

std::int64_t CExpressionAgent::_evaluate(MessageCells* cells) {
  if (!m_term || !cells || cells->empty()) return 0;
  auto* library = FromCell<HVServices::IDatabase>(cells->front());
  const std::size_t first = cells->size();
  const auto providers = static_cast<std::int64_t>(GetProviderCount());
  if (providers > 0) {
    // One answer, and one list, from each provider.
    if (_send_to_providers(kEvaluate, cells, providers) != providers ||
        static_cast<std::int64_t>(cells->size() - first) != providers) {
      releaseListsFrom(*cells, first);
      return 0;
    }
    // The last list becomes the last operand, and so on down to operand 0.
    for (auto position = static_cast<std::int32_t>(providers - 1); position >= 0; --position) {
      auto* list = FromCell<HVServices::IRecordList>(cells->back());
      const bool taken = m_term->set_operand(position, list);
      if (list) list->Release();
      cells->pop_back();
      if (!taken) {
        releaseListsFrom(*cells, first);
        return 0;
      }
    }
  }
  HVServices::IRecordList* result = nullptr;
  if (!m_term->evaluate(library, &result) || !result) return 0;
  cells->push_back(ToCell(result));
  return 1;
}

std::int64_t CExpressionAgent::_write_xml(MessageCells* cells) {
  if (!m_term || !cells || cells->empty()) return 0;
  auto* output = FromCell<std::string>(cells->front());
  if (!output) return 0;
  std::vector<std::string> providers;
  GetProviders(providers);
  *output += "<set id=\"";
  pf::appendXmlEscaped(*output, m_name);
  *output += '"';
  if (!providers.empty()) {
    *output += " subset=\"";
    for (std::size_t i = 0; i < providers.size(); ++i) {
      if (i) *output += ' ';
      pf::appendXmlEscaped(*output, providers[i]);
    }
    *output += '"';
  }
  *output += '>';
  if (!m_term->make_xml_snippet(*output)) return 0;
  *output += "</set>";
  const auto count = static_cast<std::int64_t>(providers.size());
  if (count > 0 && _send_to_providers(kWriteXml, cells, -1) != count) return 0;
  return 1;
}

std::int64_t CExpressionAgent::_flatten(MessageCells* cells) {
  if (!cells || cells->empty()) return 0;
  auto* items = FromCell<std::vector<std::wstring>>(cells->front());
  if (!m_term || !items) return -1;
  if (m_term->get_type() == CSetTerm::kGroup) {
    if (GetDependentCount() != 1) return 0;
    std::wstring id;
    if (!m_term->get_content(id)) return 0;
    items->push_back(id);
    return 1;
  }
  if (m_term->get_type() != CSetTerm::kOperator) return 0;
  std::vector<std::string> providers;
  if (GetProviders(providers) != 2) return 0;
  const std::string& p1 = providers[0];
  const std::string& p2 = providers[1];
  const std::int64_t type2 = _send_to(p2, kTermType, nullptr);
  const std::int64_t type1 = _send_to(p1, kTermType, nullptr);
  const bool p1Fits = type1 == CSetTerm::kGroup || type1 == CSetTerm::kOperator;
  // A group operand goes before the node's operator, an operator operand after it.
  const std::string* first = nullptr;
  const std::string* second = nullptr;
  if (type2 == CSetTerm::kGroup) {
    first = &p2;
    if (p1Fits) second = &p1;
  } else if (type2 == CSetTerm::kOperator) {
    if (p1Fits) first = &p1;
    second = &p2;
  } else if (p1Fits) {
    first = &p1;
  }
  if (!first || !second) return 0;
  std::wstring op;
  if (!m_term->get_content(op)) return 0;
  if (_send_to(*first, kFlatten, cells) != 1) return 0;
  items->push_back(op);
  return _send_to(*second, kFlatten, cells) == 1 ? 1 : 0;
}

std::int64_t CExpressionAgent::_list_dependencies(MessageCells* cells) {
  if (!m_term || !cells || cells->empty()) return 0;
  auto* ids = FromCell<std::vector<std::wstring>>(cells->front());
  if (!ids) return 0;
  const std::int32_t type = m_term->get_type();
  if (type != CSetTerm::kGroup && type != CSetTerm::kGroupSet) return 1;
  std::wstring id;
  if (!m_term->get_content(id)) return -1;
  ids->push_back(id);
  return 1;
}

}  // namespace Common
