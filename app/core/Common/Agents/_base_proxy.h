#pragma once

#include <cstdint>
#include <string>

#include "Ovalith/IBase.h"
#include "app/core/Common/Agents/CForum.h"

namespace Common::Private {

// The abstract agent: a counted object that answers messages with a number.
class _base_proxy : public Ovalith::IBase {
 public:
  virtual std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                                     MessageCells* cells) = 0;
};

}  // namespace Common::Private
