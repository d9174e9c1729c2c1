// The links web service against a loopback SOAP server: the initialisation finds the
// endpoint and the rules at the web server, references are found through the service and
// through the user's resolver, peers must be trusted, replies are capped, an authorization
// fault signs in once, and a malformed reply finds nothing without harm.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Http/HttpGet.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/CFindFullText.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"
#include "app/references/FindFullText/FullTextDownloadDelegate.h"
#include "app/references/FindFullText/FullTextLinksService.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "formats/webcall/testsupport/FullTextTestRules.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/Base64.h"
#include "pf/CookieStorage.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace Links = FullTextLinksService;
using LinksPage = SyncTestService::Page;

// The description's address, the service handlers and the journal checks share this path, so an
// endpoint can be compared with the server's origin plus this text.
constexpr char kServicePath[] = "/linksservices/1.0/service";

// The parts go in verbatim, so a caller passes well-formed XML or text that is already escaped.
// Logstring comes first in the response, so a reader cannot take the first child element as the
// answer.
std::string soapReply(const std::string& operation, const std::string& parts) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
             "<ns1:") +
         operation + "Response xmlns:ns1=\"" + Links::kNamespace + "\"><Logstring>ok</Logstring>" +
         parts + "</ns1:" + operation + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The fault code is what asks for a sign-in. The service handler of the sign-in test returns this
// page for a call without the session cookie.
const LinksPage kAuthorizationFault = {
    500,
    "text/xml",
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server.Authorization</faultcode>"
    "<faultstring>sign in first</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>"
    "</SOAP-ENV:Envelope>",
    {},
    false};

// The operation a request names in its action.
std::string operationOf(const SyncTestService::JournalEntry& call) {
  // The journal is searched by header names in lower case, here and for "cookie" further down.
  const auto action = call.headers.find("soapaction");
  if (action == call.headers.end()) return {};
  std::string text = action->second;
  std::erase(text, '"');
  // The operation follows the '#'. Without a '#', find gives npos, and npos + 1 wraps to 0, so the
  // whole text is returned.
  return text.substr(text.find('#') + 1);
}

// The reference id a request's record data names ("<id>...</id>").
std::string recordOf(const SyncTestService::JournalEntry& call) {
  // Only the first id counts. For "<id>L1</id>" the 4 skips the opening tag and the length comes
  // to 2. If the closing tag is lacking, the length is huge and substr stops at the end of the
  // body.
  const std::size_t start = call.body.find("<id>");
  if (start == std::string::npos) return {};
  return call.body.substr(start + 4, call.body.find("</id>") - start - 4);
}

// Puts one record around the links, which go in as they are, so a caller can also use it to build
// the text it expects back.
std::string linksReply(const std::string& links) {
  return "<links><record>" + links + "</record></links>";
}

// A library as the scheduler sees it: each reference's query names its id.
struct LinksLibrary : IFindFullTextRecSink {
  bool IsPaused() override { return false; }
  // The id written here comes back in the request's record data, where recordOf reads it. That is
  // how the server's handler knows which reference it is answering. The record itself is left as
  // it came.
  bool OnGetRec(const std::string& id, OZRecord&, std::string& queryText) override {
    queryText = "<?xml version=\"1.0\"?><records><record><id>" + id + "</id></record></records>";
    return true;
  }
  // The bytes are copied by their length, so a zero byte among them does not cut the stored file.
  // A later report for the same id replaces the earlier one.
  bool OnAttachFile(const std::string& id, const std::wstring&, const std::wstring&,
                    const char* data, long length, bool) override {
    results[id] = "Found PDF";
    stored[id] = std::string(data, static_cast<std::size_t>(length));
    return true;
  }
  bool OnAttachUrl(const std::string& id, const std::wstring&) override {
    results[id] = "Found URL";
    return true;
  }
  void OnNotFound(const std::string& id) override { results[id] = "Not Found"; }
  void OnRecComplete(const std::string&, bool) override {}
  // The batch test waits for this count to leave zero, so a batch that never reports its end fails
  // at the wait and not in the comparisons.
  void OnComplete() override { ++completions; }

  std::map<std::string, std::string> results, stored;
  int completions = 0;
};

