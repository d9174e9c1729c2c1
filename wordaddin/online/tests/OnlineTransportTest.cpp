// The online client's wire: the SOAP operations against a scripted loopback service, the
// HTTP retrieval with its redirects, TLS that is verified, and the address helpers.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <stdsoap2.h>

#include "formats/webcall/error/CSoapException.h"
#include "formats/webcall/testsupport/OnlineLibraryTestService.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/test/TempDir.h"
#include "wordaddin/online/HttpRetrieval.h"
#include "wordaddin/online/OnlineCalls.h"

namespace {

using Connection = WT::OZWebSoapServer<WT::olserverSoapBinding>;
using Online = SyncTestService::OnlineLibraryTestService;
using Answer = Online::Answer;

// The Location header is added only when a location is given, so a page made without one sends no
// redirect target. Both strings are taken by value and moved into the page.
SyncTestService::Page page(int status, std::string body, std::string location = {}) {
  SyncTestService::Page made;
  made.status = status;
  made.contentType = "text/plain";
  made.body = std::move(body);
  if (!location.empty()) made.headers.emplace_back("Location", std::move(location));
  return made;
}

// Binary mode keeps line endings as they were written. A file that cannot be opened reads as an
// empty string, so a test that looks for the absence of some text should first check that other
// text is present.
std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The next search starts one character after the last match, so overlapping matches count
// separately: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The code of the CSoapException the action throws; 0 when it throws none.
template <class Action>
int failureCode(Action action) {
  // Only CSoapException is caught; any other exception leaves the helper and fails the test. The
  // action's return value is dropped, so an error that is returned and not thrown also yields 0.
  try {
    action();
  } catch (const CSoapException& error) {
    return error.GetErrorCode();
  }
  return 0;
}

// Gives each test its own loopback service, scripted library and log folder. The member order
// matters: logs is built from scratch, and library is built on service, so each must be declared
// after the member it uses.
class OnlineTransport : public ::testing::Test {
 protected:
  // The options are process-wide, reached through static functions, so they are installed before
  // the test body creates its Connection.
  void SetUp() override {
    WT::OnlineTransportOptions options;
    options.connectTimeout = 10;
    options.receiveTimeout = 30;
    options.logFolder = logs;
    WT::OnlineTransportOptions::Install(options);
  }
  // Installing default options keeps this test's log folder, and the certificate the TLS test
  // adds, from carrying over into later tests of the same process.
  void TearDown() override { WT::OnlineTransportOptions::Install({}); }

