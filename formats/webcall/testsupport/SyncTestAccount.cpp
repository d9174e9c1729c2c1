/*
 * Answers the function calls of a reference-library sync service from memory, so a client can be
 * tested against it. Handle wraps one request in a Call, which authenticates or renews a session,
 * or else resolves the session and its library and passes the function name along a chain of
 * handlers until one knows it. Handlers report failure by throwing a Fault, which Handle turns
 * into an error element. Users, sessions and libraries outlive the call. Each library has one
 * rising counter, the USN, stamped on changed items so that a client can ask for what changed
 * after a given number.
 */
#include "formats/webcall/testsupport/SyncTestAccount.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>

namespace SyncTestService {

namespace {

constexpr char kOK[] = "OK";
constexpr char kFailed[] = "Error";

// A fault of one function, raised out of its handler.
struct Fault {
  std::string code;
  std::string text;
};

// Being marked noreturn lets a function that returns a value, such as otherCalls, end in this call
// without a return after it.
[[noreturn]] void fail(const std::string& code, const std::string& text) {
  throw Fault{code, text};
}

std::string str(std::int64_t n) {
  return std::to_string(n);
}

// Copies a parsed element into a reply value, recursively, so that a reference's content can be
// kept as the client sent it and handed back later. A missing name becomes an empty one.
XValue toValue(const XmlNode& node) {
  const std::string* name = node.Attribute("name");
  if (node.name == "val") return XValue::Val(name ? *name : "", node.text);
  XValue value =
      node.name == "list" ? XValue::List(name ? *name : "") : XValue::Map(name ? *name : "");
  // Children under other element names are dropped. An element that is neither "val" nor "list" is
  // itself taken as a map, which matters for the outermost node, as that one is not filtered here.
  for (const XmlNode& child : node.children)
    if (child.name == "val" || child.name == "map" || child.name == "list")
      value.children.push_back(toValue(child));
  return value;
}

// Takes a null list as an empty one, so callers can pass the result of a lookup straight in and
// then loop over nothing.
std::vector<std::string> listTexts(const XmlNode* list) {
  std::vector<std::string> texts;
  if (list)
    for (const XmlNode* value : list->Children("val"))
      texts.push_back(value->text);
  return texts;
}

// Gives the CRC-32 of the bytes as decimal text, not hexadecimal. Empty data gives "0".
std::string checksum(const std::string& data) {
  const uLong crc =
      ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return std::to_string(crc);
}

// Absent and empty text both give the fallback. Other text goes through strtoll, so "12x" gives 12
// and text with no leading number gives 0, not the fallback.
std::int64_t number(const std::optional<std::string>& text, std::int64_t otherwise) {
  if (!text || text->empty()) return otherwise;
  return std::strtoll(text->c_str(), nullptr, 10);
}

}  // namespace

// One function being answered.
struct SyncTestAccount::Call {
  // Holds references to the request and its context, so a Call must not outlive them. Handle makes
  // one on its stack for each function it answers.
  Call(SyncTestAccount& owner, const XmlNode& fn, const RequestContext& request)
      : account(owner), function(fn), context(request) {}

  SyncTestAccount& account;
  const XmlNode& function;
  const RequestContext& context;
  std::string wireName;
  // The function's first "list" child, or null when it has none. The helpers map, value and
  // require cope with null; code that follows the pointer itself has to test it.
  const XmlNode* arguments = nullptr;
  // The fields from here on are filled in by signedIn. Until it has run, uid is empty and library
  // is null, so the code that answers authenticate and refreshAuthentication must not touch them.
  std::string uid;
  Library* library = nullptr;
  // Stays false for the owner of the library; for a member it takes the permission stored with the
  // membership.
  bool readOnly = false;

  // Looks the account up by uid on each use and gives null when no user has it, so callers fall
  // back to empty names and addresses.
  const User* user() const {
    for (const User& u : account.m_users)
      if (u.uid == uid) return &u;
    return nullptr;
  }

  // The session of the request and the library it works on.
  void signedIn() {
    // A session ends at the very millisecond of its expiry, as the test is "expires <= Now()".
    // ExpireTokens relies on this when it sets the expiry to the current time.
    auto it = account.m_sessions.find(context.authToken);
    if (context.authToken.empty() || it == account.m_sessions.end() ||
        it->second.expires <= account.Now())
      fail(kInvalidSession, "The session is not valid; sign in again.");
    uid = it->second.uid;
    // An account's own library has the account's uid as its id, so a request that names no shared
    // library works on that one.
    const std::string libraryId = context.sharedLibraryId.empty() ? uid : context.sharedLibraryId;
    library = &account.LibraryOf(libraryId);
    // LibraryOf makes a library on first use without an owner. For an account's own library this
    // line then fills the owner in.
    if (library->ownerUid.empty()) library->ownerUid = uid;
    if (library->ownerUid != uid) {
      // Membership is matched by uid. An address that was invited without having an account is
      // stored with an empty uid and so does not match here.
      auto member = std::find_if(library->members.begin(), library->members.end(),
                                 [&](const Member& m) { return m.uid == uid; });
      if (member == library->members.end())
        fail(kAccessDenied, "The account is no member of this library.");
      readOnly = member->readOnly;
    }
  }

  // To be called after signedIn has set readOnly and before the first change, since a fault does
  // not undo what was already done.
  void writable() {
    if (readOnly) fail(kAccessDenied, "The library is read only for this account.");
  }

  // Raises the library's count and returns the new value, so the first change after count 7 gets
  // 8. Draw one number for each changed item: chunk pages by these numbers, and two items sharing
  // one could be split at a page border and the second lost.
  std::int64_t nextUsn() { return ++library->usn; }

  // Adds an entry to the library's activity, which getActivityFeed later filters by USN. The
  // caller passes the USN it already gave the item; no new one is drawn here.
  void record(const std::string& objectType, const std::string& action, const std::string& guid,
              std::int64_t usn, const std::string& name) {
    // The display name is copied into the entry, so the feed shows the name as it was at the time
    // of the change.
    const User* u = user();
    // The feed dates an activity by the sync that made it.
    auto session = account.m_sessions.find(context.authToken);
    // A syncStarted of zero means that the session has not asked for getSyncState yet; the entry
    // is then dated by the current time.
    const std::int64_t date = session != account.m_sessions.end() && session->second.syncStarted
                                  ? session->second.syncStarted
                                  : account.Now();
    library->activity.push_back(
        {uid, guid, objectType, action, date, u ? u->displayName : std::string(), usn, name});
  }

  std::string ok(std::vector<XValue> children) const {
    return FunctionResult(wireName, kOK, children);
  }
  std::string usnReply(std::int64_t usn) const {
    return ok({XValue::Val("updateSequenceNum", str(usn))});
  }
  // Finds a named map among the arguments, and gives null both when the map is missing and when
  // there are no arguments at all.
  const XmlNode* map(const char* name) const {
    return arguments ? arguments->Named("map", name) : nullptr;
  }
  std::optional<std::string> value(const char* name) const {
    return arguments ? arguments->Value(name) : std::nullopt;
  }
  // Faults on a null node as well as on a missing value. Callers use this: once require(sent, ...)
  // has returned, sent is known to be non-null and may be dereferenced.
  std::string require(const XmlNode* node, const char* name) const {
    std::optional<std::string> text = node ? node->Value(name) : std::nullopt;
    if (!text) fail("Server.missingArgument", std::string("The request lacks \"") + name + "\".");
    return *text;
  }