struct FullTextLinksServiceTest : ::testing::Test {
  // The timer stops first, so that no tick runs idle tasks while the rest is taken down. All that
  // follows is shared by the whole process and would otherwise reach the next test. The destructor
  // also runs when an ASSERT leaves a test early, which clean-up at the end of a test body would
  // not.
  ~FullTextLinksServiceTest() override {
    idleTimer->invalidate();
    CFindFullTextTasks::ResetForTesting();
    CFindFullTextTasks::SetWebServerForTesting({});
    ScrapingRules::ResourceCopyPath().clear();
    FullTextDownloadDelegate::DefaultOptions() = {};
    Links::DefaultOptions() = {};
    Common::Preferences::strOpenURLPath = L"";
    pf::CookieStorage::shared().clear();
  }

  // Trusts the certificate for every download and call of the process.
  void trust(const std::string& certificate) {
    // Downloads and service calls each have their own defaults, so the certificate has to be named
    // in both.
    FullTextDownloadDelegate::DefaultOptions().caFile = certificate;
    Links::DefaultOptions().caFile = certificate;
  }

  // The web server's service description, naming its endpoint.
  static void serveDescription(SyncTestService::Service& server) {
    // The address carries the origin of the running server, so an endpoint equal to that origin
    // plus kServicePath shows that the description was read.
    server.ServePage(
        Links::kDescriptionPath,
        {200,
         "text/xml",
         "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
         "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><wsdl:service "
         "name=\"linksservices\"><wsdl:port><wsdlsoap:address location=\"" +
             server.Origin() + kServicePath + "\"/></wsdl:port></wsdl:service></wsdl:definitions>",
         {},
         false});
  }

  // What the program's idle handler does between events.
  static void idle() {
    // Each call starts a new round and then runs tasks until none asks to go on. The timer calls
    // this, and so does the batch test's wait.
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  }

  // Members are destroyed in reverse order, so the runtime, declared first, outlives the timer and
  // the scratch directory.
  pf::test::TestRuntime runtime;
  // The program's idle timer: a report can hand the idle tasks the work that starts the
  // next request.
  pf::Ref<pf::Timer> idleTimer = pf::Timer::scheduled(0.05, true, [](pf::Timer&) { idle(); });
  pf::test::TempDir scratch;
  // A clock for domain access that moves on by 1 at each reading. Time passes as often as it is
  // asked for, without real waiting.
  double now = 1000;
};

