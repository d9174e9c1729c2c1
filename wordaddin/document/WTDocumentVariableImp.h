#pragma once

#include "Ovalith/CBasePtr.h"
#include "pf/word/Document.h"
#include "wordaddin/document/IDocumentVariable.h"

namespace WT {

// Named access to one variable of one document; every call goes to the word processor.
class WTDocumentVariableImp : public IDocumentVariable {
 public:
  WTDocumentVariableImp(pf::word::DocumentPtr document, CString name);

  bool Exists() override;
  CString GetValue() override;
  void SetValue(const CString& value) override;
  void Delete() override;

  // A new object with one reference for the caller.
  static Ovalith::CBasePtr<IDocumentVariable> Make(pf::word::DocumentPtr document,
                                                   const CString& name);

 protected:
  ~WTDocumentVariableImp() override = default;

 private:
  pf::word::DocumentPtr m_document;
  CString m_name;
};

}  // namespace WT
