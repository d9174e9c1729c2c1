// The journal-matching client against a scripted loopback JSON service: the requests as
// sent (checked with jq), the token rule, the translation of failures, a cancel, TLS and the
// application's variant that signs in elsewhere.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HVServices/IProgress.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/testsupport/JournalMatchingTestService.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "formats/webclient/Venuefit.h"
#include "pf/Dispatch.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using Journal = SyncTestService::JournalMatchingTestService;
using BagPtr = Ovalith::CBasePtr<Transfer::ITransferDetails>;

constexpr std::int64_t kNow = 1'800'000'000;  // the client's clock, seconds
constexpr std::int64_t kMinute = 60'000;      // milliseconds

std::string journalLog(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string bagText(Transfer::ITransferDetails& bag, const char* key) {
  std::string text;
  return Transfer::GetString(bag, key, text) == Transfer::errNone ? text : "(missing)";
}

// The Transfer::error a step throws; 0 when it ends normally.
template <class Step>
int stepCode(Step step) {
  try {
    step();
  } catch (Transfer::error code) {
    return code;
  }
  return 0;
}

// A progress display whose user presses Stop once the service holds a request.
class StoppingProgress : public HVServices::IProgress {
 public:
  explicit StoppingProgress(SyncTestService::Service& service) : m_service(service) {}
  std::int64_t AddRef() noexcept override { return 1; }
  std::int64_t Release() noexcept override { return 1; }
  void BeginProgress(std::int32_t, std::int32_t, const wchar_t* prompt) noexcept override {
    shown = prompt ? prompt : L"";
  }
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  bool EndProgress() noexcept override { return true; }
  bool IncrementProgress() noexcept override { return true; }
  bool UpdateProgress(std::int32_t) noexcept override { return true; }
  bool CheckProgress() noexcept override { return m_service.Held() == 0; }

  std::wstring shown;

 private:
  SyncTestService::Service& m_service;
};

class JournalMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    WT::OnlineTransportOptions options;
    options.connectTimeout = 10;
    options.receiveTimeout = 30;
    options.journalLogFolder = scratch.path() / "Refloom Web";
    WT::OnlineTransportOptions::Install(options);
    Venuefit::SetClock([] { return kNow; });
    journal.SetAccount("ada@harbour.example", "tide & 7\"pass");
    journal.SetExpiration((kNow + 120 * 60) * 1000);
    UseService(journal);
    ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
    bag->SetInfo(Transfer::akUser, "ada@harbour.example");
    bag->SetInfo(Transfer::akPassword, "tide & 7\"pass");
  }
  void TearDown() override {
    Venuefit::ClientSettings::Install({});
    Venuefit::SetClock(nullptr);
    WT::OnlineTransportOptions::Install({});
  }
  static void UseService(Journal& json) {
    Venuefit::ClientSettings settings;
    settings.jsonServer = [address = json.Address()] { return address; };
    Venuefit::ClientSettings::Install(settings);
  }
  // Signs in, asks for a request id and sends the citations, as the commands do.
  void RunCommandSteps(std::vector<std::wstring>& citations) {
    Venuefit::VFHelper::do_authorize(bag.get(), nullptr);
    Venuefit::VFHelper::get_request_id(bag.get(), nullptr);
    bag->SetInfo(Transfer::kCitations, static_cast<void*>(&citations));
    Venuefit::VFHelper::add_citations(bag.get(), nullptr);
    bag->SetInfo(Transfer::kCitations, static_cast<void*>(nullptr));
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir scratch{"refloom-journal-matching"};
  SyncTestService::Service service;
  Journal journal{service};
  BagPtr bag;
};