// References found only through the links service: a PDF link, a publisher page, and an
// OpenURL link answered by the user's resolver; over plain HTTP and over HTTPS.
TEST_F(FullTextLinksServiceTest, ABatchIsFoundThroughTheLinksServiceAndTheResolver) {
  // Each id takes its own way: L1 has a direct PDF link, L2 goes through a landing page, O1 is
  // known to GetOpenURL alone, N1 has no links, M1 gets an escaped reply cut short and M2 an
  // envelope cut short. The bad replies share a batch with the good ones, so they must not stop
  // the others.
  std::string certificate, key;
  // The certificate names both the host name and the loopback address, so it fits whichever of the
  // two an origin uses. It is made once and serves the whole test.
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    SyncTestService::Service server(secure ? SyncTestService::Service::Options{certificate, key, 0}
                                           : SyncTestService::Service::Options{});
    if (secure) trust(certificate);
    const std::string origin = server.Origin();
    // Shipped rules know no service: what is found here comes through the links service.
    SyncTestService::FullTextRulesParts shipped;
    shipped.services = "";
    scratch.write("shipped.b64",
                  pf::base64Encode(SyncTestService::FullTextRulesDocument(origin, shipped)));
    ScrapingRules::ResourceCopyPath() = (scratch / "shipped.b64").wstring();
    SyncTestService::FullTextRulesParts served;
    // O1 needs both services: GetFullText answers it with an empty list, and GetOpenURL gives it a
    // link.
    served.services =
        R"(<service order="1" type="Orvik Links"/><service order="2" type="Orvik OpenURL"/>)";
    const std::string signature = SyncTestService::FullTextPdfSignature("on-got-links");
    served.signatures = signature;
    // In base64 the rules document can stand inside the signature element without its own markup
    // mixing with the reply's.
    const std::string rules =
        pf::base64Encode(SyncTestService::FullTextRulesDocument(origin, served));

    serveDescription(server);
    // Each file's bytes end with its name, so the check of the stored files also notices a PDF
    // attached to the wrong reference.
    for (const char* name : {"L1", "L2", "O1"})
      server.ServePage(std::string("/files/") + name + ".pdf",
                       {200, "application/pdf", std::string("%PDF-1.4 ") + name, {}, false});
    // The link is relative, so it has to be resolved against the landing page's address before
    // L2's file can be fetched.
    server.ServePage("/landing/L2",
                     {200, "text/html", "<a href=\"/files/L2.pdf\">PDF</a>", {}, false});
    // The resolver gives the same answer whatever it is asked. The address it was asked by is
    // checked afterwards in the journal.
    server.ServeCalls("/resolver", [origin](const SyncTestService::JournalEntry&) {
      return LinksPage{
          200,
          "text/xml",
          "<answer kind='full text'><link href='" + origin + "/files/O1.pdf'/></answer>",
          {},
          false};
    });
    // Answers by operation and record id. A pair not named here falls through to "<links/>", so N1
    // gets an empty list from both operations and ends as not found.
    server.ServeCalls(kServicePath, [&](const SyncTestService::JournalEntry& call) {
      const std::string operation = operationOf(call), id = recordOf(call);
      // The rules are answered before the ids are looked at, as this operation is not about a
      // single reference.
      if (operation == "GetFullTextSignature")
        return LinksPage{200,
                         "text/xml",
                         soapReply(operation, "<FullTextSignature><xml><signature>" + rules +
                                                  "</signature></xml></FullTextSignature>"),
                         {},
                         false};
      std::string links;
      if (operation == "GetFullText" && id == "L1")
        links = linksReply("<link class=\"pdf\" href=\"" + origin + "/files/L1.pdf\"/>");
      else if (operation == "GetFullText" && id == "L2")
        links = linksReply("<link class=\"provider-html\" href=\"" + origin + "/landing/L2\"/>");
      else if (operation == "GetFullText" && id == "M1")
        links = "&lt;links&gt;&lt;record&gt;&lt;link class=";  // cut short
      else if (operation == "GetFullText" && id == "M2")
        return LinksPage{200, "text/xml", "<SOAP-ENV:Envelope><SOAP-ENV:Body>", {}, false};
      else if (operation == "GetOpenURL" && id == "O1")
        links = linksReply("<link class=\"provider-html\" type=\"openurl\" href=\"" + origin +
                           "/resolver?rft_id=doi:10.5555/O1#\"/>");
      else
        links = "<links/>";
      // The element around the links depends on the operation, so the OpenURL answer arrives under
      // another name than the full text one.
      const std::string part = operation == "GetOpenURL" ? "OpenURLLinks" : "FullTextLinks";
      return LinksPage{200,
                       "text/xml",
                       soapReply(operation, "<" + part + ">" + links + "</" + part + ">"),
                       {},
                       false};
    });
    // The state is dropped before the clock and the web server are set, so that this pass starts
    // afresh with its own server and does not go on with an endpoint of the pass before.
    CFindFullTextTasks::ResetForTesting();
    CFindFullTextTasks::SetDomainAccessClock([this] { return now += 1; });
    CFindFullTextTasks::SetWebServerForTesting(pf::utf8ToWideReplacing(origin));
    // Nothing needs to answer at this address. It only travels to the service as the BaseURL, and
    // the link that comes back points to "/resolver" on the loopback server.
    Common::Preferences::strOpenURLPath = L"https://campus.example/openurl";

    LinksLibrary library;
    const std::vector<std::string> ids = {"L1", "L2", "O1", "N1", "M1", "M2"};
    CFindFullTextTasks::AddRecordIds(&library, ids);
    // The idle work also runs each time the condition is checked, so the batch advances between
    // ticks of the timer.
    ASSERT_TRUE(runtime.driver().runUntil([&] {
      idle();
      return library.completions > 0;
    }));
    EXPECT_EQ(CFindFullTextTasks::LinksEndpoint(), origin + kServicePath);
    // The whole map is compared, so a missing reference or a result for an unknown id fails as
    // well as a wrong outcome.
    EXPECT_EQ(library.results, (std::map<std::string, std::string>{{"L1", "Found PDF"},
                                                                   {"L2", "Found PDF"},
                                                                   {"O1", "Found PDF"},
                                                                   {"N1", "Not Found"},
                                                                   {"M1", "Not Found"},
                                                                   {"M2", "Not Found"}}));
    for (const char* name : {"L1", "L2", "O1"})
      EXPECT_EQ(library.stored[name], std::string("%PDF-1.4 ") + name);
    // The resolver's link was adjusted by the rules before it was read.
    std::string resolverTarget;
    // If the resolver was never asked, the target stays empty and the check below fails too.
    for (const auto& call : server.Journal())
      if (call.path == "/resolver") resolverTarget = call.target;
    // The service's link has "rft_id=doi:10.5555/O1#", while the request must show "rft_id=info".
    // Finding it proves that the link was rewritten on the way and not followed as it came.
    EXPECT_NE(resolverTarget.find("rft_id=info"), std::string::npos) << resolverTarget;
    // The user's resolver went as escaped text, the record data as the record's XML.
    for (const auto& call : server.Journal()) {
      if (operationOf(call) != "GetOpenURL") continue;
      EXPECT_NE(call.body.find("<BaseURL>https://campus.example/openurl</BaseURL>"),
                std::string::npos);
      // The query text of LinksLibrary begins with an XML declaration. Here "<xml>" follows
      // directly on "<RecordData>", so the declaration must be gone from the request, and the root
      // must stand around the records.
      EXPECT_NE(call.body.find("<RecordData><xml><records><record><id>"), std::string::npos);
    }
    // The tasks were given a pointer to the library, and the library and the server both end with
    // this pass, so the tasks are reset while the two still exist.
    CFindFullTextTasks::ResetForTesting();
    // The statistics do not depend on the transport, so they are looked at in the plain HTTP pass
    // alone.
    if (secure) continue;

    // The cut reply is logged in the reference's statistics.
    ScrapingRules linksOnly;
    // The document is given here as plain text, without the base64 of the shipped copy and the
    // signature reply.
    ASSERT_TRUE(linksOnly.InitFromText(SyncTestService::FullTextRulesDocument(origin, served)));
    CFullTextDomainAccessMgr access([this] { return now += 1; });
    access.SetRules(linksOnly.domainAccess);
    // The shared data points to the rules and the access manager, so both are declared before the
    // engine and outlive it.
    CFindFullTextEngine::Shared shared;
    shared.rules = &linksOnly;
    shared.access = &access;
    shared.linksEndpoint = origin + kServicePath;
    LinksLibrary alone;
    // An engine run by itself, without the scheduler, leaves its statistics within the test's
    // reach. The endpoint is handed to it directly, so no description is fetched for it.
    CFindFullTextEngine engine(&alone, "M1", OZRecord(),
                               "<records><record><id>M1</id></record></records>", L"M1.pdf", 99,
                               shared);
    // With no scheduler at work, the test has to refresh domain access itself before each step.
    // The loop ends when the engine says it is finished.
    ASSERT_TRUE(runtime.driver().runUntil([&] {
      access.Refresh();
      return engine.RunTaskLoop();
    }));
    EXPECT_EQ(alone.results["M1"], "Not Found");
    std::string stats;
    engine.Stats().GetStatsText(1, -1, "", stats);
    EXPECT_NE(stats.find("Unexpected Orvik Links result"), std::string::npos) << stats;
  }
}

