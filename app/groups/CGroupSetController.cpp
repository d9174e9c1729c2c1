#include "app/groups/CGroupSetController.h"

CGroupSetController::~CGroupSetController() = default;

std::int64_t CGroupSetController::GetProperty(std::int64_t, std::int64_t) {
  return 0;
}

std::int64_t CGroupSetController::GetSubPartProperty(std::int64_t, std::int64_t, std::int64_t) {
  return 0;
}

void CGroupSetController::Initialize(HVServices::IGroups*) {}

bool CGroupSetController::Flush() {
  return true;
}
