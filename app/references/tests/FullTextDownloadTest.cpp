// Downloads of Find Full Text against loopback servers: the task's callbacks on the main
// thread, redirects only as the task allows, verified TLS, and a size cap that leaves
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/references/FindFullText/FullTextDownloadDelegate.h"
#include "app/references/FindFullText/IFindFullTextSink.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

// A task that records what its download tells it, as the search engine keeps it.
struct RecordingTask : IFindFullTextSink {
  // Each begin overwrites the last one's description and empties data, so these fields describe
  // the latest answer begun, while redirects, error and completions are kept across begins.
  bool OnBeginDownload(std::uint64_t size, const std::wstring& url_, const std::wstring& mime_,
                       const std::wstring& name_, long) override {
    expected = size;
    url = url_;
    mime = mime_;
    fileName = name_;
    data.clear();
    return true;
  }
  bool OnReceiveData(const char* bytes, std::uint32_t length) override {
    // The length is passed on because a PDF body may hold zero bytes, which a plain C string would
    // cut short.
    data.append(bytes, length);
    return true;
  }
  // Recorded before the answer is given, so a refused redirect is counted as well.
  bool OnDownloadRedirect(const std::wstring& next) override {
    redirects.push_back(next);
    return followRedirects;
  }
  bool OnDownloadError(const std::wstring&, const std::wstring& description) override {
    error = description;
    return true;
  }
  // Counted rather than flagged, so a second completion of one download would show.
  bool OnDownloadComplete() override {
    ++completions;
    return true;
  }
  bool OnQueryLinksServiceBegin() override { return true; }
  bool OnQueryLinksServiceComplete(const std::string&) override { return true; }
  bool OnQueryOpenURLBegin() override { return true; }
  bool OnQueryOpenURLComplete(const std::string&) override { return true; }
  bool OnGetSignaturesBegin() override { return true; }
  bool OnGetSignaturesComplete(const std::string&) override { return true; }
  // download() waits for this flag, which OnTaskComplete sets and OnDownloadComplete does not.
  void OnTaskComplete() override { done = true; }
  void OnTaskError(const std::wstring&) override {}

  bool followRedirects = true;
  std::uint64_t expected = 0;
  std::wstring url, mime, fileName, error;
  std::string data;
  std::vector<std::wstring> redirects;
  int completions = 0;
  bool done = false;
};

// Widens byte by byte without decoding, so it gives the right text for ASCII only.
std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

