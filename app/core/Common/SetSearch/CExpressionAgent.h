#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/Common/Agents/CDependencyAgent.h"
#include "app/core/Common/SetSearch/CSetTerm.h"

namespace Common {

// One node of a set search's expression tree: a ranked dependency agent that
// owns its term; its providers, in rank order, are its operands.
class CExpressionAgent : public CDependencyAgent {
 public:
  static constexpr std::int64_t kEvaluate = 2001;
  static constexpr std::int64_t kWriteXml = 2002;
  static constexpr std::int64_t kRootTest = 2003;
  static constexpr std::int64_t kOperandCountTest = 2004;
  static constexpr std::int64_t kFlatten = 2005;
  static constexpr std::int64_t kTermType = 2006;
  static constexpr std::int64_t kListDependencies = 2007;

  // The sender name of every message the set search sends.
  static constexpr const char* kRootSender = "root";

  // Without a term the agent is a placeholder for a node named before its set.
  CExpressionAgent(std::string name, std::unique_ptr<CSetTerm> term);

  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             MessageCells* cells) override;

  CSetTerm* GetTerm() const { return m_term.get(); }
  void SetTerm(std::unique_ptr<CSetTerm> term) { m_term = std::move(term); }

 protected:
  ~CExpressionAgent() override;

 private:
  bool _from_root_or_dependent(const std::string& sender) const;
  std::int64_t _evaluate(MessageCells* cells);
  std::int64_t _write_xml(MessageCells* cells);
  std::int64_t _flatten(MessageCells* cells);
  std::int64_t _list_dependencies(MessageCells* cells);

  std::unique_ptr<CSetTerm> m_term;
};

}  // namespace Common