  // Builds the map that describes a reference, for both getReferences and chunk. Resources and
  // comments are not stored in the reference but gathered from the library by its GUID, so the
  // result shows their state at the time of the call.
  XValue referenceValue(const Reference& r, bool withContent, std::int64_t afterUsn) const {
    XValue map = XValue::Map("");
    auto& c = map.children;
    c.push_back(XValue::Val("guid", r.guid));
    c.push_back(XValue::Val("readStatus", r.readStatus));
    c.push_back(XValue::Val("updated", str(r.updated)));
    c.push_back(XValue::Val("created", str(r.created)));
    c.push_back(XValue::Val("deleted", r.deleted));
    c.push_back(XValue::Val("userRating", r.userRating));
    c.push_back(XValue::Val("updateSequenceNum", str(r.usn)));
    // Tells the client whether the content changed since the USN it already has. With contentUsn 7
    // and a later change of read status that set usn to 9, a client asking after 8 gets the
    // reference with "0" here, and one asking after 6 gets "1".
    c.push_back(XValue::Val("biblioContentUpdated", r.contentUsn > afterUsn ? "1" : "0"));
    c.push_back(XValue::Val("ratingUpdatedTimestamp", str(r.ratingUpdated)));
    c.push_back(XValue::Val("groupMembershipUpdatedTimestamp", str(r.groupsUpdated)));
    c.push_back(XValue::Val("readStatusUpdatedTimestamp", str(r.readStatusUpdated)));
    c.push_back(XValue::Val("trashUpdatedTimestamp", str(r.trashUpdated)));
    XValue figures = XValue::List("figureResource");
    XValue files = XValue::List("fileResources");
    // Goes through the resources of the whole library and keeps those that point to this
    // reference. The figure flag picks the list each goes into.
    for (const auto& [guid, resource] : library->resources) {
      if (resource.referenceGuid != r.guid) continue;
      XValue item = XValue::Map(
          "", {XValue::Val("guid", guid), XValue::Val("name", resource.name),
               XValue::Val("size", str(static_cast<std::int64_t>(resource.data.size()))),
               XValue::Val("checksum", checksum(resource.data)),
               XValue::Val("updateSequenceNum", str(resource.usn)),
               XValue::Val("updated", str(resource.updated))});
      (resource.figure ? figures : files).children.push_back(item);
    }
    c.push_back(figures);
    c.push_back(files);
    // The comments it has, by GUID with their USNs and times; their texts come with
    // getComments.
    XValue comments = XValue::List("comments");
    for (const auto& [guid, comment] : library->comments)
      if (comment.referenceGuid == r.guid)
        comments.children.push_back(XValue::Map(
            "", {XValue::Val("guid", guid), XValue::Val("updateSequenceNum", str(comment.usn)),
                 XValue::Val("updated", str(comment.updated)),
                 XValue::Val("created", str(comment.created))}));
    // The comment list is left out when empty, whereas the figure, file and group lists are sent
    // even with nothing in them.
    if (!comments.children.empty()) c.push_back(comments);
    XValue groups = XValue::List("groupGuids");
    for (const std::string& g : r.groupGuids)
      groups.children.push_back(XValue::Val("", g));
    c.push_back(groups);
    // The keys are wrapped as one unnamed map inside a list, the same shape storeReference reads
    // them from.
    if (!r.foreignKeys.empty()) {
      XValue keys = XValue::Map("");
      for (const auto& [k, v] : r.foreignKeys)
        keys.children.push_back(XValue::Val(k, v));
      c.push_back(XValue::List("foreignKeys", {keys}));
    }
    // Content is sent when the caller asked for it, whatever biblioContentUpdated says.
    if (withContent) c.push_back(XValue::List("biblioContent", {r.biblio}));
    return map;
  }

  // Takes the state a reference map of a request carries.
  void applyReference(Reference& r, const XmlNode& sent) {
    // One reading of the clock serves all stamps, so fields changed by the same request carry the
    // same time.
    const std::int64_t now = account.Now();
    // A field the request does not mention keeps its value and stamp. A field sent with the value
    // it already has keeps its stamp too, so the stamps tell when a value last changed and not
    // when it was last sent.
    auto take = [&](const char* name, std::string& member, std::int64_t& stamp) {
      if (std::optional<std::string> text = sent.Value(name)) {
        if (*text != member) stamp = now;
        member = *text;
      }
    };
    take("readStatus", r.readStatus, r.readStatusUpdated);
    take("userRating", r.userRating, r.ratingUpdated);
    take("deleted", r.deleted, r.trashUpdated);
    if (const XmlNode* groups = sent.Named("list", "groupGuids")) {
      // The list replaces the old one as a whole, and an empty list takes the reference out of its
      // groups. The comparison respects order, so the same groups in another order count as a
      // change.
      std::vector<std::string> guids = listTexts(groups);
      if (guids != r.groupGuids) r.groupsUpdated = now;
      r.groupGuids = guids;
    }
    // The USN is drawn even if no value differs, and before the content is handled, because
    // contentUsn copies it below.
    r.usn = nextUsn();
    r.updated = now;
    if (const XmlNode* content = sent.Named("list", "biblioContent")) {
      if (const XmlNode* biblio = content->Child("map")) {
        // Content is replaced as a whole, not merged. Setting contentUsn to the new USN is what
        // makes biblioContentUpdated "1" for clients that are behind it.
        r.biblio = toValue(*biblio);
        r.contentUsn = r.usn;
      }
    }
  }

  // Serves createReference and updateReference. A new reference is put into the library first and
  // then filled by the same applyReference that handles updates, so both paths treat the sent
  // fields alike.
  std::string storeReference(const XmlNode& fn, bool create) {
    const XmlNode* args = fn.Child("list");
    const XmlNode* sent = args ? args->Named("map", "reference") : nullptr;
    if (!sent) fail("Server.missingArgument", "The request lacks its reference.");
    Reference* r = nullptr;
    // Foreign keys are read on creation alone; an update leaves the stored ones as they are,
    // whatever it sends.
    if (create) {
      Reference fresh;
      fresh.guid = account.newGuid("ref");
      fresh.created = account.Now();
      // Where the copy came from stays with it, whoever edits it later.
      if (const XmlNode* keys = sent->Named("list", "foreignKeys"))
        if (const XmlNode* origin = keys->Child("map"))
          for (const XmlNode* key : origin->Children("val"))
            if (const std::string* name = key->Attribute("name"))
              fresh.foreignKeys[*name] = key->text;
      // The pointer must be to the copy inside the map, not to the local one, or what
      // applyReference sets would be lost.
      r = &library->references.emplace(fresh.guid, fresh).first->second;
    } else {
      auto it = library->references.find(require(sent, "guid"));
      if (it == library->references.end())
        fail("Server.invalidReferenceGuid", "There is no reference with that GUID.");
      r = &it->second;
    }
    // Has to come before record, which needs the USN drawn in there.
    applyReference(*r, *sent);
    record("REFERENCE", create ? "CREATE" : "UPDATE", r->guid, r->usn, "");
    return FunctionResult(wireName, kOK,
                          {XValue::Map("", {XValue::Val("guid", r->guid),
                                            XValue::Val("updateSequenceNum", str(r->usn))})});
  }