// What a task's calls answered.
struct RecordingCalls final : CFindFullText {
  // The task has no library behind it: the base class gets a null sink, and the overrides keep
  // what the test needs.
  RecordingCalls() : CFindFullText(nullptr) {}
  void DownloadClear(std::uint64_t, const std::wstring&, const std::wstring&, const std::wstring&,
                     long) override {}
  void DownloadAppend(const char*, std::uint32_t) override {}
  bool DownloadCanRedirect(const std::wstring&) override { return true; }
  void DownloadError(const std::wstring&, const std::wstring&) override {}
  void DownloadComplete() override {}
  // The three results share one field, since each task here makes one query. The field stays empty
  // if no result is given or if the result is empty.
  void SetQueryLinksServiceResult(const std::string& text) override { reply = text; }
  void SetQueryOpenURLResult(const std::string& text) override { reply = text; }
  void SetGetSignaturesResult(const char* bytes, std::size_t count) override {
    reply.assign(bytes, count);
  }
  void SetTaskComplete() override { done = true; }

  std::string reply;
  bool done = false;
};

// The first call is refused with the fault, the task asks for the sign-in address, fetches that
// page, which sets the cookie, and repeats its call. The journal has to show exactly these four
// requests.
TEST_F(FullTextLinksServiceTest, AnAuthorizationFaultSignsInOnceAndRecordTextStaysData) {
  SyncTestService::Service server;
  const std::string origin = server.Origin();
  int asked = 0;
  // The sign-in page grants a session by a cookie; the service refuses calls without it.
  server.ServePage(
      "/signin",
      {200, "text/html", "welcome", {{"Set-Cookie", "session=granted; Path=/; HttpOnly"}}, false});
  server.ServeCalls(kServicePath, [&](const SyncTestService::JournalEntry& call) {
    const std::string operation = operationOf(call);
    // This is answered before the cookie is looked at. If it needed the session too, signing in
    // could never begin.
    if (operation == "AuthenticationUrl")
      return LinksPage{
          200,
          "text/xml",
          soapReply(operation, "<AuthenticationUrl>" + origin + "/signin</AuthenticationUrl>"),
          {},
          false};
    // Counts the calls that need a session, refused or not: one before the sign-in and one after
    // it make the 2 expected below.
    ++asked;
    const auto cookie = call.headers.find("cookie");
    // The comparison is exact, so the cookie must come back as its name and value alone, without
    // the Path and HttpOnly attributes.
    if (cookie == call.headers.end() || cookie->second != "session=granted")
      return kAuthorizationFault;
    return LinksPage{200,
                     "text/xml",
                     soapReply(operation, "<FullTextLinks>" + linksReply("<link class=\"pdf\"/>") +
                                              "</FullTextLinks>"),
                     {},
                     false};
  });
  const std::string endpoint = origin + kServicePath;
  // Uses a new task for each query and waits for its end. A query that is refused without being
  // sent must therefore still report completion, or the wait fails.
  const auto query = [&](const std::string& text) {
    RecordingCalls task;
    task.QueryLinksService(text, endpoint);
    EXPECT_TRUE(runtime.driver().runUntil([&] { return task.done; }));
    return task.reply;
  };

  // The served link closes itself, while the expected text has a separate end tag: the result is
  // written out again from the parsed reply and not cut from its bytes.
  EXPECT_EQ(query("<records><record><id>a</id></record></records>"),
            linksReply("<link class=\"pdf\"></link>"));
  std::vector<std::string> calls;
  for (const auto& call : server.Journal())
    calls.push_back(call.path == kServicePath ? operationOf(call) : call.path);
  EXPECT_EQ(calls, (std::vector<std::string>{"GetFullText", "AuthenticationUrl", "/signin",
                                             "GetFullText"}));
  EXPECT_EQ(asked, 2);
  // The credentials go as XML, with the client id.
  EXPECT_NE(server.Journal().front().body.find(
                "<Credentials><credentials><credential type=\"ClientID\">"
                "Q7xKpL2vRt9NmWc4HsDyB8e</credential></credentials></Credentials>"),
            std::string::npos);

  // A query without records, or whose text would close the request's elements, is not sent.
  server.ClearJournal();
  EXPECT_EQ(query("<record>no records</record>"), "");
  // This text begins and ends like a proper list of records, so looking at its two ends would not
  // be enough to refuse it.
  EXPECT_EQ(query("<records></RecordData><Credentials>x</Credentials><RecordData></records>"), "");
  EXPECT_TRUE(server.Journal().empty());
}

