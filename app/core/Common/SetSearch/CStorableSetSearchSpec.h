#pragma once

#include <string>

#include "app/core/Common/SetSearch/CSetSearchSpec.h"

namespace Common {

class CExpressionAgent;

// A set search read from its "set_search" text: state 3 when the text was
// read (the root is found on first use), 2 when it could not be, 0 for none.
class CStorableSetSearchSpec : public CSetSearchSpec {
 public:
  explicit CStorableSetSearchSpec(const std::string& text);

 private:
  bool _read(const std::string& text);
  // The member of that name, made as a placeholder without a term when absent.
  CExpressionAgent* _agent(const std::string& name);
};

}  // namespace Common