  // Looks up an item that must exist and returns the stored item itself, so callers change it in
  // place. The caller supplies the fault code, as each kind of item has its own.
  template <class Item>
  Item& find(std::map<std::string, Item>& items, const std::string& guid, const char* code) {
    auto it = items.find(guid);
    if (it == items.end()) fail(code, "There is no item with that GUID.");
    return it->second;
  }

  // Each answers the functions it knows and passes any other on to the next.
  FunctionOutcome handle();
  FunctionOutcome syncCalls();
  FunctionOutcome groupCalls();
  FunctionOutcome otherCalls();
  FunctionOutcome chunk();
  FunctionOutcome resource(bool figure, bool create);
  FunctionOutcome comments();
  FunctionOutcome sharing();
};

// One registered account exists from the start, so a test can sign in without adding a user.
SyncTestAccount::SyncTestAccount() {
  AddUser("quill@example.org", "tidewater-42", "u-1001", "Quill Marrow");
}

// Wall clock time in milliseconds since the epoch, shifted by m_clockOffset. Sessions and stamps
// read the time through here, so moving the offset ages sessions without waiting.
std::int64_t SyncTestAccount::Now() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
         m_clockOffset;
}

// Lowers each expiry to the present moment, which already counts as expired. The minimum keeps a
// session that ended earlier at its own time. The entries stay in the map.
void SyncTestAccount::ExpireTokens() {
  const std::int64_t now = Now();
  for (auto& [token, session] : m_sessions)
    session.expires = std::min(session.expires, now);
}

// Applies the same limit as signedIn, with an unknown token counting as not live.
bool SyncTestAccount::SessionIsLive(const std::string& token) const {
  const auto session = m_sessions.find(token);
  return session != m_sessions.end() && session->second.expires > Now();
}

// Adds the user as registered; to test the registration error, clear the flag through the returned
// reference. Addresses are not checked for duplicates, and FindUser returns the first match.
SyncTestAccount::User& SyncTestAccount::AddUser(const std::string& email,
                                                const std::string& password, const std::string& uid,
                                                const std::string& displayName) {
  m_users.push_back({email, password, uid, displayName, true});
  return m_users.back();
}

// Compares the address exactly, including upper and lower case.
SyncTestAccount::User* SyncTestAccount::FindUser(const std::string& email) {
  for (User& user : m_users)
    if (user.email == email) return &user;
  return nullptr;
}

// Creates the library when the id is new, so a lookup is also a write and does not fail. The id is
// filled in here; the owner is left to signedIn and ownLibrary.
SyncTestAccount::Library& SyncTestAccount::LibraryOf(const std::string& id) {
  Library& library = m_libraries[id];
  if (library.id.empty()) library.id = id;
  return library;
}

// Opens a session and returns its token: "tk" and 24 random characters, 26 in all. The alphabet's
// size is taken less one to leave out the terminating zero.
std::string SyncTestAccount::newToken(const std::string& uid) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string token = "tk";
  for (int i = 0; i < 24; ++i)
    token += kAlphabet[device() % (sizeof kAlphabet - 1)];
  // Earlier sessions of the same account are left alone, so several can be live at once. The
  // remaining session fields start at their defaults.
  m_sessions[token] = {uid, Now() + m_tokenLifetime};
  return token;
}

// Entry point for one function. Faults become a reply with the error's code and text; exceptions
// of other types pass through to the caller. Nothing is rolled back on a fault: changes made
// before it stay, which inviteMembers makes use of when its mail cannot go.
FunctionOutcome SyncTestAccount::Handle(const XmlNode& function, const RequestContext& context) {
  Call call{*this, function, context};
  const std::string* name = function.Attribute("name");
  call.wireName = name ? *name : "";
  call.arguments = function.Child("list");
  try {
    return call.handle();
  } catch (const Fault& fault) {
    // The name comes from the request, so it is escaped before going into the attribute.
    return {"<fn name=\"" + EscapeXml(call.wireName) + "\" rc=\"" + kFailed + "\">" +
            ErrorElement(fault.code, fault.text) + "</fn>"};
  }
}

// Authentication and renewal are answered before signedIn, because the first has no session yet
// and the second does its own check. The functions after that need the uid and library that
// signedIn sets.
FunctionOutcome SyncTestAccount::Call::handle() {
  const std::string& w = wireName;
  const std::int64_t now = account.Now();
  if (w == "UserStore.authenticate") {
    const std::string userName = require(arguments, "userName");
    const std::string password = require(arguments, "password");
    User* found = account.FindUser(userName);
    if (!found || found->password != password)
      fail(kInvalidCredentials, "The e-mail address or the password is not right.");
    // Checked after the password, so a wrong password on an unregistered account gives the
    // credentials error and not this one.
    if (!found->registered) fail(kRegistrationError, "The account is not registered yet.");
    const std::string token = account.newToken(found->uid);
    return {ok({XValue::Map("", {XValue::Val("currentTime", str(now)),
                                 XValue::Val("expiration", str(account.m_sessions[token].expires)),
                                 XValue::Val("authenticationToken", token)})})};
  }
  if (w == "UserStore.refreshAuthentication") {
    // Renewal needs a session that is still live; an expired one cannot be renewed. Clearing
    // m_refreshWorks makes renewal fail even for a live session.
    auto it = account.m_sessions.find(context.authToken);
    if (!account.m_refreshWorks || it == account.m_sessions.end() || it->second.expires <= now)
      fail(kInvalidSession, "The session cannot be renewed.");
    const std::string sessionUid = it->second.uid;
    // The old token is not withdrawn and works until its own expiry. The reply's expiration is
    // read back from the new session, so it is the very value signedIn will test.
    const std::string token = account.newToken(sessionUid);
    return {ok({XValue::Map("", {XValue::Val("currentTime", str(now)),
                                 XValue::Val("expiration", str(account.m_sessions[token].expires)),
                                 XValue::Val("authenticationToken", token)})})};
  }
  signedIn();
  if (w == "UserStore.getAccountInfo") {
    const User* u = user();
    return {ok({XValue::Map("", {XValue::Val("uid", uid), XValue::Val("email", u ? u->email : ""),
                                 XValue::Val("name", u ? u->displayName : "")})})};
  }
  return syncCalls();
}

