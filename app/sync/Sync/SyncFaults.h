#pragma once

#include "formats/transfer/ITransferDetails.h"

class CSoapException;

namespace OZWebSync {

// Turns the error of a sync-service call into what the application acts on: the outcome
// (run a recovery sync, offer sign-up, revert, stay silent, show the message), the user's
// message in the bag and in the preference "SyncLastErrorMessage", and for a fault of the
// service its fault code in the bag. Main thread. A bag that refuses a value raises
// Transfer::error (the preference is then not written).
Transfer::error TranslateSoapException(const CSoapException& exception,
                                       Transfer::ITransferDetails* details);

}  // namespace OZWebSync
