#pragma once

#include "mfc/CObject.h"

namespace MacMFC {

// Base of the add-in's exceptions. They are thrown as pointers to objects on
// the heap; the catcher calls Delete.
class CException : public CObject {
 public:
  ~CException() override = default;
  // Copies at most maxChars - 1 characters of the message and a terminator;
  // false when there is no message.
  virtual bool GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext = nullptr);
  // Shows the message (or string 64002 when there is none) in a message box.
  virtual int ReportError(unsigned type = 0, unsigned helpId = 0);
  virtual void Delete();

 protected:
  CException() = default;
};

}  // namespace MacMFC

// Reports any exception but a user exception, whose message was shown already.
void ReportGenericException(MacMFC::CException* e);
