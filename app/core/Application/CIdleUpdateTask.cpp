/*
 * Tells observers of the default notification center about each idle pass.
 */
#include "app/core/Application/CIdleUpdateTask.h"

#include "pf/NotificationCenter.h"

bool CIdleUpdateTask::OnIdleTask() {
  pf::NotificationCenter::defaultCenter().post(kNotificationName);
  return false;
}
