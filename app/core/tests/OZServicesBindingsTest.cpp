// The proxy look-ups of the web clients and the question for proxy credentials.

#include "app/core/OZWeb/OZServicesBindings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/core/tests/CSitePrefsTestSupport.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/Dispatch.h"
#include "pf/test/TestRuntime.h"

using site_test::Sandbox;
using site_test::ScopedEnv;

namespace {

// A distinctive text, because a test below searches output, log and files for it.
constexpr const char* kProxyPassword = "Pr0xy-S3cret";

// What the dialog was shown, and what it answers.
struct DialogScript {
  int calls = 0;
  // Start values that no expected answer equals: the tests look for an empty realm and port 0,
  // which such defaults could not tell from a dialog that was never shown.
  std::string realm = "<unset>", address, shownUser, shownPassword;
  int port = -1;
  bool shownRemember = false;
  std::thread::id thread;

  bool confirm = true;
  std::string user = "proxyuser";
  std::string password = kProxyPassword;
  bool remember = true;

  // The returned function captures this, so the script must live as long as the dialog is
  // installed. User, password and the remember mark go both ways: the values passed in are
  // recorded first and overwritten only when the script confirms, so a cancel leaves them alone.
  OZServicesBindings::AuthorizationDialog dialog() {
    return [this](const std::string& r, const std::string& a, int p, std::string& u,
                  std::string& pw, bool& rem) {
      ++calls;
      realm = r;
      address = a;
      port = p;
      shownUser = u;
      shownPassword = pw;
      shownRemember = rem;
      thread = std::this_thread::get_id();
      if (!confirm) return false;
      u = user;
      pw = password;
      rem = remember;
      return true;
    };
  }
};

// Sets up one system proxy, proxy.test on port 3128, for each test. Members are built in the order
// declared, so the runtime exists before the environment and the sandbox and is destroyed after
// them.
class OZServicesBindingsProxy : public ::testing::Test {
 protected:
  OZServicesBindingsProxy() {
    // Clearing comes first, so that proxy variables of the machine running the tests cannot mix
    // in.
    site_test::clearProxyEnvironment(env_);
    env_.set("https_proxy", "http://proxy.test:3128");
  }
  // The dialog is installed through a static call and outlasts the test body, while the scripts
  // are locals of that body. Removing it here keeps a later test from calling into a script that
  // is gone.
  ~OZServicesBindingsProxy() override { OZServicesBindings::SetAuthorizationDialog(nullptr); }

