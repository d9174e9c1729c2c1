/*
 * Delivers messages to registered clients and builds text keys for sorting. The free functions
 * forward to one shared manager, which stores client and message pairs without owning the clients.
 * A client's destructor removes its remaining registrations.
 */
#include "formats/wt/NotificationManager.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

// Without this, the list would keep a dangling pointer and a later notification would call it.
INotificationClient::~INotificationClient() {
  CNotificationManager::shared().RemoveClient(this);
}

CNotificationManager& CNotificationManager::shared() {
  static CNotificationManager manager;
  return manager;
}

bool CNotificationManager::FindClient(INotificationClient* client,
                                      NotificationMessage message) const {
  return std::find(clients_.begin(), clients_.end(), std::make_pair(client, message)) !=
         clients_.end();
}

// Registering the same pair twice has no effect, so one removal is enough to undo it.
void CNotificationManager::AddClient(INotificationClient* client, NotificationMessage message) {
  if (!FindClient(client, message)) clients_.emplace_back(client, message);
}

void CNotificationManager::RemoveClient(INotificationClient* client, NotificationMessage message) {
  std::erase(clients_, std::make_pair(client, message));
}

void CNotificationManager::RemoveClient(INotificationClient* client) {
  std::erase_if(clients_, [client](const auto& p) { return p.first == client; });
}

void CNotificationManager::NotifyClients(NotificationMessage message) {
  // A client may register or remove clients while it is called.
  std::vector<INotificationClient*> due;
  for (const auto& [client, m] : clients_) {
    if (m == message) due.push_back(client);
  }
  for (INotificationClient* client : due) {
    // Checked again just before the call, because an earlier client may have removed or destroyed
    // this one. Clients added during the round are not in the copied list.
    if (FindClient(client, message)) client->OnNotification(message);
  }
}

namespace NotificationManager {
void AddClient(INotificationClient* client, NotificationMessage message) {
  CNotificationManager::shared().AddClient(client, message);
}
void RemoveClient(INotificationClient* client, NotificationMessage message) {
  CNotificationManager::shared().RemoveClient(client, message);
}
void RemoveClient(INotificationClient* client) {
  CNotificationManager::shared().RemoveClient(client);
}
void NotifyClients(NotificationMessage message) {
  CNotificationManager::shared().NotifyClients(message);
}
}  // namespace NotificationManager

std::wstring MakeSortKey(const std::wstring& text) {
  std::size_t start = 0;
  while (start < text.size() && std::iswspace(static_cast<wint_t>(text[start])))
    ++start;
  std::wstring key = text.substr(start);
  for (wchar_t& c : key)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  // At most one article is removed: "  The A Team" gives "a team". The trailing space keeps words
  // such as "theory" whole.
  for (const wchar_t* article : {L"a ", L"an ", L"the ", L"le ", L"la ", L"l'"}) {
    if (key.starts_with(article)) return key.substr(std::wcslen(article));
  }
  return key;
}

std::wstring MakeSortKey(const std::wstring& author, const std::wstring& year,
                         const std::wstring& title) {
  // The newline sorts before letters and digits, so "smith" comes ahead of "smithson" whatever the
  // years are. Empty parts still keep their separators.
  return MakeSortKey(author) + L'\n' + MakeSortKey(year) + L'\n' + MakeSortKey(title);
}
