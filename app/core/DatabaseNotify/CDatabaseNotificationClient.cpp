#include "DatabaseNotify/CDatabaseNotificationClient.h"

#include "DatabaseNotify/CDatabaseNotificationHelper.h"

namespace Common {

CDatabaseNotificationClient::~CDatabaseNotificationClient() {
  CDatabaseNotificationHelper::ForgetClient(this);
}

}  // namespace Common