  pf::test::TempDir scratch{"refloom-online-transport"};
  std::filesystem::path logs = scratch.path() / "Refloom Online";
  SyncTestService::Service service;
  Online library{service};
};

TEST_F(OnlineTransport, EachOperationSendsItsParametersAndReadsItsResult) {
  // The ampersand here and the angle brackets in the style name below are characters that XML text
  // has to escape, so getting the same strings back also checks that the client decodes them.
  library.SetAnswer("ApplicationUrl", Answer::Result(Online::TextResult(
                                          "ApplicationUrlResult", "https://app.example/a&b")));
  library.SetAnswer("IsSessionUserActive", Answer::Result(Online::TextResult("IsActive", "1")));
  library.SetAnswer("HelpUrl",
                    Answer::Result(Online::TextResult("HelpUrlResult", "https://help.example/")));
  library.SetAnswer("GetOutputStyles",
                    Answer::Result(Online::ArrayResult("GetOutputStylesResult",
                                                       {"Annals Harbour", "Numbered <3>"})));
  // The search result is markup inside the element, read byte for byte.
  library.SetAnswer("SearchLibrary",
                    Answer::Result(Online::RawResult(
                        "SearchLibraryResult",
                        "<SearchResponse><record id=\"1\">&amp;x</record></SearchResponse>")));
  // The last argument gives the response element a name that does not match the operation; the
  // client must still find the result inside it.
  library.SetAnswer(
      "FormatBibliography",
      Answer::Result(Online::RawResult("FormatBibliographyResult", "<RESPONSE/>"), "AnotherName"));
  library.SetAnswer("ExportEmbeddedLibrary",
                    Answer::Result(Online::TextResult("ExportEmbeddedLibraryResult", "7")));

  Connection connection;
  connection.SetEndPoint(service.Origin() + "/olserver");
  std::string url, help, search, formatted;
  int active = 0, exported = 0;
  WT::ArrayOfString styles;
  // The calls are asserted because the checks below read their outputs and pick recorded calls by
  // position. Adding or reordering a call here shifts those indexes.
  ASSERT_EQ(connection.ns1__ApplicationUrl(url), 0);
  ASSERT_EQ(connection.ns1__IsSessionUserActive("1.00", "mira@harbour.example", active), 0);
  ASSERT_EQ(connection.ns1__HelpUrl({"1.00", "1"}, help), 0);
  ASSERT_EQ(connection.ns1__GetOutputStyles("1.00", styles), 0);
  ASSERT_EQ(connection.ns1__SearchLibrary("1.00", "<q>a & b</q>", 1, search), 0);
  ASSERT_EQ(connection.ns1__FormatBibliography("1.00", "<REQUEST/>", formatted), 0);
  ASSERT_EQ(connection.ns1__ExportEmbeddedLibrary("1.00", "<lib/>", exported), 0);

  EXPECT_EQ(url, "https://app.example/a&b");
  EXPECT_EQ(active, 1);
  EXPECT_EQ(help, "https://help.example/");
  EXPECT_EQ(styles, (WT::ArrayOfString{"Annals Harbour", "Numbered <3>"}));
  // The entity is still "&amp;" here, whereas the ApplicationUrl text came back decoded: this
  // result is handed over as markup, not as a text value.
  EXPECT_EQ(search, "<SearchResponse><record id=\"1\">&amp;x</record></SearchResponse>");
  EXPECT_EQ(formatted, "<RESPONSE/>");  // under a response element of another name
  EXPECT_EQ(exported, 7);

  // Calls are recorded in the order made, so index 1 is IsSessionUserActive, 2 is HelpUrl and 4 is
  // SearchLibrary. The size is asserted first so that these indexes exist.
  const std::vector<Online::Call> calls = library.Calls();
  ASSERT_EQ(calls.size(), 7u);
  // The double quotes are part of the expected action value, as in
  // "urn:refloomweb/soapservices/olserver#HelpUrl" with its quotes.
  for (const Online::Call& call : calls)
    EXPECT_EQ(call.action, "\"urn:refloomweb/soapservices/olserver#" + call.operation + "\"");
  // A parameter that was not sent makes at() throw, which fails the test instead of comparing
  // against a default value.
  EXPECT_EQ(calls[1].parameters.at("username"), "mira@harbour.example");
  EXPECT_EQ(calls[2].arrays.at("parameters"), (std::vector<std::string>{"1.00", "1"}));
  // The query travels as escaped text, its markup intact once read.
  EXPECT_EQ(calls[4].parameters.at("xml"), "<q>a & b</q>");
  EXPECT_EQ(calls[4].parameters.at("searchOnlyShared"), "1");
  EXPECT_EQ(calls[4].envelope.find("xsi:type"), std::string::npos);
  // The message logs are on.
  EXPECT_NE(readWhole(logs / "SENT.log").find("ns1:SearchLibrary"), std::string::npos);
  EXPECT_NE(readWhole(logs / "RECV.log").find("SearchLibraryResult"), std::string::npos);
}

TEST_F(OnlineTransport, FaultsMissingResultsAndAMissingContextGiveTheirCodes) {
  Connection connection;
  connection.SetEndPoint(service.Origin() + "/olserver");
  library.QueueAnswer("SearchLibrary",
                      Answer::Fault("Server.Authorization.InvalidSession", "The session ended."));
  // The old text shows that the output is cleared even when the call fails; without it, an
  // untouched string would pass the check for empty.
  std::string result = "stale";
  EXPECT_EQ(connection.ns1__SearchLibrary("1.00", "<q/>", 0, result), 12);
  EXPECT_EQ(result, "");
  // The fault code is read from the connection's context after the call. It is searched, not
  // compared whole, so a prefix in front of the code does no harm.
  EXPECT_NE(
      std::string(*soap_faultcode(connection.soap)).find("Server.Authorization.InvalidSession"),
      std::string::npos);

  // No result element: the reset value and no error.
  library.SetAnswer("IsSessionUserActive", Answer::Result("<Other>4</Other>"));
  // The start value 9 differs both from the reset value 0 and from the 4 in the answer, so a
  // result of 0 shows that the output was reset and the unrelated element ignored.
  int active = 9;
  EXPECT_EQ(connection.ns1__IsSessionUserActive("1.00", "mira@harbour.example", active), 0);
  EXPECT_EQ(active, 0);

  WT::olserverSoapBinding bare;
  // The context is freed before the pointer is cleared, since clearing first would lose it. With
  // the pointer null, neither the call below nor the destructor of bare can reach the freed
  // context.
  soap_free(bare.soap);
  bare.soap = nullptr;
  std::string url;
  // The call must report the missing context through its return code, and the empty call list
  // shows that nothing was sent.
  EXPECT_EQ(bare.ns1__ApplicationUrl(url), 20);
  EXPECT_EQ(library.CallsOf("ApplicationUrl").size(), 0u);
}

// The chain is /one (302), /two (301), /three (307), /end (200): three redirects, hence four
// requests. The 308 page also names a target that exists, so its failure comes from the status and
// not from the address.
TEST_F(OnlineTransport, ThreeRedirectsAreFollowedAndLoggedAndA308Fails) {
  service.ServePage("/one", page(302, "", service.Origin() + "/two"));
  service.ServePage("/two", page(301, "", service.Origin() + "/three"));
  service.ServePage("/three", page(307, "", service.Origin() + "/end"));
  service.ServePage("/end", page(200, "arrived"));
  service.ServePage("/permanent", page(308, "", service.Origin() + "/end"));

  Connection connection;
  std::string content;
  EXPECT_EQ(WT::_http_get(connection.soap, service.Origin() + "/one", content), 0);
  EXPECT_EQ(content, "arrived");
  // The log is read before the failing requests below, so the counts cover this chain alone.
  const std::string log = readWhole(logs / "Redirects.log");
  // One start time is written per request, the first included, which is why the request for /end
  // carries the number 4.
  EXPECT_EQ(occurrences(log, "Start Time: "), 4u);
  EXPECT_NE(log.find("Connect/Redirect #4: " + service.Origin() + "/end"), std::string::npos);
  EXPECT_NE(log.find("Return Code: 302\n"), std::string::npos);
  EXPECT_NE(log.find("Return Code: 301\n"), std::string::npos);
  EXPECT_NE(log.find("Return Code: 307\n"), std::string::npos);
  // Only the last request ends with code 0; the three before it log their redirect status instead.
  EXPECT_EQ(occurrences(log, "Return Code: 0\n"), 1u);
  EXPECT_EQ(occurrences(log, "Received Content:\narrived\nReturn OK.\n"), 1u);

  EXPECT_EQ(failureCode(
                [&] { WT::_http_get(connection.soap, service.Origin() + "/permanent", content); }),
            308);
  // No page was set up under this path, and the HTTP status itself becomes the exception's code.
  EXPECT_EQ(
      failureCode([&] { WT::_http_get(connection.soap, service.Origin() + "/missing", content); }),
      404);
}

TEST_F(OnlineTransport, ARedirectStaysOnItsSchemeAndHost) {
  // The same loopback service under another host name stands for another host.
  service.ServePage("/relative", page(302, "", "/end"));
  // Both host names reach the same service, so a client that did follow this redirect would
  // receive /end and leave a second journal entry.
  service.ServePage("/away", page(302, "", service.Origin("localhost") + "/end"));
  service.ServePage("/end", page(200, "arrived"));

  Connection connection;
  std::string content;
  EXPECT_EQ(WT::_http_get(connection.soap, service.Origin() + "/relative", content), 0);
  EXPECT_EQ(content, "arrived");
  // Drops the requests of the /relative fetch, so the single entry expected below can only come
  // from /away.
  service.ClearJournal();
  EXPECT_EQ(
      failureCode([&] { WT::_http_get(connection.soap, service.Origin() + "/away", content); }),
      SoapError::kUntrustedAddress);
  const std::vector<SyncTestService::JournalEntry> journal = service.Journal();
  ASSERT_EQ(journal.size(), 1u) << "the other host is not asked";
  EXPECT_EQ(journal[0].path, "/away");
}

TEST_F(OnlineTransport, AFormIsPostedAndA307PostsItAgainWhereOtherRedirectsFetch) {
  service.ServePage("/see-other", page(303, "", service.Origin() + "/landing"));
  service.ServePage("/temporary", page(307, "", service.Origin() + "/again"));
  service.ServePage("/landing", page(200, "landed"));
  service.ServePage("/again", page(200, "posted again"));
  // The values are already URL-encoded: the password "ebb%204" is read by the service as "ebb 4",
  // the form compared further down.
  const std::string form = "func=slogin&username=mira%40harbour%2Eexample&password=ebb%204";

  Connection connection;
  std::string content;
  EXPECT_EQ(WT::_http_post_form(connection.soap, service.Origin() + "/see-other", form, content),
            0);
  EXPECT_EQ(content, "landed");
  EXPECT_EQ(WT::_http_post_form(connection.soap, service.Origin() + "/temporary", form, content),
            0);
  EXPECT_EQ(content, "posted again");

  struct Seen {
    std::string method, path, password;
  };
  std::vector<Seen> seen;
  // A request without a password field is recorded with an empty one, which is what the GET after
  // the 303 must show. The password must not appear in any request target either, where it would
  // be part of the address.
  for (const SyncTestService::JournalEntry& entry : service.Journal()) {
    const auto password = entry.form.find("password");
    seen.push_back({entry.method, entry.path,
                    password == entry.form.end() ? std::string() : password->second});
    EXPECT_EQ(entry.target.find("password"), std::string::npos) << entry.target;
  }
  // The loop below indexes expected by the position in seen, so the count has to match before it
  // runs.
  ASSERT_EQ(seen.size(), 4u);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"POST", "/see-other"}, {"GET", "/landing"}, {"POST", "/temporary"}, {"POST", "/again"}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, expected[i].first) << i;
    EXPECT_EQ(seen[i].path, expected[i].second) << i;
    // Both POSTs must carry the decoded password, including the one repeated after the 307, which
    // proves that the body was sent again and not just the method.
    EXPECT_EQ(seen[i].password, seen[i].method == "POST" ? "ebb 4" : "") << i;
  }
  // The log shows the form's password nowhere.
  const std::string sent = readWhole(logs / "SENT.log");
  // Finding another part of the form first proves that the log exists and holds the request; an
  // unreadable file would otherwise pass the absence check below.
  EXPECT_NE(sent.find("func=slogin"), std::string::npos);
  EXPECT_EQ(sent.find("ebb%204"), std::string::npos) << sent;
}