// jq's verdict on the expression over the JSON text.
bool jqHolds(const std::filesystem::path& folder, const std::string& json,
             const std::string& expr) {
  const std::filesystem::path file = folder / "body.json";
  std::ofstream(file, std::ios::binary) << json;
  const std::filesystem::path program = folder / "check.jq";
  std::ofstream(program, std::ios::binary) << expr;
  const std::string command =
      "jq -e -f '" + program.string() + "' '" + file.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST_F(JournalMatching, EachRequestIsTheServicesJsonAndTheAnswersFillTheBag) {
  std::string certificate, key;
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  SyncTestService::Service secure({certificate, key});
  Journal secureJournal(secure);
  secureJournal.SetAccount("ada@harbour.example", "tide & 7\"pass");
  secureJournal.SetExpiration((kNow + 120 * 60) * 1000);
  WT::OnlineTransportOptions options = WT::OnlineTransportOptions::Current();
  options.caFile = certificate;
  WT::OnlineTransportOptions::Install(options);

  std::vector<std::wstring> citations = {
      L"<record><accession-num>WOS:0001</accession-num><titles><title>Tides of the "
      L"Harbour</title><title>Second Line</title><secondary-title>Quay "
      L"Letters</secondary-title></titles><dates><year>2019</year></dates><contributors>"
      L"<authors><author>Okafor, N.</author><author>Lind, \u00c5.</author><author/></authors>"
      L"</contributors></record>",
      L"",  // nothing for the service: a null in its place
      L"<record><titles><title><style face=\"bold\">Salt</style> Marsh</title></titles></record>",
      L"<record><dates><year></year></dates></record>",  // nothing: the array ends before it
  };

  for (Journal* json : {&journal, &secureJournal}) {
    SCOPED_TRACE(json == &journal ? "HTTP" : "HTTPS");
    UseService(*json);
    ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
    bag->SetInfo(Transfer::akUser, "ada@harbour.example");
    bag->SetInfo(Transfer::akPassword, "tide & 7\"pass");
    ASSERT_EQ(stepCode([&] { RunCommandSteps(citations); }), 0)
        << bagText(*bag, Transfer::akMessage);

    const std::vector<Journal::Call> calls = json->Calls();
    ASSERT_EQ(json->Methods(),
              (std::vector<std::string>{"UserStore.authenticate", "Venuefit.getRequestID",
                                        "Venuefit.addCitations"}));
    const std::string app = R"(.src == {"app.id": "Refloom 20.4 \"\" [bld 18004]"})";
    EXPECT_TRUE(jqHolds(scratch.path(), calls[0].body,
                        "keys_unsorted == [\"ver\",\"src\",\"api\"] and .ver == \"1.0\" and " +
                            app +
                            " and (.api | length) == 1 and .api[0].name == "
                            "\"UserStore.authenticate\" and (.api[0].args | keys_unsorted) == "
                            "[\"p1\",\"p2\",\"p3\",\"p4\"] and .api[0].args.p1 == "
                            "\"ada@harbour.example\" and .api[0].args.p2 == \"tide & 7\\\"pass\" "
                            "and (.api[0].args.p3 | test(\"^[A-Za-z0-9]{22}$\")) and "
                            "(.api[0].args.p4 | test(\"^[A-Za-z0-9]{19}$\"))"))
        << calls[0].body;
    EXPECT_TRUE(jqHolds(scratch.path(), calls[1].body,
                        app + " and .api == [{\"name\": \"Venuefit.getRequestID\"}]"))
        << calls[1].body;
    EXPECT_TRUE(jqHolds(
        scratch.path(), calls[2].body,
        app + " and .api[0].name == \"Venuefit.addCitations\" and .api[0].args.p1 == \"" +
            json->RequestIds().at(0) +
            "\" and (.api[0].args.p2 | length) == 3 and (.api[0].args.p2[0] | keys_unsorted) == "
            "[\"utid\",\"journal\",\"title\",\"year\",\"authors\"] and .api[0].args.p2[0] == "
            "{\"utid\": \"WOS:0001\", \"journal\": \"Quay Letters\", \"title\": \"Tides of the "
            "Harbour\\nSecond Line\", \"year\": \"2019\", \"authors\": [\"Okafor, N.\", \"Lind, "
            "\u00c5.\", \"\"]} and .api[0].args.p2[1] == null and .api[0].args.p2[2] == "
            "{\"title\": \"Salt Marsh\"}"))
        << calls[2].body;
    // The token goes in the address only, never in a body; the client id in both addresses.
    EXPECT_EQ(calls[0].clientId, Venuefit::kClientId);
    EXPECT_EQ(calls[0].authToken, "");
    EXPECT_EQ(calls[2].clientId, Venuefit::kClientId);
    EXPECT_EQ(calls[2].authToken, json->Tokens().at(0));
    EXPECT_EQ(calls[2].body.find(json->Tokens().at(0)), std::string::npos);

    EXPECT_EQ(bagText(*bag, Transfer::akAuthToken), json->Tokens().at(0));
    EXPECT_EQ(bagText(*bag, Transfer::akExpiration), std::to_string((kNow + 120 * 60) * 1000));
    EXPECT_EQ(bagText(*bag, Transfer::akRequestID), json->RequestIds().at(0));
    EXPECT_EQ(bagText(*bag, Transfer::akServiceURL), json->Address() +
                                                         "?clientid=" + Venuefit::kClientId +
                                                         "&authToken=" + json->Tokens().at(0));
  }

  // The logs show the exchanges, without the password or any token.
  const std::string sent = journalLog(scratch.path() / "Refloom Web" / "SENT.log");
  const std::string received = journalLog(scratch.path() / "Refloom Web" / "RECV.log");
  const std::string steps = journalLog(scratch.path() / "Refloom Web" / "TEST.log");
  EXPECT_NE(sent.find("Venuefit.addCitations"), std::string::npos);
  EXPECT_NE(received.find("authenticationToken"), std::string::npos);
  EXPECT_NE(steps.find("Connect: 127.0.0.1:"), std::string::npos) << steps;
  EXPECT_NE(steps.find("Send: POST "), std::string::npos) << steps;
  for (const std::string& secret :
       {std::string("tide & 7"), journal.Tokens().at(0), secureJournal.Tokens().at(0)}) {
    EXPECT_EQ(sent.find(secret), std::string::npos) << secret;
    EXPECT_EQ(received.find(secret), std::string::npos) << secret;
    EXPECT_EQ(steps.find(secret), std::string::npos) << secret;
  }
}

