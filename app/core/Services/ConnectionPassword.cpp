/*
 * Moves a connection's password between the engine's in-memory settings and the keychain. ItemOf
 * builds the key from the connection's settings, Fill reads the keychain into the connection, and
 * Keep writes the other way or hands over to Forget when the password is empty. Plain text copies
 * made on the way are wiped after use.
 */
#include "app/core/Services/ConnectionPassword.h"

#include <stdexcept>
#include <string>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilter.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"

namespace Refloom::ConnectionPassword {

namespace {

// Settings of a connection file.
constexpr std::int32_t kDatabaseName = 52;
constexpr std::int32_t kHostName = 56;
constexpr std::int32_t kPort = 58;
constexpr std::int32_t kUserId = 61;
constexpr std::int32_t kPassword = 62;
constexpr std::int32_t kPasswordCheck = 70;
// The catalogue protocol's port when a file names none.
constexpr std::uint16_t kDefaultPort = 210;

// Turns a null connection, a failing read and a null value all into empty text, so callers test
// only for emptiness.
std::wstring Setting(IFilter* connection, std::int32_t id) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (!connection || connection->GetParam(id, 0, value.Out()) != 0 || !value || !value->c_str())
    return {};
  return value->c_str();
}

}  // namespace

std::optional<pf::InternetPasswordItem> ItemOf(IFilter* connection) {
  const std::string host = pf::wideToUtf8Replacing(Setting(connection, kHostName));
  if (host.empty()) return std::nullopt;
  pf::InternetPasswordItem item;
  item.server =
      "z3950://" + host + "/" + pf::wideToUtf8Replacing(Setting(connection, kDatabaseName));
  item.account = pf::wideToUtf8Replacing(Setting(connection, kUserId));
  item.port = kDefaultPort;
  try {
    // Port "7090" is used; "70000" fails the range test and keeps 210. Empty or non-numeric text
    // and a number too large for int make stoi throw, both as kinds of logic_error.
    const int port = std::stoi(Setting(connection, kPort));
    if (port > 0 && port <= 65535) item.port = static_cast<std::uint16_t>(port);
  } catch (const std::logic_error&) {
    // No number: the protocol's own port, as the engine connects to.
  }
  return item;
}

bool Fill(IFilter* connection) {
  if (!connection || Setting(connection, kPasswordCheck) != L"1") return false;
  // A password already set wins over the kept one.
  if (!Setting(connection, kPassword).empty()) return false;
  const std::optional<pf::InternetPasswordItem> item = ItemOf(connection);
  if (!item) return false;
  pf::SecretString secret;
  if (pf::Keychain::current()->findInternetPassword(*item, &secret) != pf::Keychain::kSuccess)
    return false;
  std::wstring wide = pf::utf8ToWideReplacing(secret.view());
  // The result is stored first so that the wipe below runs whether or not the engine took the
  // password.
  const bool set = connection->SetParam(kPassword, 0, wide.c_str()) == 0;
  pf::wipeMemory(wide.data(), wide.size() * sizeof(wchar_t));
  return set;
}

pf::Keychain::Status Keep(IFilter* connection, const pf::InternetPasswordItem& item) {
  std::wstring wide = Setting(connection, kPassword);
  if (wide.empty()) return Forget(item);
  std::string utf8 = pf::wideToUtf8Replacing(wide);
  const pf::SecretString secret(utf8);
  // Both plain copies are wiped once the secret is built from them, before any keychain call.
  pf::wipeMemory(wide.data(), wide.size() * sizeof(wchar_t));
  pf::wipeMemory(utf8.data(), utf8.size());
  const auto keychain = pf::Keychain::current();
  // With a null output only the item's presence is asked for, which decides between update and
  // add.
  const pf::Keychain::Status found = keychain->findInternetPassword(item, nullptr);
  // Replaced in place: removing it first would lose the old one when the new cannot be added.
  if (found == pf::Keychain::kSuccess) return keychain->updateInternetPassword(item, secret);
  if (found == pf::Keychain::kItemNotFound) return keychain->addInternetPassword(item, secret);
  // Any other status, such as a refused access, is returned with nothing written.
  return found;
}

pf::Keychain::Status Forget(const pf::InternetPasswordItem& item) {
  const pf::Keychain::Status status = pf::Keychain::current()->deleteInternetPassword(item);
  return status == pf::Keychain::kItemNotFound ? pf::Keychain::kSuccess : status;
}

}  // namespace Refloom::ConnectionPassword
