#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OZ::Remote {

// Object identifiers of the record syntaxes and attribute sets the client names.
namespace Oid {
inline constexpr const char* kBib1 = "1.2.840.10003.3.1";
inline constexpr const char* kUsMarc = "1.2.840.10003.5.10";
inline constexpr const char* kUniMarc = "1.2.840.10003.5.1";
inline constexpr const char* kSutrs = "1.2.840.10003.5.101";
inline constexpr const char* kXml = "1.2.840.10003.5.109.10";
// The syntax's identifier for a name of the connection service's list; USMARC when unknown.
const char* recordSyntax(std::wstring_view name);
}  // namespace Oid

struct ZTarget {
  std::string host;
  std::uint16_t port = 210;
  std::string database = "Default";
  std::string recordSyntaxOid = Oid::kUsMarc;
  std::string elementSet = "F";
  // The character set of MARC records' values as the client's converter names it
  // ("marc8", "iso-8859-1"); the records come back in UTF-8. Empty: as sent. MARC-8 is
  // not applied to a MARC 21 record whose leader says UTF-8.
  std::string recordCharset;
  // Log-in: an open string, or user, group and password. Sent only when set.
  std::string openAuthentication;
  std::string userId;
  std::string groupId;
  std::string password;
  // Each exchange must finish within this time.
  std::chrono::milliseconds timeout{30000};
  // No answer may be longer than this: a hostile target cannot make us hold more.
  std::size_t maxMessage = 8 * 1024 * 1024;
};

// One term with its bib-1 attributes (type → value); a query joins terms in order.
struct ZTerm {
  std::vector<std::pair<int, int>> attributes;
  std::string term;  // UTF-8
  int op = 0;        // how it joins the terms before it: 0 and, 1 or, 2 and-not
};

struct ZRecord {
  std::string syntaxOid;
  std::string bytes;       // the record as the target sent it, or converted to UTF-8
  bool utf8 = false;       // the values were converted to UTF-8
  std::string diagnostic;  // a surrogate diagnostic instead of a record, as text
};

// How an exchange ended: code 0 done, kCancelled, or one of the remote connections' codes
// with a message for the user.
struct ZOutcome {
  static constexpr std::int32_t kCancelled = -1;
  std::int32_t code = 0;
  std::string message;
};

// A session with one catalogue target over the YAZ toolkit, which lives in a module of its
// own (engine/src/remote/yaz) loaded at the first connection. Each exchange waits at most
// the target's time-out and stops at once when the cancel flag is raised.
class ZoomSession {
 public:
  virtual ~ZoomSession() = default;
  virtual ZOutcome connect(const ZTarget& target, const std::atomic<bool>* cancel) = 0;
  // A query in prefix notation (PQF).
  virtual ZOutcome search(const std::string& pqf, std::int64_t& hits) = 0;
  // Records from the result set, `start` counted from 1.
  virtual ZOutcome present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out) = 0;
  virtual void close() = 0;
  virtual bool connected() const = 0;
};
using ZoomEntry = ZoomSession* (*)();
inline constexpr const char* kZoomEntry = "oz_remote_NewZoomSession";

}  // namespace OZ::Remote