// Reading the library and writing references.
FunctionOutcome SyncTestAccount::Call::syncCalls() {
  const std::string& w = wireName;
  const std::int64_t now = account.Now();
  if (w == "ReferenceStore.getSyncState") {
    // A client's sync begins with the state: what it does until the next is one sync.
    if (auto session = account.m_sessions.find(context.authToken);
        session != account.m_sessions.end())
      session->second.syncStarted = now;
    return {ok({XValue::Map(
        "", {XValue::Val("currentTime", str(now)), XValue::Val("readOnly", readOnly ? "1" : "0"),
             XValue::Val("fullSyncBefore", account.fullSyncBefore),
             XValue::Val("recoverySyncBefore", account.recoverySyncBefore),
             XValue::Val("updateCount", str(library->usn))})})};
  }
  if (w == "ReferenceStore.getFilteredSyncChunk") return chunk();
  if (w == "ReferenceStore.getReferences") {
    // The flag is required: a request without it faults, while a value other than "1" means no
    // content.
    const bool content = require(arguments, "includeBiblioContent") == "1";
    const XmlNode* guidList = map("referenceGuidList");
    XValue references = XValue::List("");
    // Answers in the order asked. An unknown GUID is left out of the reply without a fault, so a
    // client may get fewer references than it named.
    for (const std::string& guid :
         listTexts(guidList ? guidList->Named("list", "guids") : nullptr)) {
      auto it = library->references.find(guid);
      // Passing -1 as the USN makes biblioContentUpdated "1" for any contentUsn of zero or more,
      // as there is no earlier state to compare with.
      if (it != library->references.end())
        references.children.push_back(referenceValue(it->second, content, -1));
    }
    return {ok({references})};
  }
  if (w == "ReferenceStore.getCurrentUsage") {
    // Bytes are summed from the stored data on each call, so there is no running total to maintain
    // when resources change. The remaining figures are plain differences: 12 groups leave 4988 of
    // 5000, and a limit set below the present use gives a negative number.
    std::int64_t bytes = 0;
    for (const auto& [guid, resource] : library->resources)
      bytes += static_cast<std::int64_t>(resource.data.size());
    const auto refs = static_cast<std::int64_t>(library->references.size());
    const auto groups = static_cast<std::int64_t>(library->groups.size());
    const auto sets = static_cast<std::int64_t>(library->groupSets.size());
    return {ok({XValue::Map(
        "",
        {XValue::Val("referenceLimit", str(account.referenceLimit)),
         XValue::Val("referenceCount", str(refs)),
         XValue::Val("resourceCount", str(static_cast<std::int64_t>(library->resources.size()))),
         XValue::Val("referenceCountRemaining", str(account.referenceLimit - refs)),
         XValue::Val("resourceByteLimit", str(account.storageLimit)),
         XValue::Val("resourceByteCount", str(bytes)),
         XValue::Val("resourceByteCountRemaining", str(account.storageLimit - bytes)),
         XValue::Val("groupLimit", "5000"), XValue::Val("groupCount", str(groups)),
         XValue::Val("groupCountRemaining", str(5000 - groups)),
         XValue::Val("groupSetLimit", "500"), XValue::Val("groupSetCount", str(sets)),
         XValue::Val("groupSetCountRemaining", str(500 - sets)),
         XValue::Val("isResourceStorageUnlimited", "0")})})};
  }
  if (w == "ReferenceStore.createReference" || w == "ReferenceStore.updateReference") {
    writable();
    // Hands over the whole function element, because storeReference looks up the argument list
    // itself.
    return {storeReference(function, w == "ReferenceStore.createReference")};
  }
  return groupCalls();
}

// Groups, group sets and what is expunged.
FunctionOutcome SyncTestAccount::Call::groupCalls() {
  const std::string& w = wireName;
  const std::int64_t now = account.Now();
  if (w == "ReferenceStore.createGroup") {
    writable();
    const XmlNode* sent = map("group");
    Group group;
    group.guid = account.newGuid("grp");
    // Faults when the group map or its name is missing. Nothing has been stored and no USN drawn
    // by then, so the library stays as it was.
    group.name = require(sent, "name");
    group.parentGuid = sent->Value("parentGuid").value_or("");
    group.type = sent->Value("type").value_or("1");
    group.spec = sent->Value("spec").value_or("");
    group.created = group.updated = now;
    group.usn = nextUsn();
    library->groups[group.guid] = group;
    // The type decides how the feed names the group: "2" is a smart group, "3" a combination, and
    // anything else, including the default "1", a plain one.
    record(group.type == "2"   ? "GROUP_SMART"
           : group.type == "3" ? "GROUP_COMBO"
                               : "GROUP",
           "CREATE", group.guid, group.usn, group.name);
    return {ok({XValue::Map(
        "", {XValue::Val("guid", group.guid), XValue::Val("parentGuid", group.parentGuid),
             XValue::Val("updateSequenceNum", str(group.usn))})})};
  }
  if (w == "ReferenceStore.updateGroup") {
    writable();
    const XmlNode* sent = map("group");
    // The group is changed in place through this reference. GUID and name are both read before the
    // first assignment, so a request lacking either changes nothing.
    Group& group = find(library->groups, require(sent, "guid"), "Server.invalidGroupGuid");
    group.name = require(sent, "name");
    // Type and spec keep their values when not sent, unlike the parent below, which is cleared.
    if (auto t = sent->Value("type")) group.type = *t;
    if (auto s = sent->Value("spec")) group.spec = *s;
    // An update states the whole group, and a group in no set is sent without a parent.
    group.parentGuid = sent->Value("parentGuid").value_or("");
    group.updated = now;
    group.usn = nextUsn();
    record("GROUP", "UPDATE", group.guid, group.usn, group.name);
    return {usnReply(group.usn)};
  }
  if (w == "ReferenceStore.createGroupSet") {
    writable();
    GroupSet set;
    set.guid = account.newGuid("set");
    // Creation reads its map under "groupset", whereas updateGroupSet reads "groupSet".
    set.name = require(map("groupset"), "name");
    // A new set goes to the end: with two sets present it gets position "2", counting from zero.
    set.position = str(static_cast<std::int64_t>(library->groupSets.size()));
    set.created = set.updated = now;
    set.usn = nextUsn();
    library->groupSets[set.guid] = set;
    record("GROUPSET", "CREATE", set.guid, set.usn, set.name);
    return {ok({XValue::Map(
        "", {XValue::Val("guid", set.guid), XValue::Val("parentGuid", ""),
             XValue::Val("name", set.name), XValue::Val("updateSequenceNum", str(set.usn))})})};
  }
  if (w == "ReferenceStore.updateGroupSet") {
    writable();
    const XmlNode* sent = map("groupSet");
    GroupSet& set = find(library->groupSets, require(sent, "guid"), "Server.invalidGroupSetGuid");
    set.name = require(sent, "name");
    set.updated = now;
    set.usn = nextUsn();
    record("GROUPSET", "UPDATE", set.guid, set.usn, set.name);
    return {usnReply(set.usn)};
  }
  if (w == "ReferenceStore.expungeReferences") {
    writable();
    const XmlNode* guidList = map("referenceGuidList");
    const std::vector<std::string> guids =
        listTexts(guidList ? guidList->Named("list", "guids") : nullptr);
    // Checks the whole list before removing anything, so one unknown GUID refuses the request and
    // leaves the library untouched.
    for (const std::string& guid : guids)
      if (!library->references.count(guid))
        fail("Server.invalidReferenceGuid", "There is no reference with that GUID.");
    for (const std::string& guid : guids) {
      library->references.erase(guid);
      // Comments go with their reference and get no expunged entries of their own. This also keeps
      // the rule that a stored comment's reference exists, on which comments() depends when it
      // updates one.
      std::erase_if(library->comments,
                    [&](const auto& entry) { return entry.second.referenceGuid == guid; });
      const std::int64_t usn = nextUsn();
      // The removed reference leaves this record behind, through which chunk tells other clients
      // of the removal.
      library->expunged.push_back({Expunged::Kind::reference, guid, usn});
      record("REFERENCE", "EXPUNGE", guid, usn, "");
    }
    // The count after the last removal; for an empty list it is the count as it stood.
    return {usnReply(library->usn)};
  }
  if (w == "ReferenceStore.expungeGroup" || w == "ReferenceStore.expungeGroupSet") {
    writable();
    const bool set = w == "ReferenceStore.expungeGroupSet";
    const std::string guid = require(arguments, "guid");
    // The erase happens inside the condition: it returns the number of items removed, and zero
    // means that the GUID was unknown.
    if (set ? !library->groupSets.erase(guid) : !library->groups.erase(guid))
      fail(set ? "Server.invalidGroupSetGuid" : "Server.invalidGroupGuid",
           "There is no item with that GUID.");
    const std::int64_t usn = nextUsn();
    library->expunged.push_back(
        {set ? Expunged::Kind::groupSet : Expunged::Kind::group, guid, usn});
    record(set ? "GROUPSET" : "GROUP", "EXPUNGE", guid, usn, "");
    return {usnReply(usn)};
  }
  if (w == "ReferenceStore.expungeResource") {
    writable();
    const std::string guid = require(arguments, "guid");
    Resource& resource = find(library->resources, guid, "Server.invalidResourceGuid");
    // Copied before the erase, because the reference to the resource is dangling afterwards while
    // the kind is still needed for the expunged entry and the feed.
    const bool figure = resource.figure;
    library->resources.erase(guid);
    const std::int64_t usn = nextUsn();
    library->expunged.push_back(
        {figure ? Expunged::Kind::figure : Expunged::Kind::file, guid, usn});
    record(figure ? "FIGURE_RESOURCE" : "FILE_RESOURCE", "EXPUNGE", guid, usn, "");
    return {usnReply(usn)};
  }
  return otherCalls();
}