  pf::test::TestRuntime runtime_;
  ScopedEnv env_;
  Sandbox sandbox_;
};

// Code 401 is the near miss: there the server itself wants credentials, not the proxy.
TEST(OZServicesBindings, OnlyStatus407AsksForProxyCredentials) {
  EXPECT_TRUE(OZServicesBindings::IsProxyServerCredentialsError(CSoapException(407, "", "proxy")));
  for (int code : {0, 200, 401, 403, 500, -1})
    EXPECT_FALSE(OZServicesBindings::IsProxyServerCredentialsError(CSoapException(code, "", "x")))
        << code;
}

// Without a proxy the look-up clears the host and port it was given, and the credentials question
// answers false without showing the installed dialog.
TEST(OZServicesBindings, NoSystemProxy) {
  pf::test::TestRuntime runtime;
  ScopedEnv env;
  site_test::clearProxyEnvironment(env);
  Sandbox sandbox;
  DialogScript script;
  OZServicesBindings::SetAuthorizationDialog(script.dialog());
  std::string host = "stale", user = "u", password = "p";
  std::uint16_t port = 99;
  EXPECT_FALSE(OZServicesBindings::GetHTTPProxySetting(host, user, password, port));
  EXPECT_EQ(host, "");
  EXPECT_EQ(port, 0);
  EXPECT_FALSE(OZServicesBindings::GetProxyServerCredentials(user, password));
  EXPECT_EQ(script.calls, 0);
  // This test does not use the fixture, so it has to remove the dialog itself before the script
  // goes away.
  OZServicesBindings::SetAuthorizationDialog(nullptr);
}

// Host and port are overwritten, but user and password keep the caller's values when no
// credentials are stored.
TEST_F(OZServicesBindingsProxy, ProxyWithoutStoredCredentialsLeavesUserAndPassword) {
  std::string host, user = "keep", password = "keep too";
  std::uint16_t port = 0;
  ASSERT_TRUE(OZServicesBindings::GetHTTPProxySetting(host, user, password, port));
  EXPECT_EQ(host, "proxy.test");
  EXPECT_EQ(port, 3128);
  EXPECT_EQ(user, "keep");
  EXPECT_EQ(password, "keep too");
  // The look-up also has a side effect: the address of the system proxy ends up in the settings.
  EXPECT_EQ(sandbox_.storedText("Proxy Address"), "proxy.test");
}

TEST_F(OZServicesBindingsProxy, StoredCredentialsComeFromTheKeychain) {
  // The switch and the user name are kept in the settings; the password is kept in the keychain
  // under the proxy's host and that user.
  sandbox_.store("Proxy Credentials", "1");
  sandbox_.store("Proxy User", "stored-user");
  sandbox_.setSecret("proxy.test", "stored-user", kProxyPassword);
  std::string host, user, password;
  std::uint16_t port = 0;
  ASSERT_TRUE(OZServicesBindings::GetHTTPProxySetting(host, user, password, port));
  EXPECT_EQ(user, "stored-user");
  EXPECT_EQ(password, kProxyPassword);
}

TEST_F(OZServicesBindingsProxy, NoDialogOrCancelAnswersFalseAndStoresNothing) {
  std::string user = "u", password = "p";
  // A proxy is set, but no dialog is installed yet, so there is nobody to ask. The call count of 1
  // below comes from the second question alone.
  EXPECT_FALSE(OZServicesBindings::GetProxyServerCredentials(user, password));
  DialogScript script;
  script.confirm = false;
  OZServicesBindings::SetAuthorizationDialog(script.dialog());
  EXPECT_FALSE(OZServicesBindings::GetProxyServerCredentials(user, password));
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(user, "u");
  EXPECT_EQ(password, "p");
  EXPECT_EQ(sandbox_.keychain().itemCount(), 0u);
  EXPECT_EQ(sandbox_.storedText("Proxy User"), "<none>");
}

TEST_F(OZServicesBindingsProxy, ConfirmedCredentialsAreRememberedOnlyInTheKeychain) {
  DialogScript script;
  OZServicesBindings::SetAuthorizationDialog(script.dialog());
  std::string logged;
  // Log, stdout and stderr are captured before the first question, so that the end of the test can
  // search everything written while the password was handled.
  pf::Runtime::current().setLogSink([&](std::string_view line) { logged += line; });
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();

  std::string user, password;
  ASSERT_TRUE(OZServicesBindings::GetProxyServerCredentials(user, password));
  EXPECT_EQ(user, "proxyuser");
  EXPECT_EQ(password, kProxyPassword);
  // The dialog gets the proxy's address, but an empty realm and port 0 rather than 3128.
  EXPECT_EQ(script.realm, "");
  EXPECT_EQ(script.address, "proxy.test");
  EXPECT_EQ(script.port, 0);
  EXPECT_FALSE(script.shownRemember);  // "Proxy Credentials" was off
  EXPECT_EQ(sandbox_.storedText("Proxy Credentials"), "1");
  EXPECT_EQ(sandbox_.storedText("Proxy User"), "proxyuser");
  EXPECT_EQ(sandbox_.secret("proxy.test", "proxyuser"), kProxyPassword);

  // The next question starts from what was remembered.
  ASSERT_TRUE(OZServicesBindings::GetProxyServerCredentials(user, password));
  EXPECT_EQ(script.shownUser, "proxyuser");
  EXPECT_EQ(script.shownPassword, kProxyPassword);
  EXPECT_TRUE(script.shownRemember);

  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find(kProxyPassword), std::string::npos);
  EXPECT_EQ(err.find(kProxyPassword), std::string::npos);
  EXPECT_EQ(logged.find(kProxyPassword), std::string::npos);
  // The user name may stand in the settings, but the password may be in no file of the sandbox.
  EXPECT_FALSE(sandbox_.anyFileHolds(kProxyPassword));
}

TEST_F(OZServicesBindingsProxy, NotRememberedCredentialsAreUsedButNotStored) {
  // The switch starts on, so the "0" below is a change made by the answer and not a default.
  sandbox_.store("Proxy Credentials", "1");
  DialogScript script;
  script.remember = false;
  OZServicesBindings::SetAuthorizationDialog(script.dialog());
  std::string user, password;
  ASSERT_TRUE(OZServicesBindings::GetProxyServerCredentials(user, password));
  EXPECT_EQ(password, kProxyPassword);
  EXPECT_EQ(sandbox_.storedText("Proxy Credentials"), "0");
  EXPECT_EQ(sandbox_.keychain().itemCount(), 0u);
}

// A call from another thread hands the dialog to the main thread and waits for it. The loop below
// acts as the main event loop; joining the worker without draining the queue would leave both
// threads waiting for each other.
TEST_F(OZServicesBindingsProxy, DialogRunsOnTheMainThreadWhileTheCallerWaits) {
  DialogScript script;
  OZServicesBindings::SetAuthorizationDialog(script.dialog());
  // Only this flag is polled while the worker runs. The answer, user and password are plain
  // variables, read after join() has ordered the accesses.
  std::atomic<bool> done{false};
  bool answer = false;
  std::string user, password;
  std::thread worker([&] {
    answer = OZServicesBindings::GetProxyServerCredentials(user, password);
    done = true;
  });
  while (!done) {
    pf::dispatch::main().drain();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(script.thread, std::this_thread::get_id());
  EXPECT_EQ(user, "proxyuser");
}

}  // namespace
