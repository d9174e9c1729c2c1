/*
 * Claims the menu ids it was built with and listens for no messages.
 */
#include "app/library/controllers/CClaimingSubController.h"

#include <algorithm>

bool CClaimingSubController::IsMenuHandled(std::int64_t menuId) {
  return std::find(m_menuIds.begin(), m_menuIds.end(), menuId) != m_menuIds.end();
}

void CClaimingSubController::Initialize(const DatabasePtr&) {}