// Resources, comments, sharing, the activity feed and retractions.
FunctionOutcome SyncTestAccount::Call::otherCalls() {
  const std::string& w = wireName;
  if (w == "ReferenceStore.createFileResource") return resource(false, true);
  if (w == "ReferenceStore.updateFileResource") return resource(false, false);
  if (w == "ReferenceStore.createFigureResource") return resource(true, true);
  if (w == "ReferenceStore.updateFigureResource") return resource(true, false);
  if (w == "ReferenceStore.getFileResourceData" || w == "ReferenceStore.getFigureResourceData") {
    // One lookup serves files and figures, as both are kept in the same map. The bytes travel as
    // an attachment beside an empty reply.
    Resource& resource =
        find(library->resources, require(arguments, "guid"), "Server.invalidResourceGuid");
    return {ok({}), {resource.data}};
  }
  // A name that merely contains "Comments" is sent on too; comments() raises the fault for those
  // it does not know. The rfind with position 0 tests for a prefix.
  if (w.rfind("ReferenceStore.", 0) == 0 && w.find("Comments") != std::string::npos)
    return comments();
  if (w.rfind("SharedLibrary.", 0) == 0) return sharing();
  if (w == "ActivityFeed.getActivityFeed") {
    // The feed belongs to the library named in the arguments, which need not be the one signedIn
    // chose.
    const std::string libraryId = require(arguments, "libraryId");
    Library& feedLibrary = account.LibraryOf(libraryId);
    const XmlNode* filter = map("feedFilter");
    const std::int64_t after = number(filter ? filter->Value("afterUSN") : std::nullopt, 0);
    // With no upper bound the library's present count is used, so the feed runs to the newest
    // entry.
    const std::int64_t before =
        number(filter ? filter->Value("beforeUSN") : std::nullopt, feedLibrary.usn);
    XValue entries = XValue::List("activityFeed");
    for (const Activity& a : feedLibrary.activity) {
      // The lower bound is exclusive and the upper inclusive: after 3 and before 6 gives the
      // entries 4, 5 and 6. A client can thus pass its last highUSN as the next afterUSN without
      // seeing an entry twice.
      if (a.usn <= after || a.usn > before) continue;
      entries.children.push_back(XValue::Map(
          "", {XValue::Val("uid", a.uid), XValue::Val("object_guid", a.objectGuid),
               XValue::Val("object_type", a.objectType), XValue::Val("action", a.action),
               XValue::Val("date", str(a.date)), XValue::Val("user_full_name", a.userFullName),
               XValue::Val("usn", str(a.usn)), XValue::Val("count", "1"),
               XValue::Val("name", a.name)}));
    }
    const auto count = static_cast<std::int64_t>(entries.children.size());
    // Low and high repeat the bounds used for the filter, not the USNs of the first and last
    // entry. An empty feed reports zero for both.
    XValue feed = XValue::Map("", {XValue::Val("lowUSN", count ? str(after) : "0"),
                                   XValue::Val("highUSN", count ? str(before) : "0"),
                                   XValue::Val("activityCount", str(count)), entries});
    return {ok({feed})};
  }
  if (w == "RetractionWatch.getStatus") {
    return {ok({XValue::Map(
        "", {XValue::Val("total", str(static_cast<std::int64_t>(account.retractions.size()))),
             XValue::Val("highUsn", account.retractionHighUsn)})})};
  }
  if (w == "RetractionWatch.getRetractionWatch") {
    // The identifiers sit in the first map among the arguments, whatever its name. Missing lists
    // count as empty and match nothing.
    const XmlNode* ids = arguments ? arguments->Child("map") : nullptr;
    const std::vector<std::string> dois = listTexts(ids ? ids->Named("list", "doi") : nullptr);
    const std::vector<std::string> pmids = listTexts(ids ? ids->Named("list", "pmid") : nullptr);
    XValue data = XValue::List("data");
    for (const Retraction& r : account.retractions) {
      // True when the notice has the key and its value is among those wanted. The comparison is
      // exact, so a DOI in other letter case does not match.
      auto has = [&](const char* key, const std::vector<std::string>& wanted) {
        auto it = r.values.find(key);
        return it != r.values.end() &&
               std::find(wanted.begin(), wanted.end(), it->second) != wanted.end();
      };
      // Either identifier is enough, and a notice matching both is still listed once.
      if (!has("originalPaperDoi", dois) && !has("originalPaperPubmedId", pmids)) continue;
      XValue notice = XValue::Map("");
      for (const auto& [k, v] : r.values)
        notice.children.push_back(XValue::Val(k, v));
      XValue reasons = XValue::List("reason");
      for (const std::string& reason : r.reasons)
        reasons.children.push_back(XValue::Val("", reason));
      notice.children.push_back(reasons);
      data.children.push_back(notice);
    }
    return {ok({XValue::Map("", {data})})};
  }
  // End of the chain: a name that no handler took is answered with a fault, not with an empty
  // reply.
  fail("Server.noSuchFunction", "The service has no function \"" + w + "\".");
}

