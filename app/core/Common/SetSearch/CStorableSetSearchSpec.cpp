/*
 * Builds the agent tree of a set search from its XML text. Each set element becomes one agent
 * named by its id, its first child gives the agent's term, and its subset attribute names the two
 * agents it takes operands from. Agents are made on first mention, so sets may appear in any
 * order. Reading only links the nodes; the base class looks for the root and checks operand counts
 * later, which is why success ends in kWaitingForRoot.
 */
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"

#include <memory>
#include <sstream>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "app/core/Common/SetSearch/CBinaryOperatorTerm.h"
#include "app/core/Common/SetSearch/CExpressionAgent.h"
#include "app/core/Common/SetSearch/CGroupSetTerm.h"
#include "app/core/Common/SetSearch/CGroupTerm.h"
#include "app/core/Common/SetSearch/CSavedSearchTerm.h"
#include "app/core/Common/SetSearch/CSearchSpecTerm.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/TextConversion.h"

namespace Common {

namespace {

// Throws on text that does not convert, which the constructor turns into kFailed like any other
// unreadable form.
std::string utf8(const std::wstring& wide) {
  std::optional<std::string> out = pf::wideToUtf8(wide);
  if (!out) throw SearchSpecFormatError();
  return std::move(*out);
}

// The term a set's first child element names; null when it names none.
std::unique_ptr<CSetTerm> readTerm(const Ovalith::CElement& child) {
  const std::wstring& kind = child.name();
  if (kind == L"group") return std::make_unique<CGroupTerm>(utf8(child.content()));
  if (kind == L"groupset") return std::make_unique<CGroupSetTerm>(utf8(child.content()));
  if (kind == L"saved")
    return std::make_unique<CSavedSearchTerm>(Ovalith::CP::v20::CPath(child.content()));
  if (kind == L"operator") {
    std::wstring type;
    // The result of get is not needed: a missing attribute leaves type empty, which matches no
    // operator and yields null.
    child.attributes().get(L"type", type);
    if (type == L"and") return std::make_unique<CBinaryOperatorTerm>(CBinaryOperatorTerm::kAnd);
    if (type == L"or") return std::make_unique<CBinaryOperatorTerm>(CBinaryOperatorTerm::kOr);
    if (type == L"not") return std::make_unique<CBinaryOperatorTerm>(CBinaryOperatorTerm::kNot);
    return nullptr;
  }
  if (kind == L"search") {
    // The whole storable form travels as the element's text; the constructor
    // throws when it cannot be read.
    return std::make_unique<CSearchSpecTerm>(StorableSearchSpec(utf8(child.content())));
  }
  return nullptr;
}

}  // namespace

CStorableSetSearchSpec::CStorableSetSearchSpec(const std::string& text) {
  // Empty text keeps the base state kNew, and a base that failed to make its community stays
  // kFailed.
  if (m_state == kFailed || text.empty()) return;
  bool read = false;
  try {
    read = _read(text);
  } catch (const SearchSpecFormatError&) {
    // A stored search term that does not read: the whole set search does not.
    read = false;
  }
  m_state = read ? kWaitingForRoot : kFailed;
}

CExpressionAgent* CStorableSetSearchSpec::_agent(const std::string& name) {
  // A member of that name that is not a CExpressionAgent gives null, which _read treats as a
  // failure.
  if (auto* member = _community()->GetMember(name)) return dynamic_cast<CExpressionAgent*>(member);
  Ovalith::CBasePtr<CExpressionAgent> agent(new CExpressionAgent(name, nullptr));
  if (!_community()->AddAgent(agent.get())) return nullptr;
  // The raw pointer stays valid after the local reference ends because the community now holds the
  // agent.
  return agent.get();
}

bool CStorableSetSearchSpec::_read(const std::string& text) {
  if (!_community()) return false;
  Ovalith::CXMLTree tree(text.data(), text.size(), 15);
  if (!tree.set_query(L"set_search.sets.set")) return false;
  Ovalith::CElementCollection found;
  if (!tree.get_collection(found, true)) return false;
  const Ovalith::_xml_node* previous = nullptr;
  for (const Ovalith::CElement& set : found) {
    // Text between a set's children splits it into pieces of one element.
    if (set.iter().start == previous) continue;
    previous = set.iter().start;

    std::wstring id;
    if (!set.attributes().get(L"id", id)) return false;
    const std::string name = utf8(id);

    Ovalith::CXMLTree::iterator child;
    child = set.iter();
    if (!child.reset(Ovalith::iter_children)) return false;
    child._get_next(1);
    if (child == Ovalith::CXMLTree::kEnd) return false;
    std::unique_ptr<CSetTerm> term = readTerm(child.element());
    if (!term) return false;

    CExpressionAgent* node = _agent(name);
    // An agent without a term is a placeholder made by an earlier subset and is filled in here;
    // one that has a term means a repeated id, which fails the read. For example, subset "b c"
    // makes b and c, and the later set with id b supplies b's term.
    if (!node || node->GetTerm()) return false;
    node->SetTerm(std::move(term));

    std::wstring subset;
    if (set.attributes().get(L"subset", subset)) {
      std::wistringstream names(subset);
      std::wstring provider;
      int added = 0;
      // Only the first two names count: "a b c" links a and b, while "a" alone fails. A set
      // without the attribute gets no providers.
      while (added < 2 && names >> provider) {
        const std::string providerName = utf8(provider);
        // The provider is looked up or made first, so the name being linked already belongs to a
        // member.
        if (!_agent(providerName) || !node->AddProvider(providerName)) return false;
        ++added;
      }
      if (added < 2) return false;
    }
  }
  return true;
}

}  // namespace Common
