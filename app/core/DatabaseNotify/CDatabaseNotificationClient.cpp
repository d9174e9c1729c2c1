/*
 * Destroying a client takes it off every helper's list, so no report follows.
 */
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"

#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"

namespace Common {

CDatabaseNotificationClient::~CDatabaseNotificationClient() {
  CDatabaseNotificationHelper::ForgetClient(this);
}

}  // namespace Common
