#pragma once

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/core/OZWeb/CSitePrefs.h"

namespace Refloom::SyncHelper {

// The id the sync service knows this application by, sent as the query value
// "clientid"; the setting "syncClientId" replaces it for another registration.
std::wstring client_id();
// A new bag in `details` with the service's address (site setting
// "settings.sync.server" with the client id), the chunk size and the expunge limit;
// false when no bag could be made. Without an address every call of the bag fails to
// connect.
bool init_settings(Ovalith::CBasePtr<Transfer::ITransferDetails>& details);
// A numeric site setting; the sync limits default to 1000 when not set.
long get_setting(CSitePrefs::SettingType setting);
// Whether the stored user name and password are both set.
bool is_configured();
// Forgets the bag's sign-in, so the next call signs in again; always true.
bool logout_auth_token(Transfer::ITransferDetails* details);

}  // namespace Refloom::SyncHelper
