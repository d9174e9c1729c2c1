/*
 * Reads, writes and removes one named variable of a document through the word processor, keeping
 * no copy of its value. GetValue and SetValue both ask Exists first, so each walks the variables
 * by name before it touches the one it wants.
 */
#include "wordaddin/document/WTDocumentVariableImp.h"

#include <exception>

#include "Ovalith/CBaseObject.h"
#include "pf/word/ComError.h"
#include "pf/word/Variable.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

WTDocumentVariableImp::WTDocumentVariableImp(pf::word::DocumentPtr document, CString name)
    : m_document(std::move(document)), m_name(std::move(name)) {}

Ovalith::CBasePtr<IDocumentVariable> WTDocumentVariableImp::Make(pf::word::DocumentPtr document,
                                                                 const CString& name) {
  return Ovalith::CBasePtr<IDocumentVariable>(
      new Ovalith::CBaseObject<WTDocumentVariableImp>(std::move(document), name));
}

bool WTDocumentVariableImp::Exists() {
  try {
    const std::u16string wanted = ToWord(m_name.View());
    // A std::exception from a call in this block ends as false, the same answer as for a missing
    // name.
    const int n = pf::word::com::required(m_document)->variableCount();
    // Variables are numbered from 1, so n itself is the last index.
    for (int i = 1; i <= n; ++i)
      if (m_document->variable(i)->name() == wanted) return true;
  } catch (const std::exception&) {
  }
  return false;
}

CString WTDocumentVariableImp::GetValue() {
  if (!Exists()) return {};
  return FromWord(m_document->variable(ToWord(m_name.View()))->value());
}

void WTDocumentVariableImp::SetValue(const CString& value) {
  const std::u16string name = ToWord(m_name.View());
  // Added empty first, so the assignment below serves new and existing names alike.
  if (!Exists()) pf::word::com::required(m_document)->addVariable(name, u"");
  m_document->variable(name)->setValue(ToWord(value.View()));
}

void WTDocumentVariableImp::Delete() {
  pf::word::com::required(m_document)->variable(ToWord(m_name.View()))->remove();
}

}  // namespace WT
