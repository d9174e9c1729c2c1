// The transport of the sync client: TLS, logs, downloads, uploads and the proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncFaults.h"
#include "app/sync/tests/SyncClientFixture.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that child
// programs get the test's environment.
extern char** environ;

namespace {

using synctest::Outcome;
using synctest::SyncClientTest;
using Kind = SyncTestService::ScriptedFault::Kind;

// Runs a program to its end; its exit status, or -1.
int run(std::vector<std::string> arguments) {
  // The pointers lead into the strings of the by-value parameter, which stay put until the
  // function returns. The list ends with a null pointer, as the spawn call requires.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns an error number and does not set errno, so anything but 0 means the
  // program was not started.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A program ended by a signal has no exit status and gives -1, so it can't pass for a success.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Keeps the permission bits and drops the file type. A path that can't be read gives -1, which
// equals no mode, so a comparison with 0600 or 0700 fails.
int modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Binds to port 0 on loopback, which makes the system choose an unused port, and then asks the
// socket which one it got. The socket is closed again so that the caller's program can bind the
// port itself.
std::uint16_t freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Goes in as the size of the buffer and comes back as the size of the address.
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

class SyncTransport : public SyncClientTest {
 protected:
  // A reference with a file of the given bytes in the account's library.
  void SeedFile(const std::string& guid, const std::string& data) {
    // The resource points to its reference by guid, so both are entered together. The library is
    // that of u-1001, the account the fixture signs in with. The reference is the same "ref-1" on
    // each call.
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      SyncTestService::SyncTestAccount::Library& library = account.LibraryOf("u-1001");
      library.ownerUid = "u-1001";
      SyncTestService::SyncTestAccount::Reference reference;
      reference.guid = "ref-1";
      library.references["ref-1"] = reference;
      SyncTestService::SyncTestAccount::Resource resource;
      resource.guid = guid;
      resource.referenceGuid = "ref-1";
      resource.name = "tides.pdf";
      resource.data = data;
      library.resources[guid] = resource;
    });
  }

  // The outcome must hold an error, as it is dereferenced unchecked; the tests assert that first.
  Transfer::error Translated(const Outcome& outcome) {
    return OZWebSync::TranslateSoapException(*outcome.error, bag.get());
  }

  pf::test::TempDir scratch{"refloom-sync-transport"};
};

TEST_F(SyncTransport, HttpsIsVerifiedAgainstTheTrustedCertificatesAndTheHostName) {
  std::string certificate, key;
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  SyncTestService::Service secure({certificate, key});
  PointBagAt(secure.Url("localhost"));

  // Trusted through the configured file: signed in over TLS.
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.caFile = certificate;
  // Installed before the first call, which would otherwise connect with the options that were in
  // force until then.
  SyncTransportOptions::Install(options);
  SignIn();
  ASSERT_TRUE(Call(OZWebSync::kGetSyncState).done);
  EXPECT_EQ(secure.Journal().size(), 2u);

  // The system's store does not know the certificate: nothing is sent.
  options.caFile.clear();
  SyncTransportOptions::Install(options);
  // Clears the sign-in of the first half, so the bag starts the second one without a token.
  bag->SetInfo(Transfer::kAuthToken, L"");
  Outcome outcome = Call(OZWebSync::kAuthenticate);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 30);
  EXPECT_EQ(Translated(outcome), Transfer::errSync);
  // Still the two requests from the first half. The connection was refused before the service got
  // to read a request.
  EXPECT_EQ(secure.Journal().size(), 2u);
}

TEST_F(SyncTransport, ACertificateForAnotherHostIsRefused) {
  std::string certificate, key;
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "sync.other.example", {"DNS:sync.other.example"}, certificate, key));
  SyncTestService::Service secure({certificate, key});
  PointBagAt(secure.Url("localhost"));
  SyncTransportOptions options = SyncTransportOptions::Current();
  // The certificate is trusted here, so the host name is the only thing left to refuse it: it was
  // made for sync.other.example and the address says localhost.
  options.caFile = certificate;
  SyncTransportOptions::Install(options);
  const Outcome outcome = Call(OZWebSync::kAuthenticate);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 30);
  EXPECT_TRUE(secure.Journal().empty());
}

TEST_F(SyncTransport, NoLogsUnlessSwitchedOn) {
  SignIn();
  // Not even the folder may appear, so a switched-off log leaves no trace on disk.
  EXPECT_FALSE(std::filesystem::exists(home.appSupport() / "Refloom" / "Logs"));
}

