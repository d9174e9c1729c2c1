#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "app/library/controllers/CLibraryCoreController.h"

// The place of a library sub-controller whose subsystem comes later (find
// duplicates, reference updates, sync, retraction lookup): it claims that
// sub-controller's menu ids, so the library window routes them here, and
// leaves them disabled until the real controller takes its place.
class CClaimingSubController : public CLibraryCoreController {
 public:
  CClaimingSubController(std::initializer_list<std::int64_t> menuIds) : m_menuIds(menuIds) {}

  bool IsMenuHandled(std::int64_t menuId) override;
  void Initialize(const DatabasePtr& database) override;

 private:
  std::vector<std::int64_t> m_menuIds;
};