// What the process's cookies send: downloads send a host's own cookies back to it; a call
// sends the cookies of its endpoint's host in name order, case aside; no other host gets them.
TEST_F(FullTextLinksServiceTest, CookiesGoBackOnlyToTheirHostAndCallsSendThemInNameOrder) {
  SyncTestService::Service server;
  // The last cookie is limited to "/files". It goes with "/files/x" but not with the service path.
  // The others hold for every path of the host.
  server.ServePage("/set", {200,
                            "text/html",
                            "set",
                            {{"Set-Cookie", "b=1; Path=/"},
                             {"Set-Cookie", "A=2; Path=/"},
                             {"Set-Cookie", "c=3; Path=/"},
                             {"Set-Cookie", "deep=4; Path=/files"}},
                            false});
  server.ServePage("/files/x", {200, "text/plain", "x", {}, false});
  server.ServeCalls(kServicePath, [&](const SyncTestService::JournalEntry& call) {
    return LinksPage{200,
                     "text/xml",
                     soapReply(operationOf(call), "<FullTextLinks><links/></FullTextLinks>"),
                     {},
                     false};
  });
  // Takes each response and throws its data away, since these downloads matter only for the
  // cookies they send and set.
  struct Discard final : HttpGetObserver {
    bool OnRedirect(const std::string&) override { return true; }
    bool OnResponse(std::uint64_t, const std::string&, const std::string&,
                    const std::string&) override {
      return true;
    }
    bool OnData(const char*, std::size_t) override { return true; }
  } discard;
  // The calls below succeed with this flag at false, whatever its name suggests. It is const, so
  // it cannot change during a request.
  const std::atomic<bool> going{false};
  std::string error;
  ASSERT_TRUE(HttpGet(server.Origin() + "/set", {}, discard, going, error)) << error;
  const std::vector<Links::Part> parts = {{"Credentials", Links::Credentials(), true}};
  // This is one server under two host names. The cookies were set under the first, so requests by
  // the second must carry none, though they reach the same machine and port.
  for (const std::string& origin : {server.Origin(), server.Origin("localhost")}) {
    ASSERT_TRUE(HttpGet(origin + "/files/x", {}, discard, going, error)) << error;
    Links::Reply reply;
    ASSERT_TRUE(Links::Call(origin + kServicePath, "GetFullText", parts, {}, going, reply, error))
        << error;
  }
  // Keeps one line for each request, with its path and its cookies, or "-" if the header is
  // absent.
  std::vector<std::string> sent;
  for (const auto& call : server.Journal()) {
    const auto cookie = call.headers.find("cookie");
    sent.push_back(call.path + " " + (cookie == call.headers.end() ? "-" : cookie->second));
  }
  // The download sends the cookie with the longer path first and the others in the order they were
  // set, b before A. The call sorts by name, so A comes before b, and it leaves out "deep".
  EXPECT_EQ(sent, (std::vector<std::string>{"/set -", "/files/x deep=4; b=1; A=2; c=3",
                                            std::string(kServicePath) + " A=2; b=1; c=3",
                                            "/files/x -", std::string(kServicePath) + " -"}));
}