TEST_F(SyncTransport, LogsAreTheUsersOwnAndHoldNoSecrets) {
  // Written before the first call, because the logs and the deployment's key are both taken from
  // these settings.
  home.write(".local/share/Refloom/Settings.xml",
             "<settings><sync><enable-logs>on</enable-logs><dev-key>key-of-the-deployment"
             "</dev-key><dev-secret>secret-of-the-deployment</dev-secret></sync></settings>");
  SignIn();
  // The deployment's key and secret come from its settings.
  const std::string signIn = service.Journal().front().document;
  // The service did receive the secret in the document. Its absence from the logs further down
  // therefore means the logs leave it out, and not that it was never sent.
  EXPECT_NE(signIn.find("<val name=\"devKey\">key-of-the-deployment</val>"), std::string::npos);
  EXPECT_NE(signIn.find("<val name=\"secret\">secret-of-the-deployment</val>"), std::string::npos);
  ASSERT_TRUE(Call(OZWebSync::kGetSyncState).done);
  const std::filesystem::path folder = home.appSupport() / "Refloom" / "Logs" / "Refloom Web";
  // 0700 and 0600 give the owner full use and everyone else nothing.
  EXPECT_EQ(modeOf(folder), 0700);
  for (const char* name : {"SENT.log", "RECV.log", "TEST.log"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(folder / name));
    EXPECT_EQ(modeOf(folder / name), 0600);
  }
  std::string token;
  // The token is read back from the bag, so the search below looks for the value this very sign-in
  // was given.
  ASSERT_EQ(Transfer::GetString(*bag, Transfer::akAuthToken, token), 0);
  const std::string sent = pf::test::readFile(folder / "SENT.log");
  const std::string received = pf::test::readFile(folder / "RECV.log");
  // These lines prove that the traffic was logged. Without them the search for secrets would also
  // succeed on empty files.
  EXPECT_NE(sent.find("UserStore.authenticate"), std::string::npos);
  EXPECT_NE(sent.find("ReferenceStore.getSyncState"), std::string::npos);
  EXPECT_NE(received.find("updateCount"), std::string::npos);
  for (const std::string& secret :
       {std::string("tidewater-42"), token, std::string("secret-of-the-deployment")}) {
    EXPECT_EQ(sent.find(secret), std::string::npos);
    EXPECT_EQ(received.find(secret), std::string::npos);
    EXPECT_EQ(pf::test::readFile(folder / "TEST.log").find(secret), std::string::npos);
  }
  // The logs grow with each call.
  const auto size = std::filesystem::file_size(folder / "SENT.log");
  ASSERT_TRUE(Call(OZWebSync::kGetSyncState).done);
  // A growing size shows that a later call appends and does not start the file anew.
  EXPECT_GT(std::filesystem::file_size(folder / "SENT.log"), size);
}

TEST_F(SyncTransport, ADownloadLandsInAPrivateFileNamedByItsGuid) {
  pf::test::TempDir temporary("refloom-sync-tmp");
  // With the configured folder cleared, the download falls back to the temporary directory that
  // this variable names. It has to be set before the download is made.
  env.set("TMPDIR", temporary.path().string());
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.downloadFolder.clear();
  SyncTransportOptions::Install(options);
  // The length is given because the data holds a zero byte, at which a plain literal would end. It
  // adds up as 8 for the header, 2, 15 for the boundary-like text, 2, 3 for the raw bytes and 7
  // for the tail, 37 in all.
  std::string data("%PDF-1.4\r\n--boundary-like\r\n\0\x01\xff binary", 37);
  SeedFile("file-1", data);
  SignIn();
  bag->SetInfo(Transfer::kGUID, L"file-1");
  ASSERT_TRUE(Call(OZWebSync::kGetFileResourceData).done);
  const std::filesystem::path path = OZWebSync::DownloadPath("file-1");
  ASSERT_FALSE(path.empty());
  // The file lies two levels down: the temporary directory holds a private folder, and that folder
  // holds the file.
  EXPECT_EQ(path.parent_path().parent_path(), temporary.path());
  EXPECT_EQ(modeOf(path.parent_path()), 0700);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(pf::test::readFile(path), data);

  // Each attachment of a reply replaces the one before.
  service.Script({Kind::twoAttachments, "ReferenceStore.getFileResourceData", "first part"});
  ASSERT_TRUE(Call(OZWebSync::kGetFileResourceData).done);
  // The scripted "first part" came ahead of the file's own bytes. Had the two been joined, the
  // content would differ here.
  EXPECT_EQ(pf::test::readFile(path), data);
}