TEST_F(JournalMatching, TheTokensExpiryDecidesBetweenReuseRefreshAndSignIn) {
  // A token the service knows, for the rows that keep or refresh one.
  ASSERT_EQ(stepCode([&] { Venuefit::VFHelper::authenticate(bag.get(), nullptr); }), 0);
  const std::string owner = bagText(*bag, Transfer::akAuthTokenOwner);

  struct Row {
    const char* name;
    const char* token;       // "issued": the service's; "": none
    std::string expiration;  // as stored; "-": not stored
    bool refreshRefused;
    std::vector<std::string> sent;
  };
  const auto at = [](std::int64_t minutes) {
    return std::to_string(kNow * 1000 + minutes * kMinute);
  };
  const std::string refresh = "UserStore.refreshAuthentication";
  const std::string signIn = "UserStore.authenticate";
  const Row rows[] = {
      {"no token", "", at(120), false, {signIn}},
      {"two hours left", "issued", at(120), false, {}},
      {"61 minutes left", "issued", at(61), false, {}},
      {"59 minutes left", "issued", at(59), false, {refresh}},
      {"expired", "issued", at(-5), false, {refresh}},
      {"59 minutes, refresh refused", "issued", at(59), true, {refresh, signIn}},
      {"no expiry stored", "issued", "-", false, {refresh}},
      {"expiry null", "issued", "null", false, {refresh}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = journal.Calls().size();
    const std::string token =
        std::string(row.token) == "issued" ? bagText(*bag, Transfer::akAuthToken) : "";
    ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
    bag->SetInfo(Transfer::akUser, "ada@harbour.example");
    bag->SetInfo(Transfer::akPassword, "tide & 7\"pass");
    bag->SetInfo(Transfer::akAuthToken, token.c_str());
    bag->SetInfo(Transfer::akAuthTokenOwner, owner.c_str());
    bag->SetInfo(
        Transfer::akServiceURL,
        (journal.Address() + "?clientid=" + Venuefit::kClientId + "&authToken=" + token).c_str());
    if (row.expiration != "-") bag->SetInfo(Transfer::akExpiration, row.expiration.c_str());
    if (row.refreshRefused)
      journal.QueueAnswer(refresh, R"({"errc":"Server.AuthenticationToken.expired","errm":"no"})");

    ASSERT_EQ(stepCode([&] { Venuefit::VFHelper::authenticate(bag.get(), nullptr); }), 0)
        << bagText(*bag, Transfer::akMessage);
    std::vector<std::string> sent = journal.Methods();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(sent, row.sent);
    const std::string now = bagText(*bag, Transfer::akAuthToken);
    EXPECT_EQ(now == token, row.sent.empty()) << "a sent request gives a new token";
    EXPECT_EQ(bagText(*bag, Transfer::akServiceURL),
              journal.Address() + "?clientid=" + Venuefit::kClientId + "&authToken=" + now);
  }

  // A token of another account is not used: the new account signs in.
  const std::size_t before = journal.Calls().size();
  bag->SetInfo(Transfer::akExpiration, at(120).c_str());
  journal.SetAccount("ben@harbour.example", "reef");
  bag->SetInfo(Transfer::akUser, "ben@harbour.example");
  bag->SetInfo(Transfer::akPassword, "reef");
  ASSERT_EQ(stepCode([&] { Venuefit::VFHelper::authenticate(bag.get(), nullptr); }), 0);
  EXPECT_EQ(journal.Methods().size(), before + 1);
  EXPECT_EQ(journal.Methods().back(), signIn);
}

TEST_F(JournalMatching, FailedCallsGiveTheCommandsCodeAndMessage) {
  struct Row {
    const char* name;
    const char* method;  // the method whose answer is scripted
    const char* answer;  // JSON text; null: the call of that method answers as the account
    bool wrongPassword;
    int code;
    const char* message;  // the start of the stored message
  };
  const Row rows[] = {
      {"refused credentials", nullptr, nullptr, true, Transfer::errRegistration,
       "The e-mail address or password is not right."},
      {"the service's own error", "Venuefit.getRequestID",
       R"({"api":[{"errc":"Server.Quota","errm":"Too many requests today."}]})", false,
       Transfer::errSync, "Too many requests today."},
      {"a sign-in without a token", "UserStore.authenticate",
       R"({"api":[{"rval":{"expiration":1}}]})", false, Transfer::errSync,
       "The online service answered the sign-in without a valid token."},
      {"a sign-in with an expiry that is no number", "UserStore.authenticate",
       R"({"api":[{"rval":{"authenticationToken":"t","expiration":"soon"}}]})", false,
       Transfer::errSync, "The online service answered the sign-in without a valid token."},
      {"an answer that is no JSON", "Venuefit.getRequestID", "<html>", false, Transfer::errSync,
       "An error has occurred while communicating with the Refloom server. (5)"},
      // errc null, an empty errm, or a top-level errc that is no string: no error.
      {"errc null", "Venuefit.getRequestID", R"({"errc":null,"errm":"x","api":[{"rval":"r1"}]})",
       false, 0, ""},
      {"errm empty", "Venuefit.getRequestID", R"({"errc":"E","errm":"","api":[{"rval":"r2"}]})",
       false, 0, ""},
      {"numeric top-level errc", "Venuefit.getRequestID",
       R"({"errc":7,"errm":"x","api":[{"rval":"r3"}]})", false, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
    bag->SetInfo(Transfer::akUser, "ada@harbour.example");
    bag->SetInfo(Transfer::akPassword, row.wrongPassword ? "ebb" : "tide & 7\"pass");
    if (row.answer) journal.QueueAnswer(row.method, row.answer);
    const int code = stepCode([&] {
      Venuefit::VFHelper::authenticate(bag.get(), nullptr);
      Venuefit::VFHelper::get_request_id(bag.get(), nullptr);
    });
    EXPECT_EQ(code, row.code);
    if (code != 0) {
      EXPECT_EQ(bagText(*bag, Transfer::akMessage).rfind(row.message, 0), 0u)
          << bagText(*bag, Transfer::akMessage);
    }
  }

  // No service there: a connection failure.
  SyncTestService::Service gone;
  Journal goneJournal(gone);
  UseService(goneJournal);
  gone.Stop();
  ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
  bag->SetInfo(Transfer::akUser, "ada@harbour.example");
  bag->SetInfo(Transfer::akPassword, "x");
  EXPECT_EQ(stepCode([&] { Venuefit::VFHelper::authenticate(bag.get(), nullptr); }),
            Transfer::errConnect);
  EXPECT_EQ(bagText(*bag, Transfer::akMessage).rfind("Refloom could not connect", 0), 0u);

  // A missing bag value ends the call with code 6, before anything is sent.
  const std::size_t before = journal.Calls().size();
  ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
  EXPECT_EQ(stepCode([&] { Venuefit::VFHelper::get_request_id(bag.get(), nullptr); }),
            Transfer::errSync);
  EXPECT_NE(bagText(*bag, Transfer::akMessage).find("(6)"), std::string::npos);
  EXPECT_EQ(journal.Calls().size(), before);
}

TEST(JournalMatchingErrors, EachCallErrorCodeHasItsCommandCode) {
  const struct {
    int callCode;
    const char* faultCode;
    int commandCode;
    const char* message;
  } rows[] = {
      {-1, "", 12, "Refloom could not connect to the online service.\n\nThis may be due"},
      {1, "", 12, "Refloom could not connect"},
      {3, "", 12, "Refloom could not connect"},
      {28, "", 12, "Refloom could not connect"},
      {29, "", 12, "Refloom could not connect"},
      {13, "", 13, "The online service is unavailable.\n\nThis online service"},
      {39, "", 13, "The online service is unavailable."},
      {12, "Server.AuthenticationToken.invalidUserCredentials", 8, "refused"},
      {12, "Server.Other", 16, "refused"},
      {10000, "", 18, ""},
      {6, "", 16, "An error has occurred while communicating with the Refloom server. (6)\n\n"},
      {407, "", 16, "An error has occurred while communicating with the Refloom server. (407)"},
      {30, "", 16, "An error has occurred while communicating with the Refloom server. (30)"},
  };
  BagPtr bag;
  ASSERT_TRUE(Venuefit::VFHelper::init_settings(bag));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.callCode);
    bag->SetInfo(Transfer::akMessage, "earlier");
    const CSoapException error(row.callCode, row.faultCode, "refused");
    EXPECT_EQ(Venuefit::TranslateSoapException(error, bag.get()), row.commandCode);
    EXPECT_EQ(bagText(*bag, Transfer::akMessage).rfind(row.message, 0), 0u)
        << bagText(*bag, Transfer::akMessage);
    if (row.callCode == 12) {
      EXPECT_EQ(bagText(*bag, Transfer::akErrorCode), row.faultCode);
    }
  }
}