// Answers one page of changes. The client repeats the call with chunkHighUSN as the next afterUSN.
// With entries at 3, 5 and 9, a count of 12 and maxEntries 2, the pages end at 5 and 9, and a
// third, empty one ends at 12.
FunctionOutcome SyncTestAccount::Call::chunk() {
  const std::int64_t after = number(value("afterUSN"), 0);
  // At least one entry must be allowed. With zero the list would be cut to nothing, the high mark
  // would jump to the library's count, and the client would take the skipped changes as received.
  const std::int64_t maxEntries = std::max<std::int64_t>(1, number(value("maxEntries"), 1000));
  const XmlNode* filter = map("filter");
  // A missing filter or a missing value counts as not set, since an empty optional does not equal
  // "1".
  auto flag = [&](const char* name) { return filter && filter->Value(name) == std::string("1"); };
  const bool references = flag("includeReferences");
  const bool groups = flag("includeAllGroups");
  const bool sets = flag("includeGroupSets");
  // Removals are sent when the client states "0" here; leaving the value out means that they are
  // excluded.
  const bool expunged = filter && filter->Value("excludeExpungedItems") == std::string("0");
  const bool content = flag("includeAllReferenceBiblioContent");

  // Everything of the asked families after the USN, in ascending USN, at most maxEntries.
  struct Entry {
    std::int64_t usn;
    // From 3 on this is the value of Expunged::Kind plus 3, taken off again when the GUID is put
    // into its list.
    int kind;  // 0 group, 1 set, 2 reference, 3.. expunged kinds
    std::string guid;
  };
  // Holds just number, kind and GUID, so that items of different types can be sorted and cut
  // together before the larger reply values are built.
  std::vector<Entry> entries;
  if (groups)
    for (const auto& [guid, g] : library->groups)
      if (g.usn > after) entries.push_back({g.usn, 0, guid});
  if (sets)
    for (const auto& [guid, s] : library->groupSets)
      if (s.usn > after) entries.push_back({s.usn, 1, guid});
  if (references)
    for (const auto& [guid, r] : library->references)
      if (r.usn > after) entries.push_back({r.usn, 2, guid});
  if (expunged) {
    for (const Expunged& e : library->expunged) {
      if (e.usn <= after) continue;
      // Removals follow the family they belong to: groups and sets have their own flags, and the
      // rest, such as files, figures and comments, go with the references.
      const bool wanted =
          (e.kind == Expunged::Kind::group && groups) ||
          (e.kind == Expunged::Kind::groupSet && sets) ||
          (e.kind != Expunged::Kind::group && e.kind != Expunged::Kind::groupSet && references);
      if (wanted) entries.push_back({e.usn, 3 + static_cast<int>(e.kind), e.guid});
    }
  }
  // The families were collected one after the other in map order. Paging depends on this sort:
  // cutting an unsorted list would drop entries below the reported high mark, and the client would
  // not ask for those again.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.usn < b.usn; });
  // What is cut off has higher USNs than what stays, so the next page picks it up.
  if (static_cast<std::int64_t>(entries.size()) > maxEntries)
    entries.resize(static_cast<std::size_t>(maxEntries));
  // The last chunk is the one that reaches the library's count; an empty one is last.
  const std::int64_t high = entries.empty() ? library->usn : entries.back().usn;

  XValue groupList = XValue::List("groups");
  XValue setList = XValue::List("groupsets");
  XValue referenceList = XValue::List("references");
  // Indexed by the integer value of Expunged::Kind, so the order here must match the enumerators,
  // and a new kind needs a list of its own.
  XValue gone[6] = {XValue::List("expungedReferences"),      XValue::List("expungedGroups"),
                    XValue::List("expungedGroupSets"),       XValue::List("expungedFileResources"),
                    XValue::List("expungedFigureResources"), XValue::List("expungedComments")};
  for (const Entry& e : entries) {
    if (e.kind == 0) {
      const Group& g = library->groups.at(e.guid);
      groupList.children.push_back(XValue::Map(
          "",
          {XValue::Val("guid", g.guid), XValue::Val("name", g.name),
           XValue::Val("updateSequenceNum", str(g.usn)), XValue::Val("parentGuid", g.parentGuid),
           XValue::Val("isShared", g.sharedWith.empty() ? "0" : "1"),
           XValue::Val("created", str(g.created)), XValue::Val("updated", str(g.updated)),
           XValue::Val("spec", g.spec), XValue::Val("type", g.type)}));
    } else if (e.kind == 1) {
      const GroupSet& s = library->groupSets.at(e.guid);
      setList.children.push_back(XValue::Map(
          "", {XValue::Val("guid", s.guid), XValue::Val("position", s.position),
               XValue::Val("name", s.name), XValue::Val("updateSequenceNum", str(s.usn)),
               XValue::Val("created", str(s.created)), XValue::Val("updated", str(s.updated))}));
    } else if (e.kind == 2) {
      // Passes the client's USN along, so each reference tells whether its content is newer than
      // what the client has.
      referenceList.children.push_back(
          referenceValue(library->references.at(e.guid), content, after));
    } else {
      gone[e.kind - 3].children.push_back(XValue::Val("", e.guid));
    }
  }
  XValue chunkMap = XValue::Map("", {XValue::Val("chunkHighUSN", str(high))});
  // The order in which the lists appear in the reply. Empty ones are omitted, so a chunk without
  // changes holds its high mark alone.
  for (XValue* list : {&groupList, &setList, &referenceList, &gone[1], &gone[2], &gone[0], &gone[3],
                       &gone[4], &gone[5]})
    if (!list->children.empty()) chunkMap.children.push_back(*list);
  return {ok({chunkMap})};
}

