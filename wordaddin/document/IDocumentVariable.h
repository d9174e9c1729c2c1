#pragma once

#include "Ovalith/IBase.h"
#include "mfc/CString.h"

namespace WT {

// One document variable of a document, by its exact name.
class IDocumentVariable : public Ovalith::IBase {
 public:
  // Never raises: a failure of the word processor answers false.
  virtual bool Exists() = 0;
  // Empty for a missing variable.
  virtual CString GetValue() = 0;
  // Creates the variable when needed.
  virtual void SetValue(const CString& value) = 0;
  // Raises for a missing variable.
  virtual void Delete() = 0;
};

}  // namespace WT