TEST_F(OnlineTransport, TlsIsVerifiedAgainstTheTrustedCertificates) {
  std::string certificate, key;
  // The certificate names both the host name and the loopback address, so the refusal below is due
  // to missing trust and not to a name that does not match.
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  SyncTestService::Service secure({certificate, key});
  secure.ServePage("/page", page(200, "secret"));
  Online secureLibrary(secure);
  secureLibrary.SetAnswer("ApplicationUrl",
                          Answer::Result(Online::TextResult("ApplicationUrlResult", "x")));

  std::string content;
  {
    // Not trusted: nothing is fetched, no call is made.
    Connection untrusted;
    // The fetch reports its failure by throwing, the SOAP call below by its return value. Both are
    // compared only with 0, so the test does not depend on a particular TLS error code.
    EXPECT_NE(
        failureCode([&] { WT::_http_get(untrusted.soap, secure.Origin() + "/page", content); }), 0);
    untrusted.SetEndPoint(secure.Origin() + "/olserver");
    std::string url;
    EXPECT_NE(untrusted.ns1__ApplicationUrl(url), 0);
    EXPECT_TRUE(secureLibrary.Calls().empty());
  }
  // Starting from the current options keeps the timeouts and log folder from SetUp; only the
  // trusted certificate changes.
  WT::OnlineTransportOptions options = WT::OnlineTransportOptions::Current();
  options.caFile = certificate;
  WT::OnlineTransportOptions::Install(options);
  // A new connection is made after the options are installed, and the same two requests that were
  // refused above must now succeed.
  Connection trusted;
  EXPECT_EQ(WT::_http_get(trusted.soap, secure.Origin() + "/page", content), 0);
  EXPECT_EQ(content, "secret");
  trusted.SetEndPoint(secure.Origin() + "/olserver");
  std::string url;
  EXPECT_EQ(trusted.ns1__ApplicationUrl(url), 0);
  EXPECT_EQ(url, "x");
}

