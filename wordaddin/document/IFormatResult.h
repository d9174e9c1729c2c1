#pragma once

#include "Ovalith/IBase.h"
#include "formats/wt/FormatResult.h"
#include "mfc/CString.h"

namespace WT {

// A format result as its document receives it, held by reference until it is applied.
class IFormatResult : public Ovalith::IBase {
 public:
  virtual const FormatResult& GetResult() const = 0;
};

// The receiver of a format's progress, abort and completion.
class IFormatSink : public Ovalith::IBase {
 public:
  virtual void OnUpdate(const CString& message, int minimum, int maximum, int value) = 0;
  virtual void OnAbort() = 0;
  virtual void OnComplete(IFormatResult* result) = 0;
};

}  // namespace WT