TEST_F(JournalMatching, ACancelClosesTheConnectionAndGives18WithNoMessage) {
  service.Script(SyncTestService::ScriptedFault(SyncTestService::ScriptedFault::Kind::hold));
  StoppingProgress progress(service);
  EXPECT_EQ(stepCode([&] { Venuefit::VFHelper::authenticate(bag.get(), &progress); }),
            Transfer::errCancelled);
  EXPECT_EQ(progress.shown, L"Authorizing...");
  EXPECT_EQ(bagText(*bag, Transfer::akMessage), "");
  service.Release();
  // The next call goes through.
  EXPECT_EQ(stepCode([&] { Venuefit::VFHelper::authenticate(bag.get(), nullptr); }), 0);
  EXPECT_FALSE(journal.Tokens().empty());
}

// The whole reply to a request sent on a new loopback connection to the port.
std::string exchange(std::uint16_t port, const std::string& request) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string reply;
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    for (ssize_t n; (n = ::recv(socket, chunk, sizeof chunk, 0)) > 0;)
      reply.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(socket);
  return reply;
}

// A cancelled call leaves its request held on the service, which may answer it after the
// test's journal-matching service has gone: then without it.
TEST(JournalMatchingTestService, ARequestHeldPastItsEndIsAnsweredWithoutIt) {
  SyncTestService::Service service;
  auto json = std::make_unique<Journal>(service);
  service.Script(SyncTestService::ScriptedFault(SyncTestService::ScriptedFault::Kind::hold));
  std::string reply;
  std::thread client([&] {
    reply = exchange(service.Port(),
                     "GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  });
  EXPECT_TRUE(service.WaitForHeld(1));
  json.reset();
  service.Release();
  client.join();
  EXPECT_EQ(reply.rfind("HTTP/1.1 404 ", 0), 0u) << reply;
}

TEST_F(JournalMatching, TheApplicationsVariantUsesTheTokenItIsGivenAndSendsNoSignIn) {
  Venuefit::ClientSettings settings = Venuefit::ClientSettings::Current();
  settings.signsIn = false;
  Venuefit::ClientSettings::Install(settings);
  // The application signed in through its own account; its token is the service's.
  BagPtr account;
  ASSERT_TRUE(Venuefit::VFHelper::init_settings(account));
  account->SetInfo(Transfer::akUser, "ada@harbour.example");
  account->SetInfo(Transfer::akPassword, "tide & 7\"pass");
  account->SetInfo(Transfer::akJSONServer,
                   (journal.Address() + "?clientid=" + Venuefit::kClientId).c_str());
  bool signedIn = false;
  Venuefit::ConnectionPtr call = Venuefit::Authenticate(
      account.get(), [&] { signedIn = true; },
      [](const CSoapException&, Transfer::ITransferDetails*) {});
  while (!signedIn)
    pf::dispatch::main().drain();
  journal.QueueAnswer("UserStore.authenticate", "{}");  // would fail were it sent
  const std::size_t before = journal.Calls().size();

  bag->SetInfo(Transfer::akAuthToken, bagText(*account, Transfer::akAuthToken).c_str());
  std::vector<std::wstring> citations = {L"<record><titles><title>Kelp</title></titles></record>"};
  ASSERT_EQ(stepCode([&] {
              Venuefit::VFHelper::authenticate(bag.get(), nullptr);
              Venuefit::VFHelper::get_request_id(bag.get(), nullptr);
              bag->SetInfo(Transfer::kCitations, static_cast<void*>(&citations));
              Venuefit::VFHelper::add_citations(bag.get(), nullptr);
            }),
            0)
      << bagText(*bag, Transfer::akMessage);
  std::vector<std::string> sent = journal.Methods();
  sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(sent, (std::vector<std::string>{"Venuefit.getRequestID", "Venuefit.addCitations"}));

  // With no citation that yields data, nothing is sent and the step succeeds.
  citations = {L"", L"<record/>"};
  EXPECT_EQ(stepCode([&] { Venuefit::VFHelper::add_citations(bag.get(), nullptr); }), 0);
  EXPECT_EQ(journal.Calls().size(), before + 2);
}

}  // namespace