// These helpers work on strings alone, so the test needs neither the fixture nor a service.
TEST(OnlineAddresses, SchemesHostsServiceAddressesAndEncoding) {
  // A missing scheme becomes https, while one that is present is kept, even ftp. The host name is
  // then taken without scheme, port or path, and text that is no address gives an empty name.
  EXPECT_EQ(WT::EnsureServerScheme("www.harbour.example"), "https://www.harbour.example");
  EXPECT_EQ(WT::EnsureServerScheme("ftp://files.harbour.example"), "ftp://files.harbour.example");
  EXPECT_EQ(WT::GetHostName("https://www.harbour.example:8443/app"), "www.harbour.example");
  EXPECT_EQ(WT::GetHostName("www.harbour.example/app"), "www.harbour.example");
  EXPECT_EQ(WT::GetHostName("not an address"), "");

  std::string address;
  // The path of the given address is replaced by the last argument while host and port stay:
  // /app/home on port 8443 becomes /wsdl?service=olserver on port 8443.
  ASSERT_TRUE(WT::GetWSDLAddress("https://www.harbour.example:8443/app/home", address,
                                 "/wsdl?service=olserver"));
  EXPECT_EQ(address, "https://www.harbour.example:8443/wsdl?service=olserver");
  ASSERT_TRUE(WT::GetWSDLAddress("www.harbour.example", address, "/wsdl?service=olserver"));
  EXPECT_EQ(address, "https://www.harbour.example/wsdl?service=olserver");
  for (const char* refused :
       {"bad address", "http://www.harbour.example", "https://www.harbour.example/\r\nX-Extra: 1",
        "ftp://harbour.example"})
    EXPECT_FALSE(WT::GetWSDLAddress(refused, address, "/wsdl?service=olserver")) << refused;

  // Where the account may go: https on the configured host, nothing that adds to a request.
  struct Place {
    const char* address;
    bool allowed;
  };
  for (const Place& p : {Place{"https://www.harbour.example/olserver", true},
                         Place{"https://WWW.Harbour.example:8443/olserver", true},
                         Place{"http://www.harbour.example/olserver", false},
                         Place{"https://www.harbour.example.tideswell.example/olserver", false},
                         Place{"https://tideswell.example/olserver", false},
                         Place{"https://www.harbour.example@tideswell.example/olserver", false},
                         Place{"https://spy@www.harbour.example/olserver", false},
                         Place{"https://www.harbour.example/olserver\r\nHost: x", false},
                         Place{"https://www.harbour.example/olserver\nhttps://x", false},
                         Place{"https://www.harbour.example/ol server", false},
                         Place{"/olserver", false}, Place{"", false}})
    EXPECT_EQ(WT::IsServiceAddress(p.address, "www.harbour.example"), p.allowed) << p.address;

  struct Case {
    const char* text;
    const char* encoded;
  };
  // Hyphen, dot, underscore and tilde are escaped too, though URLs allow them as they are, and a
  // space becomes %20, not a plus sign. Characters outside ASCII are escaped byte by byte: the two
  // UTF-8 bytes C3 A9 give %C3%A9.
  for (const Case& c :
       {Case{"mira vale", "mira%20vale"}, Case{"mira@harbour.example", "mira%40harbour%2Eexample"},
        Case{"Jos\xC3\xA9-9_~", "Jos%C3%A9%2D9%5F%7E"}})
    EXPECT_EQ(WT::EncodeURLSegment(c.text), c.encoded) << c.text;
}

}  // namespace
