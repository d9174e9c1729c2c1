// The state every web client attaches to its connections, over the real SOAP library
// against the loopback test service: what the client sees of the transport, the context
// given back, a cancel before and during a request, time-outs and the trust of TLS.
#include "formats/webcall/CConnectionState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "formats/webcall/tests/PageConnection.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/test/TempDir.h"

namespace {

using webcalltest::PageBinding;
using webcalltest::PageConnection;
using webcalltest::RecordingState;
using Kind = SyncTestService::ScriptedFault::Kind;

SyncTestService::Page plainPage(std::string body) {
  SyncTestService::Page made;
  made.contentType = "text/plain";
  made.body = std::move(body);
  return made;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ConnectionState, TheClientSeesWhatPassesAndTheContextGetsItsOwnTransportBack) {
  SyncTestService::Service service;
  service.ServePage("/page", plainPage("Lanterns on the quay"));
  PageBinding binding;
  ASSERT_TRUE(binding.soap);
  // The context's transport callbacks before Attach, kept to check that Detach puts the same ones
  // back.
  const auto ownSend = binding.soap->fsend;
  const auto ownReceive = binding.soap->frecv;
  const auto ownOpen = binding.soap->fopen;
  RecordingState state;
  EXPECT_EQ(state.Attach(binding.soap, {}), 0);
  EXPECT_EQ(WebCall::CConnectionState::Of(binding.soap), &state);

  std::string body;
  EXPECT_EQ(binding.Get(service.Origin() + "/page", body), 0);
  EXPECT_EQ(body, "Lanterns on the quay");
  EXPECT_EQ(state.connected, "127.0.0.1:" + std::to_string(service.Port()));
  // With a start position of 0, rfind can only match at the front, so the request line must be the
  // first thing sent.
  EXPECT_EQ(state.sent.rfind("GET /page HTTP/1.1\r\n", 0), 0u) << state.sent;
  EXPECT_TRUE(contains(state.received, "Lanterns on the quay")) << state.received;
  EXPECT_TRUE(contains(state.received, "HTTP/1.1 200")) << state.received;
  bool typeSeen = false;
  // One header that mentions the type is enough; neither its position nor the exact form in which
  // the state records it is fixed here.
  for (const std::string& header : state.headers)
    typeSeen = typeSeen || contains(header, "text/plain");
  EXPECT_TRUE(typeSeen);

  // A state that was never attached gets false and changes nothing: the attached state can still
  // detach right after it.
  RecordingState other;
  EXPECT_FALSE(other.Detach(binding.soap));
  EXPECT_TRUE(state.Detach(binding.soap));
  EXPECT_EQ(binding.soap->fsend, ownSend);
  EXPECT_EQ(binding.soap->frecv, ownReceive);
  EXPECT_EQ(binding.soap->fopen, ownOpen);
  EXPECT_EQ(WebCall::CConnectionState::Of(binding.soap), nullptr);
  // A second Detach finds nothing of its own on the context and answers false.
  EXPECT_FALSE(state.Detach(binding.soap));
  // The context works on its own again, and the state sees nothing of it.
  const std::size_t seen = state.sent.size();
  // The body still holds the same text from the first request, so this call is judged by its code
  // and by the unchanged length of what the state recorded as sent.
  EXPECT_EQ(binding.Get(service.Origin() + "/page", body), 0);
  EXPECT_EQ(state.sent.size(), seen);
}

TEST(ConnectionState, ACancelledConnectionNeverConnectsUntilTheMarkIsCleared) {
  SyncTestService::Service service;
  service.ServePage("/page", plainPage("Second post"));
  PageConnection connection;
  // The cancel comes before there is any connection, so it has to be remembered as a mark that the
  // next request meets.
  connection.State().Cancel();
  EXPECT_TRUE(connection.State().IsCancelled());
  std::string body;
  // The cancelled request fails as a TCP error. The empty connected text and the empty journal
  // show that it stopped before reaching the service.
  EXPECT_EQ(connection.Get(service.Origin() + "/page", body), SOAP_TCP_ERROR);
  EXPECT_TRUE(connection.State().connected.empty());
  EXPECT_TRUE(service.Journal().empty());

  connection.State().ClearCancelled();
  EXPECT_EQ(connection.Get(service.Origin() + "/page", body), 0);
  EXPECT_EQ(body, "Second post");
  // Two requests were made but one is journalled: the cancelled one left no trace at the service.
  EXPECT_EQ(service.Journal().size(), 1u);
}

TEST(ConnectionState, ACancelEndsARequestWaitingForItsAnswerAtOnce) {
  SyncTestService::Service service;
  service.ServePage("/page", plainPage("Held back"));
  service.Script({Kind::hold});
  WebCall::CConnectionState::Settings settings;
  // Far longer than the 30 seconds waited below, so a call that ends within that wait was not
  // ended by its time-out.
  settings.receiveTimeout = 120;
  PageConnection connection(settings);
  // Get blocks until the call ends, so it runs on a thread of its own while this one cancels. The
  // future is declared after the connection and therefore destroyed first, which joins the thread
  // before the connection goes.
  auto call = std::async(std::launch::async, [&] {
    std::string body;
    return connection.Get(service.Origin() + "/page", body);
  });
  // Cancelling only once the service holds the request makes this a cancel during the wait for an
  // answer, not one before connecting.
  EXPECT_TRUE(service.WaitForHeld(1));
  connection.State().Cancel();
  // Ended by the cancel, not by the time-out or the answer, which is still held.
  const bool ended = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Read before Release: a count of 1 shows that the answer had not been let go when the call
  // ended.
  EXPECT_EQ(service.Held(), 1u);
  // Released before call.get(), so a cancel that did not work shows as a failed check and not as a
  // long wait.
  service.Release();
  EXPECT_TRUE(ended) << "the cancel did not end the call";
  EXPECT_NE(call.get(), 0);
  EXPECT_FALSE(contains(connection.State().received, "Held back"));
}

TEST(ConnectionState, APartOfASecondIsATimeOutOfItsOwn) {
  SyncTestService::Service service;
  service.ServePage("/page", plainPage("Too late"));
  service.Script({Kind::hold});
  WebCall::CConnectionState::Settings settings;
  // A quarter of a second would become 0 if the setting were cut to whole seconds, so this case
  // shows that the fraction is kept.
  settings.receiveTimeout = 0.25;
  PageConnection connection(settings);
  std::string body;
  // The body is shared with the other thread here; it is read again only after call.get(), when
  // that thread has finished writing.
  auto call = std::async(std::launch::async,
                         [&] { return connection.Get(service.Origin() + "/page", body); });
  const bool ended = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // A call still waiting gets its answer now, and the test ends either way.
  service.Release();
  EXPECT_TRUE(ended) << "the call waited past its time-out";
  EXPECT_NE(call.get(), 0);
  EXPECT_TRUE(body.empty());
}

TEST(ConnectionState, TlsTrustsOnlyTheCertificatesItIsGiven) {
  pf::test::TempDir serviceFolder{"refloom-webcall-tls"};
  pf::test::TempDir otherFolder{"refloom-webcall-tls-other"};
  std::string certificate, key, otherCertificate, otherKey;
  // Both certificates carry the same host names and differ only in their keys, so a refusal below
  // comes from trust and not from a name that does not match.
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(serviceFolder.path().string(), "localhost",
                                                         {"DNS:localhost", "IP:127.0.0.1"},
                                                         certificate, key));
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(otherFolder.path().string(), "localhost",
                                                         {"DNS:localhost", "IP:127.0.0.1"},
                                                         otherCertificate, otherKey));
  SyncTestService::Service service({certificate, key});
  service.ServePage("/page", plainPage("Sealed"));

  // The last case leaves caFile empty and expects a refusal, as the system's store does not hold a
  // certificate made for this test.
  struct Case {
    const char* trust;
    std::string caFile;
    bool fetched;
  } cases[] = {
      {"the service's own certificate", certificate, true},
      {"another certificate", otherCertificate, false},
      {"the system's store", "", false},
  };
  for (const Case& c : cases) {
    WebCall::CConnectionState::Settings settings;
    settings.caFile = c.caFile;
    // A new connection for each case, so that no trust settings or open session carry over from
    // the one before.
    PageConnection connection(settings);
    // Setting up TLS succeeds in all three cases, even with the wrong certificate; the refusal
    // comes only when Get connects.
    EXPECT_EQ(connection.tls, 0) << c.trust;
    std::string body;
    const int code = connection.Get(service.Origin() + "/page", body);
    EXPECT_EQ(code == 0, c.fetched) << c.trust << ": " << code;
    EXPECT_EQ(body == "Sealed", c.fetched) << c.trust;
  }
  // Three attempts but one journalled request: the two refused connections ended before a request
  // reached the service.
  EXPECT_EQ(service.Journal().size(), 1u);
}

}  // namespace