// Creates or updates a file or a figure; the two differ in the argument's name, the GUID prefix,
// the flag and the name in the feed. The attachment, the storage limit and the reference are
// checked before the library is touched.
FunctionOutcome SyncTestAccount::Call::resource(bool figure, bool create) {
  writable();
  const XmlNode* sent = map(figure ? "figureResource" : "fileResource");
  if (!sent) fail("Server.missingArgument", "The request lacks its resource.");
  std::string data;
  if (const XmlNode* include = sent->Child("include")) {
    const std::string* href = include->Attribute("href");
    std::string id = href ? *href : "";
    // The href names an attachment of the same request: "cid:a1" looks up "a1", and an href
    // without the prefix is looked up as it stands.
    if (id.rfind("cid:", 0) == 0) id = id.substr(4);
    auto it = context.attachments.find(id);
    if (it == context.attachments.end())
      fail("Server.missingAttachment", "The request names an attachment it does not carry.");
    data = it->second;
  }
  std::int64_t stored = 0;
  for (const auto& [guid, r] : library->resources)
    stored += static_cast<std::int64_t>(r.data.size());
  // Filling the storage exactly is allowed: with a limit of 100 and 80 stored, 20 more bytes pass
  // and 21 fault.
  if (stored + static_cast<std::int64_t>(data.size()) > account.storageLimit)
    fail(kStorageLimitExceeded, "The account's file storage is full.");
  const std::string referenceGuid = require(sent, "referenceGuid");
  if (!library->references.count(referenceGuid))
    fail("Server.invalidReferenceGuid", "There is no reference with that GUID.");
  Resource* r = nullptr;
  if (create) {
    Resource fresh;
    fresh.guid = account.newGuid(figure ? "fig" : "file");
    fresh.figure = figure;
    // Points at the stored copy, so the assignments shared with the update path below reach the
    // library.
    r = &library->resources.emplace(fresh.guid, fresh).first->second;
  } else {
    r = &find(library->resources, require(sent, "guid"), "Server.invalidResourceGuid");
  }
  r->referenceGuid = referenceGuid;
  r->name = require(sent, "name");
  r->data = data;
  r->updated = account.Now();
  r->usn = nextUsn();
  // The reference's list of resources changed: it comes again in the next chunks.
  library->references.at(referenceGuid).usn = nextUsn();
  record(figure ? "FIGURE_RESOURCE" : "FILE_RESOURCE", create ? "CREATE" : "UPDATE", r->guid,
         r->usn, r->name);
  // The reply gives the resource's own USN, not the higher one its reference has just received.
  // The key is "updateSequenceNum" for an update and "updateSequenceNumber" for a creation.
  if (!create) return {usnReply(r->usn)};
  return {ok({XValue::Map("", {XValue::Val("guid", r->guid), XValue::Val("name", r->name),
                               XValue::Val("referenceGuid", r->referenceGuid),
                               XValue::Val("updateSequenceNumber", str(r->usn))})})};
}

// Comments: asked for by their GUIDs; made, changed and deleted a list at a time. A new or
// changed comment is answered as getComments answers, and gives its reference a new USN.
FunctionOutcome SyncTestAccount::Call::comments() {
  const std::string& w = wireName;
  const std::int64_t now = account.Now();
  // The full form of a comment, with text and style. It names its USN "updateSequenceNumber",
  // while the short form inside a reference uses "updateSequenceNum".
  auto commentValue = [](const Comment& c) {
    return XValue::Map(
        "", {XValue::Val("guid", c.guid), XValue::Val("updateSequenceNumber", str(c.usn)),
             XValue::Val("comment", c.text), XValue::Val("styleRun", c.styleRun),
             XValue::Val("updated", str(c.updated)), XValue::Val("created", str(c.created))});
  };
  XValue answered = XValue::List("");
  if (w == "ReferenceStore.getComments" || w == "ReferenceStore.expungeComments") {
    const XmlNode* args = arguments ? arguments->Child("map") : nullptr;
    const XmlNode* guidList = args ? args->Named("list", "guidList") : nullptr;
    const std::vector<std::string> guids = listTexts(guidList);
    if (w == "ReferenceStore.getComments") {
      // Reading is strict, and one unknown GUID faults the whole request; deleting, further down,
      // passes over unknown ones.
      for (const std::string& guid : guids)
        answered.children.push_back(
            commentValue(find(library->comments, guid, "Server.invalidCommentGuid")));
      return {ok({answered})};
    }
    writable();
    for (const std::string& guid : guids) {
      auto it = library->comments.find(guid);
      if (it == library->comments.end()) continue;  // gone with its reference
      // Copied before the erase, which destroys the comment it is read from.
      const std::string referenceGuid = it->second.referenceGuid;
      library->comments.erase(it);
      // A deletion takes two numbers when the reference still exists: at count 4 the expunged
      // entry gets 5 and the reference 6. The second makes the reference come again in the next
      // chunks with its shorter comment list.
      const std::int64_t usn = nextUsn();
      library->expunged.push_back({Expunged::Kind::comment, guid, usn});
      if (auto r = library->references.find(referenceGuid); r != library->references.end())
        r->second.usn = nextUsn();
    }
    return {usnReply(library->usn)};
  }
  // Also catches other names that otherCalls sent here because they contain "Comments".
  if (w != "ReferenceStore.createComments" && w != "ReferenceStore.updateComments")
    fail("Server.noSuchFunction", "The service has no function \"" + w + "\".");
  writable();
  const bool create = w == "ReferenceStore.createComments";
  const XmlNode* details = map("commentDetails");
  const XmlNode* list = details ? details->Named("list", "commentList") : nullptr;
  if (!list) fail("Server.missingArgument", "The request lacks its comments.");
  // Comments are handled one by one in the order sent, and the answers keep that order, so a
  // client can match new GUIDs to the comments it sent.
  for (const XmlNode* sent : list->Children("map")) {
    Comment* c = nullptr;
    if (create) {
      Comment fresh;
      fresh.guid = account.newGuid("cmt");
      fresh.referenceGuid = require(sent, "referenceGuid");
      if (!library->references.count(fresh.referenceGuid))
        fail("Server.invalidReferenceGuid", "There is no reference with that GUID.");
      // The client's own creation time is kept if it sends one, which suits comments written
      // before the sync. Updates do not change it.
      fresh.created = number(sent->Value("created"), now);
      c = &library->comments.emplace(fresh.guid, fresh).first->second;
    } else {
      c = &find(library->comments, require(sent, "guid"), "Server.invalidCommentGuid");
    }
    c->text = require(sent, "comment");
    c->styleRun = sent->Value("styleRun").value_or("");
    c->updated = number(sent->Value("updated"), now);
    c->usn = nextUsn();
    // The lookup by at() relies on the reference being there: creation has checked it, and
    // expungeReferences removes the comments along with their reference.
    library->references.at(c->referenceGuid).usn = nextUsn();
    answered.children.push_back(commentValue(*c));
  }
  return {ok({answered})};
}