// The reply's bound counts what the client holds: a file it downloads goes to disk past the
// bound, while a reply document over it is refused.
TEST_F(SyncTransport, ADownloadedFileIsNoPartOfTheReplysBound) {
  SyncTransportOptions options = SyncTransportOptions::Current();
  options.maxReplyBytes = 256 * 1024;
  SyncTransportOptions::Install(options);
  // 4 MiB is sixteen times the bound of 256 KiB, so the download can't pass by fitting into it.
  std::string data(4 << 20, '\0');
  // The first term repeats every 256 bytes and the second shifts it by one for each 4096. Byte 0
  // is 0 and byte 4096 is 1, so neighbouring blocks differ and a lost or swapped one would be
  // noticed.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7 + i / 4096);
  SeedFile("file-large", data);
  SignIn();
  bag->SetInfo(Transfer::kGUID, L"file-large");
  ASSERT_TRUE(Call(OZWebSync::kGetFileResourceData).done);
  // Compared as a plain truth value, so a failure does not print two strings of 4 MiB.
  EXPECT_TRUE(pf::test::readFile(OZWebSync::DownloadPath("file-large")) == data);

  SyncTestService::ScriptedFault large(Kind::largeReply, "ReferenceStore.getSyncState");
  // 1 MiB is four times the bound. This reply is a document the client has to hold, so it is
  // refused.
  large.length = 1 << 20;
  service.Script(large);
  const Outcome outcome = Call(OZWebSync::kGetSyncState);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), SoapError::kReplyTooLarge);
  // The error's description carries the bound that was exceeded, as the decimal text 262144.
  EXPECT_EQ(outcome.error->GetDescription(), std::to_string(256 * 1024));
}

TEST_F(SyncTransport, AGuidThatIsNoPlainFileNameIsNeverADownloadPath) {
  SignIn();
  // A step out of the folder, a separator inside the name, the parent folder itself and an empty
  // name: none of these may become a file name.
  for (const wchar_t* guid : {L"../escape", L"a/b", L"..", L""}) {
    bag->SetInfo(Transfer::kGUID, guid);
    const Outcome outcome = Call(OZWebSync::kGetFigureResourceData);
    ASSERT_TRUE(outcome.error);
  }
  // The one entry is the sign-in, so each guid was refused before a request went out.
  EXPECT_EQ(service.Journal().size(), 1u);
  EXPECT_TRUE(OZWebSync::DownloadPath("../escape").empty());
}

TEST_F(SyncTransport, AnUploadIsAnMtomMessageThatAnIndependentParserReadsBack) {
  // The empty file is of no interest here. The call is made for its reference "ref-1", to which
  // the new file is attached below.
  SeedFile("file-0", "");
  std::string data;
  // 7 shares no factor with 256, so the bytes run through all 256 values before they repeat, line
  // ends and zero among them.
  for (int i = 0; i < 5000; ++i)
    data += static_cast<char>(i * 7 % 256);
  // Looks like the start of a boundary line, since the message's own boundary also begins with two
  // equals signs. A parser that stops at the prefix would cut the data here.
  data += "\r\n--==not the boundary==\r\n";
  const std::filesystem::path file = scratch.write("upload.bin", data);
  SignIn();
  bag->SetInfo(Transfer::kFileName, L"upload.bin");
  bag->SetInfo(Transfer::kReferenceGUID, L"ref-1");
  // The bag is given the file's path and not its bytes.
  bag->SetInfo(Transfer::kFileData, file.wstring().c_str());
  const Outcome created = Call(OZWebSync::kCreateFileResource);
  ASSERT_TRUE(created.done) << created.code() << " "
                            << (created.error ? created.error->GetDescription() : "");
  EXPECT_FALSE(Text(Transfer::kGUID).empty());
  const SyncTestService::JournalEntry sent = service.Journal().back();
  // The request is sent in chunks, without a length stated up front.
  EXPECT_TRUE(sent.chunked);
  const std::string contentType = sent.headers.at("content-type");
  EXPECT_EQ(contentType.rfind("multipart/related; charset=utf-8; boundary=\"==", 0), 0u)
      << contentType;
  EXPECT_NE(contentType.find("type=\"application/xop+xml\""), std::string::npos);
  EXPECT_NE(contentType.find("start-info=\"text/xml\""), std::string::npos);
  EXPECT_NE(sent.document.find("<include name=\"Stream\" href=\"cid:id0\"></include>"),
            std::string::npos)
      << sent.document;
  // Asserted first, because at() throws when the id is absent.
  ASSERT_EQ(sent.attachments.count("id0"), 1u);
  EXPECT_EQ(sent.attachments.at("id0"), data);

  // Python's own MIME parser finds the same bytes under the same content id.
  const std::filesystem::path type = scratch.write("content-type.txt", contentType);
  const std::filesystem::path body = scratch.write("body.bin", sent.body);
  const std::filesystem::path out = scratch.path() / "decoded.bin";
  // The content id stands in angle brackets in the MIME header, while the document refers to it as
  // cid:id0 without them. The script must end with 0 before its output is worth comparing.
  ASSERT_EQ(run({"/usr/bin/python3", std::string(REFLOOM_TEST_DATA_DIR) + "/mtom_attachment.py",
                 type.string(), body.string(), "<id0>", out.string()}),
            0);
  EXPECT_EQ(pf::test::readFile(out), data);
}

