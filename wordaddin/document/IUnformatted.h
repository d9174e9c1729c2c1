#pragma once

#include "Ovalith/IBase.h"
#include "mfc/CString.h"
#include "pf/word/Range.h"

namespace WT {

// Finds the temporary citations of a range one after another.
class IUnformatted : public Ovalith::IBase {
 public:
  // True when the next valid temporary citation was found; the search range covers it.
  virtual bool Find() = 0;
  virtual CString Text() = 0;
  virtual void Select() = 0;
  virtual pf::word::RangePtr GetRange() = 0;
};

}  // namespace WT
