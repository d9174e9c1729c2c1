#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/Status.h"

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
  std::string bytes;       // the record as the target sent it
  std::string diagnostic;  // a surrogate diagnostic instead of a record, as text
};

// A client of one catalogue target (Z39.50: Init, Search, Present, Close), blocking,
// each exchange bounded by the target's time-out.
class Z3950Client {
 public:
  Z3950Client() = default;
  Z3950Client(const Z3950Client&) = delete;
  Z3950Client& operator=(const Z3950Client&) = delete;
  ~Z3950Client();

  // Opens the connection and initialises the session.
  Store::Status connect(const ZTarget& target);
  // Searches the target's database; `hits` gets the result count.
  Store::Status search(const std::vector<ZTerm>& query, std::int64_t& hits);
  // Records from the result set, `start` counted from 1.
  Store::Status present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out);
  void close();
  bool connected() const { return m_fd >= 0; }

  // The last exchange's diagnostic text, when the target sent one.
  const std::string& lastDiagnostic() const { return m_diagnostic; }

  // The encodings the client sends (exposed for the tests' target and for logs).
  static std::string encodeInit(const ZTarget& target);
  static std::string encodeSearch(const ZTarget& target, const std::vector<ZTerm>& query);
  static std::string encodePresent(const ZTarget& target, std::int64_t start, std::int32_t count);

 private:
  Store::Status exchange(const std::string& request, std::string& response);
  Store::Status fail(std::int32_t code, const std::string& message);

  int m_fd = -1;
  ZTarget m_target;
  std::string m_diagnostic;
};

}  // namespace OZ::Remote