struct FullTextDownloadTest : ::testing::Test {
  void download(const std::string& url, RecordingTask& task, HttpGetOptions options = {}) {
    FullTextDownloadDelegate delegate(wide(url), &task, options);
    delegate.doDownload();
    // The delegate is a local, so the wait must end before it goes out of scope. A failed ASSERT
    // leaves only this helper: the calling test goes on with whatever the task holds.
    ASSERT_TRUE(runtime.driver().runUntil([&] { return task.done; }));
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir scratch;
};

TEST_F(FullTextDownloadTest, PagesArriveWithTheirTypeAndRedirectsAsTheTaskAllows) {
  SyncTestService::Service server;
  // 9 + 40000 + 7 bytes make 40016, the size the task must be told.
  const std::string pdf = "%PDF-1.4\n" + std::string(40000, 'x') + "\n%%EOF\n";
  server.ServePage("/files/Paper.pdf", {200, "application/pdf; name=x", pdf, {}, false});
  server.ServePage("/page", {200, "text/html", "<html>no length</html>", {}, true});
  server.ServePage("/go", {302, "text/html", "moved", {{"Location", "/files/Paper.pdf"}}, false});

  RecordingTask task;
  download(server.Origin() + "/files/Paper.pdf", task);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of 40016 bytes.
  EXPECT_TRUE(task.data == pdf);
  EXPECT_EQ(task.expected, pdf.size());
  // The type arrives without its "; name=x" parameter, and the file name comes from the last part
  // of the URL, not from that parameter.
  EXPECT_EQ(task.mime, L"application/pdf");
  EXPECT_EQ(task.fileName, L"Paper.pdf");
  EXPECT_EQ(task.completions, 1);
  EXPECT_TRUE(task.error.empty());
  EXPECT_EQ(server.Journal().back().headers["user-agent"], "Refloom");

  RecordingTask noLength;
  download(server.Origin() + "/page", noLength);
  // Without a length in the answer the task is told 1024, though the body has 22 bytes: the size
  // is no promise of what will arrive.
  EXPECT_EQ(noLength.expected, 1024u);
  EXPECT_EQ(noLength.data, "<html>no length</html>");

  RecordingTask followed;
  download(server.Origin() + "/go", followed);
  ASSERT_EQ(followed.redirects.size(), 1u);
  // The server sends a relative Location; the task is asked about the absolute URL, and the begin
  // that follows reports that same URL.
  EXPECT_EQ(followed.redirects[0], wide(server.Origin() + "/files/Paper.pdf"));
  EXPECT_EQ(followed.url, followed.redirects[0]);
  EXPECT_TRUE(followed.data == pdf);

  // Refused, the redirect's own answer is the download.
  RecordingTask refused;
  refused.followRedirects = false;
  download(server.Origin() + "/go", refused);
  EXPECT_EQ(refused.redirects.size(), 1u);
  EXPECT_EQ(refused.data, "moved");
  EXPECT_EQ(refused.url, wide(server.Origin() + "/go"));
}

TEST_F(FullTextDownloadTest, ADownloadOverItsCapStopsAndLeavesNothing) {
  SyncTestService::Service server;
  const std::string big(300000, 'y');
  server.ServePage("/big", {200, "application/pdf", big, {}, false});
  server.ServePage("/big-unsized", {200, "application/pdf", big, {}, true});
  HttpGetOptions capped;
  // A third of the body's 300000 bytes. "/big" announces its length, while "/big-unsized" can only
  // be found too large by counting what arrives.
  capped.maxBytes = 100000;
  for (const char* path : {"/big", "/big-unsized"}) {
    RecordingTask task;
    download(server.Origin() + path, task, capped);
    EXPECT_TRUE(task.data.empty()) << path;
    // Still the initial 0, so no size was announced, not even the 1024 an answer without a length
    // would give.
    EXPECT_EQ(task.expected, 0u) << path;
    EXPECT_FALSE(task.error.empty()) << path;
    // A failed download completes too, exactly once, so completion alone does not mean success;
    // error tells them apart.
    EXPECT_EQ(task.completions, 1) << path;
  }
}

TEST_F(FullTextDownloadTest, HttpsPeersMustBeTrustedAndNamed) {
  std::string certificate, key;
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      scratch.path().string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key));
  SyncTestService::Service secure({certificate, key});
  secure.ServePage("/a.pdf", {200, "application/pdf", "%PDF-1.4 secret", {}, false});

  // Not among the trusted authorities: refused, nothing read.
  pf::test::TempDir strangers;
  std::string other, otherKey;
  // This certificate bears the same name, localhost, so only the issuer can be the reason for the
  // refusal.
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(strangers.path().string(), "localhost",
                                                         {"DNS:localhost"}, other, otherKey));
  HttpGetOptions untrusted;
  untrusted.caFile = other;
  RecordingTask refused;
  download(secure.Origin("localhost") + "/a.pdf", refused, untrusted);
  EXPECT_TRUE(refused.data.empty());
  EXPECT_NE(refused.error.find(L"not trusted"), std::wstring::npos);

  HttpGetOptions trusted;
  // The certificate is self-signed and so its own authority: naming it as caFile makes the same
  // server acceptable.
  trusted.caFile = certificate;
  RecordingTask task;
  download(secure.Origin("localhost") + "/a.pdf", task, trusted);
  EXPECT_EQ(task.data, "%PDF-1.4 secret");

  // Trusted, but for another name.
  std::string elsewhere, elsewhereKey;
  pf::test::TempDir otherScratch;
  // Here caFile holds the server's very certificate, so only the name can fail: it says
  // files.other.example while the URL says localhost.
  ASSERT_TRUE(SyncTestService::MakeSelfSignedCertificate(
      otherScratch.path().string(), "files.other.example", {"DNS:files.other.example"}, elsewhere,
      elsewhereKey));
  SyncTestService::Service misnamed({elsewhere, elsewhereKey});
  misnamed.ServePage("/a.pdf", {200, "application/pdf", "x", {}, false});
  HttpGetOptions trustsIt;
  trustsIt.caFile = elsewhere;
  RecordingTask wrongName;
  download(misnamed.Origin("localhost") + "/a.pdf", wrongName, trustsIt);
  EXPECT_TRUE(wrongName.data.empty());
  EXPECT_FALSE(wrongName.error.empty());
}

TEST_F(FullTextDownloadTest, ACancelledDownloadReportsNothing) {
  SyncTestService::Service server;
  server.ServePage("/a.pdf", {200, "application/pdf", "%PDF", {}, false});
  RecordingTask task;
  {
    // The inner scope destroys the delegate right after the start, before the driver runs again,
    // and that is the cancellation. The task outlives it.
    FullTextDownloadDelegate delegate(wide(server.Origin() + "/a.pdf"), &task);
    delegate.doDownload();
  }
  // The request must have reached the server, or the silence checked below would prove nothing.
  // The run after it gives a late callback time to show itself.
  ASSERT_TRUE(server.WaitForJournal(1));
  runtime.driver().runFor(1);
  EXPECT_FALSE(task.done);
  EXPECT_TRUE(task.data.empty());
}

}  // namespace