// tinyproxy on loopback, asking for basic credentials.
class Tinyproxy {
 public:
  Tinyproxy(const std::filesystem::path& folder, const std::string& user,
            const std::string& password)
      : port(freePort()) {
    const std::filesystem::path config = folder / "tinyproxy.conf";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the proxy starts and reads it.
    std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nTimeout 60\n"
                          << "Allow 127.0.0.1\nBasicAuth " << user << " " << password
                          << "\nLogLevel Critical\nMaxClients 20\n";
    // With -d the proxy stays in the foreground, so the process started here is the one the
    // destructor has to stop.
    std::vector<std::string> arguments = {"tinyproxy", "-d", "-c", config.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A failed start sets the id to 0, which skips both the wait below and the destructor's kill.
    // That matters because kill with 0 would signal the test's whole process group.
    if (posix_spawnp(&m_pid, "tinyproxy", nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
    // Ready once it accepts a connection.
    for (int attempt = 0; attempt < 500 && m_pid; ++attempt) {
      // Each attempt takes a new socket, as one whose connect has failed can't be relied on for
      // another try. 500 attempts with 10 ms between them give the proxy about five seconds.
      const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port);
      const bool up = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(probe);
      if (up) {
        ready = true;
        break;
      }
      ::usleep(10000);
    }
  }
  ~Tinyproxy() {
    // Waiting after the signal collects the ended child, so no zombie stays behind and the port is
    // given up before the test goes on.
    if (m_pid) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  std::uint16_t port;
  // Stays false both when the program could not be started and when it never accepted a
  // connection, so a test has to check it before using the port.
  bool ready = false;

 private:
  pid_t m_pid = 0;
};

TEST_F(SyncTransport, AProxyThatAsksForCredentialsGetsThemFromTheUserAndTheRequestIsSentAgain) {
  Tinyproxy proxy(scratch.path(), "tideuser", "tidepass");
  ASSERT_TRUE(proxy.ready);
  // Set before the first call, so that the sign-in already goes through the proxy.
  env.set("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.port));
  int asked = 0;
  std::string answerUser = "tideuser";
  // The dialog refers to the test's local variables, so changing answerUser later changes its
  // answer. It must be removed before the test ends.
  OZServicesBindings::SetAuthorizationDialog([&](const std::string&, const std::string& address,
                                                 int, std::string& user, std::string& password,
                                                 bool& remember) {
    ++asked;
    EXPECT_TRUE(runtime.runtime().isMainThread());
    EXPECT_EQ(address, "127.0.0.1");
    user = answerUser;
    password = "tidepass";
    remember = false;
    // An empty user name stands for a user who declines, and the dialog then gives false.
    return !answerUser.empty();
  });
  SignIn();
  EXPECT_EQ(asked, 1);
  // The same request went out again, through the proxy.
  ASSERT_EQ(service.Journal().size(), 1u);
  // The attempt the proxy turned away never reached the service, so the repeated request is the
  // only one in its journal.
  EXPECT_EQ(service.Journal().back().functions, std::vector<std::string>{"UserStore.authenticate"});

  // A fresh connection starts without the credentials; declining ends the call with 407.
  answerUser.clear();
  const Outcome outcome = Call(OZWebSync::kGetSyncState);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.code(), 407);
  // The dialog came up once for each call: remember was false, and the first answer was not used
  // again.
  EXPECT_EQ(asked, 2);
  OZServicesBindings::SetAuthorizationDialog(nullptr);
}

}  // namespace