TEST_F(FullTextLinksServiceTest, PeersMustBeTrustedAndRepliesStayUnderTheirCap) {
  std::string certificate, key;
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  SyncTestService::Service secure({certificate, key, 0});
  // At 300000 bytes the text lies over the cap of 100000 and under the one of 1 << 20, which is
  // 1048576. The same reply therefore serves both rows about the cap.
  const std::string big(300000, 'y');
  secure.ServeCalls(kServicePath, [&](const SyncTestService::JournalEntry& call) {
    // The operation picks the size of the reply: GetOpenURL gets the big one, any other the short
    // one.
    const std::string part = operationOf(call) == "GetOpenURL" ? big : "<links/>";
    return LinksPage{200,
                     "text/xml",
                     soapReply(operationOf(call), "<FullTextLinks>" + part + "</FullTextLinks>"),
                     {},
                     false};
  });
  const std::string endpoint = secure.Origin() + kServicePath;
  const std::atomic<bool> going{false};
  const std::vector<Links::Part> parts = {{"Credentials", Links::Credentials(), true}};
  struct Case {
    const char* what;
    bool trusted;
    const char* operation;
    std::uint64_t cap;
    bool answered;
  };
  // The first two rows differ only in trust and the last two only in the cap, so each pair shows
  // the effect of one setting.
  const Case cases[] = {{"untrusted", false, "GetFullText", 1 << 20, false},
                        {"trusted", true, "GetFullText", 1 << 20, true},
                        {"over the cap", true, "GetOpenURL", 100000, false},
                        {"under the cap", true, "GetOpenURL", 1 << 20, true}};
  for (const Case& c : cases) {
    // The options are built anew for each row and given to the call, so no row depends on the
    // process defaults or on the row before.
    Links::Options options;
    options.caFile = c.trusted ? certificate : "";
    options.maxBytes = c.cap;
    Links::Reply reply;
    std::string error;
    EXPECT_EQ(Links::Call(endpoint, c.operation, parts, options, going, reply, error), c.answered)
        << c.what << ": " << error;
    // A failed call must leave no XML behind. This includes the part of a reply that was read
    // before the cap was passed.
    EXPECT_EQ(reply.xml.empty(), !c.answered) << c.what;
  }
  // Plain HTTP only to this machine.
  EXPECT_FALSE(Links::IsPermittedEndpoint("http://links.example/linksservices/1.0/service"));
  EXPECT_TRUE(Links::IsPermittedEndpoint("http://127.0.0.1:8080/linksservices/1.0/service"));
  EXPECT_TRUE(Links::IsPermittedEndpoint("https://links.example/linksservices/1.0/service"));
}