// Library functions work on the library named in their arguments and check its owner through
// ownLibrary. Group functions work on the library that signedIn chose, except listSharedGroups,
// which searches them all.
FunctionOutcome SyncTestAccount::Call::sharing() {
  const std::string& w = wireName;
  const XmlNode* details = map("Details");
  // Finds a member by the token given out with the invitation. It returns the stored member, so
  // the caller can change the permission in place.
  auto memberOf = [&](Library& lib, const std::string& token) -> Member& {
    for (Member& m : lib.members)
      if (m.token == token) return m;
    fail("Server.SharedLibrary.invalidToken", "No member has that token.");
  };
  // Faults unless the caller owns the library. One that has no owner yet gets its own id as owner,
  // since a library's id is its owner's uid; the comparison after that then holds for new
  // libraries too.
  auto ownLibrary = [&](const std::string& id) -> Library& {
    Library& lib = account.LibraryOf(id);
    if (lib.ownerUid.empty()) lib.ownerUid = id;
    if (lib.ownerUid != uid) fail(kAccessDenied, "Only the owner shares a library.");
    return lib;
  };
  if (w == "SharedLibrary.inviteMembers") {
    Library& lib = ownLibrary(require(details, "library_id"));
    // The message must be present, but its text is not used.
    require(details, "message");
    const bool ro = require(details, "readOnly") == "1";
    const std::vector<std::string> invited = listTexts(details->Named("list", "inviteList"));
    // An address the service cannot write to refuses the whole invitation.
    for (const std::string& email : invited)
      if (email.find('@') == std::string::npos || email.find('@') == 0 ||
          email.find('@') + 1 == email.size())
        fail("Server.SharedLibrary.invalidEmail", "\"" + email + "\" is not an e-mail address.");
    // Remembered rather than raised at once, so that the remaining addresses are still added
    // before the fault reports the mail failure.
    bool unsent = false;
    for (const std::string& email : invited) {
      // An address without an account is stored with an empty uid, and getLibraryDetails lists it
      // as an invitation rather than as a member.
      const User* user = account.FindUser(email);
      lib.members.push_back({email, user ? user->uid : "", account.newGuid("inv"), ro});
      unsent = unsent || email.ends_with(kUndeliverableDomain);
    }
    // The invitation stands; only its mail could not go.
    if (unsent)
      fail("Server.SharedLibrary.internalEmailException", "The invitation mail was not sent.");
    return {ok({})};
  }
  if (w == "SharedLibrary.listSharedLibraries") {
    XValue libraries = XValue::List("");
    // Membership is stored with the library and not with the user, so finding an account's shares
    // means going through all libraries.
    for (auto& [id, lib] : account.m_libraries)
      for (const Member& m : lib.members)
        if (m.uid == uid)
          libraries.children.push_back(
              XValue::Map("", {XValue::Val("owner", lib.ownerUid), XValue::Val("library_id", id),
                               XValue::Val("readOnly", m.readOnly ? "1" : "0")}));
    return {ok({libraries})};
  }
  if (w == "SharedLibrary.getLibraryDetails") {
    Library& lib = ownLibrary(require(arguments, "library_id"));
    XValue invites = XValue::List("inviteList");
    XValue members = XValue::List("memberList");
    for (const Member& m : lib.members) {
      // Someone counts as a member when the stored uid is set and the address still belongs to a
      // user; otherwise the entry is shown as an open invitation with its address.
      const User* u = account.FindUser(m.email);
      if (m.uid.empty() || !u)
        invites.children.push_back(
            XValue::Map("", {XValue::Val("invitee_email", m.email), XValue::Val("token", m.token),
                             XValue::Val("readOnly", m.readOnly ? "1" : "0")}));
      else
        members.children.push_back(XValue::Map(
            "", {XValue::Val("display_name", u->displayName), XValue::Val("token", m.token),
                 XValue::Val("readOnly", m.readOnly ? "1" : "0")}));
    }
    return {ok({XValue::List(
        "", {XValue::Map("", {XValue::Val("maxSeats", str(lib.maxSeats)), invites, members})})})};
  }
  if (w == "SharedLibrary.reinviteMember") {
    Library& lib = ownLibrary(require(details, "library_id"));
    const std::string email = require(details, "email");
    auto invited = std::find_if(lib.members.begin(), lib.members.end(),
                                [&](const Member& m) { return m.email == email; });
    if (invited == lib.members.end())
      fail("Server.SharedLibrary.noSuchInvitation", "There is no invitation for that address.");
    // Counts the repeated invitation; the member's token and permission stay the same.
    ++invited->invitationsSent;
    return {ok({})};
  }
  if (w == "SharedLibrary.revokeMember") {
    Library& lib = ownLibrary(require(details, "library_id"));
    Member& member = memberOf(lib, require(details, "token"));
    // Copied, because member refers to an element that is moved or destroyed during the erase
    // while the comparison still needs its token.
    const std::string token = member.token;
    std::erase_if(lib.members, [&](const Member& m) { return m.token == token; });
    return {ok({})};
  }
  if (w == "SharedLibrary.updateSharedLibraryPermission") {
    Library& lib = ownLibrary(require(details, "library_id"));
    // The right side of the assignment is evaluated first. A missing flag or an unknown token
    // therefore faults before anything has changed.
    memberOf(lib, require(details, "token")).readOnly = require(details, "readOnly") == "1";
    return {ok({})};
  }
  // Looks in the library of the request, so a group of another library gives the invalid GUID
  // fault.
  auto groupOwned = [&](const std::string& guid) -> Group& {
    return find(library->groups, guid, "Server.invalidGroupGuid");
  };
  if (w == "SharedLibrary.getSharedGroupDetails") {
    Group& group = groupOwned(require(arguments, "guid"));
    XValue members = XValue::List("members");
    for (const auto& [email, ro] : group.sharedWith)
      members.children.push_back(XValue::Map(
          "", {XValue::Val("shareeEmail", email), XValue::Val("readOnly", ro ? "1" : "0")}));
    return {ok({XValue::Map("", {XValue::Val("guid", group.guid), members})})};
  }
  if (w == "SharedLibrary.shareGroup") {
    Group& group = groupOwned(require(details, "guid"));
    // Optional here, unlike in the library functions: without the flag the group is shared with
    // permission to write.
    const bool ro = details->Value("readOnly") == std::string("1");
    // Sharing again with the same address replaces its permission and does not add a second entry.
    for (const std::string& email : listTexts(details->Named("list", "members")))
      group.sharedWith[email] = ro;
    // The new USN brings the group into the next chunks, where isShared turns to "1".
    group.usn = nextUsn();
    record("MEMBER", "CREATE", group.guid, group.usn, group.name);
    return {ok({})};
  }
  if (w == "SharedLibrary.listSharedGroups") {
    const User* me = user();
    XValue groups = XValue::List("");
    // Goes through the groups of all libraries, since a share is stored with the group under the
    // sharee's address. The owner is looked up once for each library to give the sharer's address.
    for (auto& [id, lib] : account.m_libraries) {
      const User* owner = nullptr;
      for (const User& u : account.m_users)
        if (u.uid == lib.ownerUid) owner = &u;
      for (const auto& [guid, g] : lib.groups) {
        // Without a user record there is no address to look for, so the end iterator stands in and
        // the group is skipped.
        auto it = me ? g.sharedWith.find(me->email) : g.sharedWith.end();
        if (it == g.sharedWith.end()) continue;
        groups.children.push_back(XValue::Map(
            "", {XValue::Val("sharerEmail", owner ? owner->email : ""), XValue::Val("guid", guid),
                 XValue::Val("name", g.name), XValue::Val("readOnly", it->second ? "1" : "0")}));
      }
    }
    return {ok({groups})};
  }
  if (w == "SharedLibrary.revokeSharedGroupMember") {
    Group& group = groupOwned(require(details, "guid"));
    // Removing an address that has no share does nothing and is answered as a success.
    group.sharedWith.erase(require(details, "shareeEmail"));
    return {ok({})};
  }
  if (w == "SharedLibrary.updateSharedGroupPermission") {
    Group& group = groupOwned(require(details, "guid"));
    const std::string email = require(details, "shareeEmail");
    // Needed because the index operator below would add an unknown address, and so share the group
    // with it, instead of reporting it.
    if (!group.sharedWith.count(email))
      fail("Server.SharedLibrary.noSuchMember", "The group is not shared with that address.");
    group.sharedWith[email] = require(details, "readOnly") == "1";
    return {ok({})};
  }
  fail("Server.noSuchFunction", "The service has no function \"" + w + "\".");
}

}  // namespace SyncTestService
