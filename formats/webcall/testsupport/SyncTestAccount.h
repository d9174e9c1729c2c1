#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/webcall/testsupport/XrpcTestDocument.h"

// The accounts of the test sync service and what they keep: users and their sessions,
// libraries with one USN counter each (references, groups, group sets, files and figures,
// deletions, comments, activity), sharing, and retraction notices. It answers one
// function of a request at a time, as docs/sync-service.md describes. Not locked: the
// service calls it under its own lock.
namespace SyncTestService {

// What a request brings besides its functions.
struct RequestContext {
  std::string authToken;
  std::string sharedLibraryId;
  std::string clientId;
  // Upload attachments by content id ("id0" for "cid:id0").
  std::map<std::string, std::string> attachments;
};

// The result of one function: its text, and for downloads the attachments of the reply.
struct FunctionOutcome {
  FunctionOutcome(std::string text, std::vector<std::string> data = {})
      : xml(std::move(text)), attachments(std::move(data)) {}
  std::string xml;
  std::vector<std::string> attachments;
};

class SyncTestAccount {
 public:
  struct User {
    std::string email;
    std::string password;
    std::string uid;
    std::string displayName;
    bool registered = true;
  };
  struct Reference {
    std::string guid;
    std::int64_t usn = 0;
    std::int64_t contentUsn = 0;
    std::int64_t created = 0;
    std::int64_t updated = 0;
    std::string readStatus = "0";
    std::string userRating = "0";
    std::string deleted = "0";
    std::vector<std::string> groupGuids;
    std::int64_t readStatusUpdated = 0;
    std::int64_t ratingUpdated = 0;
    std::int64_t trashUpdated = 0;
    std::int64_t groupsUpdated = 0;
    // The bibliographic map as the client sent it (or as a test seeded it).
    XValue biblio = XValue::Map("");
    // Foreign keys: what a create named as its origin (or a test seeded).
    std::map<std::string, std::string> foreignKeys;
  };
  struct Group {
    std::string guid;
    std::string name;
    std::string parentGuid;
    std::string type = "1";
    std::string spec;
    std::int64_t usn = 0;
    std::int64_t created = 0;
    std::int64_t updated = 0;
    // Members by e-mail, with their read-only flag.
    std::map<std::string, bool> sharedWith;
  };
  struct GroupSet {
    std::string guid;
    std::string name;
    std::string position;
    std::int64_t usn = 0;
    std::int64_t created = 0;
    std::int64_t updated = 0;
  };
  struct Resource {
    std::string guid;
    bool figure = false;
    std::string referenceGuid;
    std::string name;
    std::string data;
    std::int64_t usn = 0;
    std::int64_t updated = 0;
  };
  struct Comment {
    std::string guid;
    std::string referenceGuid;
    std::string text;
    std::string styleRun;
    std::int64_t created = 0;
    std::int64_t updated = 0;
    std::int64_t usn = 0;
  };
  struct Expunged {
    enum class Kind { reference, group, groupSet, file, figure, comment } kind;
    std::string guid;
    std::int64_t usn = 0;
  };
  struct Activity {
    std::string uid;
    std::string objectGuid;
    std::string objectType;
    std::string action;
    std::int64_t date = 0;
    std::string userFullName;
    std::int64_t usn = 0;
    std::string name;
  };
  struct Member {
    std::string email;
    std::string uid;  // empty for a pending invitation
    std::string token;
    bool readOnly = false;
    // Invitation mails sent to the address: the invitation and each one sent again.
    int invitationsSent = 1;
  };
  struct Library {
    std::string id;
    std::string ownerUid;
    std::int64_t usn = 0;
    std::map<std::string, Reference> references;
    std::map<std::string, Group> groups;
    std::map<std::string, GroupSet> groupSets;
    std::map<std::string, Resource> resources;
    std::map<std::string, Comment> comments;
    std::vector<Expunged> expunged;
    std::vector<Activity> activity;
    std::vector<Member> members;
    std::int64_t maxSeats = 14;
  };
  struct Session {
    std::string uid;
    std::int64_t expires = 0;
    std::int64_t syncStarted = 0;  // its last getSyncState; 0 before one
  };
  struct Retraction {
    std::map<std::string, std::string> values;
    std::vector<std::string> reasons;
  };

  SyncTestAccount();

  // Milliseconds since 1970 on the service's clock (the system's, moved by the offset).
  std::int64_t Now() const;
  void MoveClock(std::int64_t milliseconds) { m_clockOffset += milliseconds; }
  void SetTokenLifetime(std::int64_t milliseconds) { m_tokenLifetime = milliseconds; }
  // Every session given out so far ends now.
  void ExpireTokens();
  // Whether the token is a session the account gave out that has not ended.
  bool SessionIsLive(const std::string& token) const;
  // Whether refreshing a session works.
  void SetRefreshWorks(bool works) { m_refreshWorks = works; }

  User& AddUser(const std::string& email, const std::string& password, const std::string& uid,
                const std::string& displayName);
  User* FindUser(const std::string& email);
  Library& LibraryOf(const std::string& id);
  const std::map<std::string, Library>& Libraries() const { return m_libraries; }
  std::string FirstUid() const { return m_users.empty() ? "" : m_users.front().uid; }

  // Knobs of the sync state and the limits.
  std::string fullSyncBefore = "0";
  std::string recoverySyncBefore = "0";
  std::int64_t storageLimit = 1LL << 30;
  std::int64_t referenceLimit = 25000;
  std::vector<Retraction> retractions;
  std::string retractionHighUsn = "0";

  // Answers one function of a request.
  FunctionOutcome Handle(const XmlNode& function, const RequestContext& context);

 private:
  struct Call;

  std::string newGuid(const char* prefix) {
    return std::string(prefix) + "-" + std::to_string(++m_serial);
  }
  std::string newToken(const std::string& uid);

  std::vector<User> m_users;
  std::map<std::string, Library> m_libraries;
  std::map<std::string, Session> m_sessions;
  std::int64_t m_clockOffset = 0;
  std::int64_t m_tokenLifetime = 24LL * 3600 * 1000;
  bool m_refreshWorks = true;
  std::int64_t m_serial = 0;
};

// The fault codes the service answers with.
inline constexpr char kInvalidSession[] = "Server.Authorization.InvalidSession";
inline constexpr char kInvalidCredentials[] = "Server.AuthenticationToken.invalidUserCredentials";
inline constexpr char kRegistrationError[] = "Server.AuthenticationToken.registrationError";
inline constexpr char kAccessDenied[] = "Server.SyncException.accessDenied";
inline constexpr char kStorageLimitExceeded[] = "Server.fileStorageLimitExceeded";
// Invitations to addresses of this domain are kept, but their mail is reported as not sent.
inline constexpr char kUndeliverableDomain[] = "@undeliverable.example";

}  // namespace SyncTestService