// These checks call the reading functions directly, so they need no server, no runtime and none of
// the fixture's clean-up.
TEST(FullTextLinksRepliesTest, RepliesAreReadAsTheServiceSendsThem) {
  std::vector<Links::Link> links;
  bool hasLinks = false;
  // Escaped replies are unescaped first; a blank in front keeps them as they are.
  std::string escaped =
      "&lt;links&gt;&lt;record&gt;&lt;link class=\"pdf\" href=\"a\"/&gt;"
      "&lt;/record&gt;&lt;/links&gt;";
  // The result says whether the text was changed. It is unescaped in place, so the same string can
  // be read next.
  EXPECT_TRUE(CFindFullTextEngine::AdjustLinkServicesOpenURLXml(escaped));
  ASSERT_TRUE(Links::ReadLinksReply(escaped, links, hasLinks));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].href, "a");
  std::string blank = " &lt;links/&gt;";
  EXPECT_FALSE(CFindFullTextEngine::AdjustLinkServicesOpenURLXml(blank));
  std::string plain = "<links/>";
  EXPECT_FALSE(CFindFullTextEngine::AdjustLinkServicesOpenURLXml(plain));
  // An empty list is a valid answer: reading succeeds and hasLinks is set although there is no
  // link. That keeps it apart from a reply that cannot be read.
  EXPECT_TRUE(Links::ReadLinksReply(plain, links, hasLinks));
  EXPECT_TRUE(hasLinks);
  // No document type, so no entity is declared or fetched.
  EXPECT_FALSE(Links::ReadLinksReply(
      "<!DOCTYPE links [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><links>&x;</links>", links,
      hasLinks));
  // Elements left open make the whole reply unreadable, so no links are taken from its beginning.
  EXPECT_FALSE(Links::ReadLinksReply("<links><record>", links, hasLinks));

  // The description's address, and the signatures only when there is exactly one.
  EXPECT_EQ(Links::EndpointFromDescription(
                "<definitions><service><port><address location=\" https://a.example/s \"/>"
                "</port></service></definitions>"),
            "https://a.example/s");
  // A description without an address gives an empty text.
  EXPECT_EQ(Links::EndpointFromDescription("<definitions><service/></definitions>"), "");
  // The signature's text comes back as it stands. Any decoding is left to the caller.
  EXPECT_EQ(Links::SignaturesFromReply("<xml><signature>QUJD</signature></xml>"), "QUJD");
  EXPECT_EQ(
      Links::SignaturesFromReply("<xml><signature>a</signature><signature>b</signature></xml>"),
      "");

  // The record data's root goes before "<records>", after a declaration.
  std::string query = "<?xml version=\"1.0\"?><records/>";
  // The opening tag is looked for literally, so "<records/>" does not count and the call reports
  // false.
  EXPECT_FALSE(Links::AddHvxmlRoot(query));
  query = "<?xml version=\"1.0\"?><records></records>";
  EXPECT_TRUE(Links::AddHvxmlRoot(query));
  EXPECT_EQ(query, "<?xml version=\"1.0\"?><xml><records></records></xml>");
}

}  // namespace
