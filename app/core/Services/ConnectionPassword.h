#pragma once

#include <optional>

#include "pf/Keychain.h"

namespace Refloom {
class IFilter;
}

// A connection file's password is kept in the user's keychain and never in the file, which
// users share and download: the engine holds it (setting 62) in memory only. The keychain
// item is keyed by the catalogue (host, port, database) and the user id the file names.
namespace Refloom::ConnectionPassword {

// The keychain item of the connection's catalogue and user; none without a host.
std::optional<pf::InternetPasswordItem> ItemOf(IFilter* connection);
// Puts the password kept for the connection's catalogue and user into the connection, when
// the connection asks for one (its password box is checked) and none is set; true when it
// did.
bool Fill(IFilter* connection);
// Keeps the connection's password under `item`: added, or replacing the one kept; an empty
// password removes it. The keychain's status (kSuccess when nothing was to be removed).
pf::Keychain::Status Keep(IFilter* connection, const pf::InternetPasswordItem& item);
// Removes what is kept under `item`; an item not there is no failure.
pf::Keychain::Status Forget(const pf::InternetPasswordItem& item);

}  // namespace Refloom::ConnectionPassword
