/*
 * Checks how URLs, files, mail and help pages are handed to programs outside the process. Small
 * shell scripts take the place of the opener and the mailer and write down their arguments, so the
 * tests can compare exactly what arrived. The help test uses a workspace that records URLs and
 * opens nothing. The results tell apart an input that was refused from a program that is missing
 * or failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pf/HelpBook.h"
#include "pf/Workspace.h"
#include "pf/XdgMailer.h"
#include "pf/XdgWorkspace.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

TEST(WorkspaceTest, OnlyWellFormedUrlsOfKnownSchemesAreHandedOn) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.org/a?b=c&d=e", true},
      {"HTTP://example.org", true},
      {"mailto:someone@example.org", true},
      {"file:///tmp/x.html#anchor", true},
      {"ftp://example.org/f", true},
      {"", false},
      {"example.org", false},
      {"--help", false},
      {"-x:foo", false},
      {"https://exa mple.org", false},
      {"https://example.org/\nsecond", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"https:", false},
  };
  for (auto& c : cases)
    EXPECT_EQ(pf::Workspace::isOpenableURL(c.url), c.ok) << c.url;
}

TEST(WorkspaceTest, FileUrlsArePercentEncoded) {
  // The "#" in the file name becomes %23, since the only plain one must be the separator before
  // the anchor.
  EXPECT_EQ(pf::Workspace::fileURL("/a b/ü#.html", "x y"), "file:///a%20b/%C3%BC%23.html#x%20y");
}

TEST(WorkspaceTest, OpenerGetsTheUrlAsOneArgumentWithoutAShell) {
  pf::test::TestRuntime t;
  pf::test::TempDir dir;
  auto out = dir / "args.txt";
  // The script prints each argument in brackets on its own line, so a split argument would show as
  // two lines. It overwrites the output file on each run, so that file shows the latest call.
  auto opener =
      dir.write("opener.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                 out.string() + "'\n");
  ::chmod(opener.c_str(), 0755);
  pf::XdgWorkspace ws(opener.string());
  // Shell syntax in the URL stays text: one argument, nothing run.
  std::string url = "https://example.org/?q=$(touch%20" + (dir / "pwned").string() + ")&x=`id`;a|b";
  EXPECT_EQ(ws.openURL(url), pf::Workspace::OpenResult::Opened);
  // The file is read right after the call, which works only if openURL returns after the opener
  // has finished.
  EXPECT_EQ(pf::test::readFile(out), "[" + url + "]\n");
  // This file would appear only if a shell had carried out the touch command in the URL.
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));

  EXPECT_EQ(ws.openURL("--version"), pf::Workspace::OpenResult::Refused);
  EXPECT_EQ(ws.openFile(dir / "missing.pdf"), pf::Workspace::OpenResult::Refused);
  // The name has a space and begins with a dash. The opener gets the full path, so the dash is not
  // the first character of the argument.
  auto doc = dir.write("-odd name.pdf", "%PDF");
  EXPECT_EQ(ws.openFile(doc), pf::Workspace::OpenResult::Opened);
  EXPECT_EQ(pf::test::readFile(out), "[" + doc.string() + "]\n");

  // This program starts but exits with an error, the next one does not exist; both count as having
  // no handler.
  pf::XdgWorkspace failing("/bin/false");
  EXPECT_EQ(failing.openURL("https://example.org"), pf::Workspace::OpenResult::NoHandler);
  pf::XdgWorkspace absent(dir / "no-such-opener");
  EXPECT_EQ(absent.openURL("https://example.org"), pf::Workspace::OpenResult::NoHandler);
}

TEST(WorkspaceTest, TheMailerGetsEachTextAsOneArgumentWithoutAShell) {
  pf::test::TestRuntime t;
  pf::test::TempDir dir;
  auto out = dir / "args.txt";
  auto mailer =
      dir.write("mailer.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                 out.string() + "'\n");
  ::chmod(mailer.c_str(), 0755);
  pf::MailMessage message;
  // The subject looks like an option but follows "--subject" as an argument of its own, so it is
  // passed on as text.
  message.subject = "--help $(touch " + (dir / "pwned").string() + ")";
  // The line break must stay inside one argument; in the output the closing bracket comes only
  // after "second line".
  message.body = "Smith, J. (2001) `id`; a | b\nsecond line";
  message.attachments = {dir.write("-a paper.pdf", "%PDF")};
  ASSERT_EQ(pf::XdgMailer(mailer.string()).compose(message), pf::Workspace::OpenResult::Opened);
  EXPECT_EQ(pf::test::readFile(out), "[--utf8]\n[--subject]\n[" + message.subject +
                                         "]\n[--body]\n[" + message.body + "]\n[--attach]\n[" +
                                         message.attachments[0].string() + "]\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_EQ(pf::XdgMailer("/bin/false").compose(message), pf::Workspace::OpenResult::NoHandler);
  EXPECT_EQ(pf::XdgMailer((dir / "none").string()).compose(message),
            pf::Workspace::OpenResult::NoHandler);

  // By name, only PATH's absolute folders count: a mailer planted where an empty or a
  // relative entry points (the working folder) never runs.
  const auto planted = dir / "planted";
  for (const char* name : {"xdg-email", "rel/xdg-email"})
    ::chmod(dir.write(name, "#!/bin/sh\ntouch '" + planted.string() + "'\n").c_str(), 0755);
  std::filesystem::create_directories(dir / "bin");
  // The copy writes to the same output file as the original, which is how the run by name is
  // recognised.
  std::filesystem::copy_file(mailer, dir / "bin" / "xdg-email");
  ::chmod((dir / "bin" / "xdg-email").c_str(), 0755);
  const std::filesystem::path cwd = std::filesystem::current_path();
  // Empty and relative PATH entries are resolved from the working folder, so the test has to move
  // to where the planted scripts are.
  std::filesystem::current_path(dir.path());
  // The entries are, in order, the relative "rel", an empty one and the absolute bin folder. A
  // search that honoured either of the first two would find a planted script first.
  pf::test::ScopedEnv env("PATH", ("rel::" + (dir / "bin").string()).c_str());
  // Removes the output of the earlier runs, so that its existence below proves this call started
  // the mailer.
  std::filesystem::remove(out);
  // The result is kept and checked later, so the working folder is restored before any expectation
  // can fail.
  const pf::Workspace::OpenResult byName = pf::XdgMailer().compose(message);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(byName, pf::Workspace::OpenResult::Opened);
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(planted));
}

TEST(HelpBookTest, AnchorsOpenTheirPageAndUnknownOnesTheContents) {
  pf::test::TestRuntime t;
  // Takes over as the current workspace: the HelpBook calls below are given none, yet their URLs
  // end up here.
  pf::test::RecordingWorkspace ws;
  pf::test::TempDir dir;
  // Names the book, and the pages lie in a Resources folder of the same name.
  dir.write("App/Resources/Info.strings", "\"CFBundleHelpBookName\" = \"Refloom Help\";");
  auto index = dir.write("App/Resources/Refloom Help/index.html",
                         "<html><body><a name=\"TOC\"></a>Contents</body></html>");
  auto page = dir.write("App/Resources/Refloom Help/pages/library.html",
                        "<html><body><h1 id='library_window'>Library</h1></body></html>");
  // A folder that does not exist registers nothing and reports failure.
  EXPECT_FALSE(pf::HelpBook::registerBooks(dir / "Nowhere"));
  ASSERT_TRUE(pf::HelpBook::registerBooks(dir / "App"));

  // The page marks this anchor with an id attribute on a heading, the index marks its own with a
  // named link.
  EXPECT_EQ(pf::HelpBook::openAnchor("library_window", "Refloom Help"),
            pf::Workspace::OpenResult::Opened);
  EXPECT_EQ(pf::HelpBook::openAnchor("no_such_anchor", "Refloom Help"),
            pf::Workspace::OpenResult::Opened);
  EXPECT_EQ(pf::HelpBook::showContents("Refloom Help"), pf::Workspace::OpenResult::Opened);
  EXPECT_EQ(pf::HelpBook::showContents("Other Book"), pf::Workspace::OpenResult::NoHandler);
  // The unknown book opened nothing, so four calls leave three URLs. The unknown anchor opened the
  // index without any fragment.
  ASSERT_EQ(ws.openedURLs.size(), 3u);
  EXPECT_EQ(ws.openedURLs[0], pf::Workspace::fileURL(page, "library_window"));
  EXPECT_EQ(ws.openedURLs[1], pf::Workspace::fileURL(index));
  EXPECT_EQ(ws.openedURLs[2], pf::Workspace::fileURL(index));
  // The page itself, for a reader of its own.
  EXPECT_EQ(pf::HelpBook::pageForAnchor("Refloom Help", "library_window"), page);
  // An empty anchor leads to the index, while an unknown book gives no page at all.
  EXPECT_EQ(pf::HelpBook::pageForAnchor("Refloom Help", ""), index);
  EXPECT_EQ(pf::HelpBook::pageForAnchor("Other Book", ""), std::nullopt);
}

}  // namespace
