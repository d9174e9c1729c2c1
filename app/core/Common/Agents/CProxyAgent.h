#pragma once

#include <cstdint>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/CForum.h"
#include "app/core/Common/Agents/_base_proxy.h"

namespace Common {

// A named member of a community. Its count starts at 0: the first holder takes
// the first reference. While it is a member it holds the community, and the
// community holds it.
class CProxyAgent : public Ovalith::CBaseObject<Private::_base_proxy> {
 public:
  // Joining (1) and leaving (2); every other code answers 0.
  static constexpr std::int64_t kJoin = 1;
  static constexpr std::int64_t kLeave = 2;

  explicit CProxyAgent(std::string name);

  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             MessageCells* cells) override;

  const std::string& GetName() const { return m_name; }
  CForum* GetForum() const { return m_forum.get(); }

 protected:
  ~CProxyAgent() override;

  std::string m_name;
  Ovalith::CBasePtr<CForum> m_forum;
};

}  // namespace Common
