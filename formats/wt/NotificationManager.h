#pragma once

#include <deque>
#include <string>
#include <utility>

// In-process notices by number: message 0 says a format result was applied to
// a document.
using NotificationMessage = int;

class INotificationClient {
 public:
  // Removes every registration of the client.
  virtual ~INotificationClient();
  virtual void OnNotification(NotificationMessage message) = 0;
};

// The process's registrations, in the order they were made.
class CNotificationManager {
 public:
  static CNotificationManager& shared();

  bool FindClient(INotificationClient* client, NotificationMessage message) const;
  // Registers the pair once.
  void AddClient(INotificationClient* client, NotificationMessage message);
  void RemoveClient(INotificationClient* client, NotificationMessage message);
  void RemoveClient(INotificationClient* client);
  // Calls every client registered for the message when the call starts and
  // still registered when its turn comes, once each, in registration order.
  void NotifyClients(NotificationMessage message);

 private:
  std::deque<std::pair<INotificationClient*, NotificationMessage>> clients_;
};

namespace NotificationManager {
void AddClient(INotificationClient* client, NotificationMessage message);
void RemoveClient(INotificationClient* client, NotificationMessage message);
void RemoveClient(INotificationClient* client);
void NotifyClients(NotificationMessage message);
}  // namespace NotificationManager

// Sort keys that ignore case, leading white space and a leading article ("a ",
// "an ", "the ", "le ", "la ", "l'").
std::wstring MakeSortKey(const std::wstring& text);
// Author, year and title keys joined by line feeds.
std::wstring MakeSortKey(const std::wstring& author, const std::wstring& year,
                         const std::wstring& title);
