#include <gtest/gtest.h>

#include "pf/print/PrintOperation.h"
#include "pf/test/Command.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::print::PrintJob;
using pf::test::Ask;

std::string textOf(const std::filesystem::path& pdf) {
  return pf::test::runCommand("pdftotext -layout " + pf::test::shellQuoted(pdf.string()) + " -")
      .output;
}

TEST(PrintOperation, TheJobIsDrawnOnPagesWithNumberedHeadersIntoTheFileTheUserChose) {
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir("refloom-print");
  PrintJob job;
  job.title = "Rivers";
  job.leftHeader = "(Rivers)";
  job.rightHeader = std::string("Page: ") + PrintJob::kPageNumberToken;
  job.runs.push_back({"Title", true});
  job.runs.push_back({"\nRivers of the Niger delta\n\n", false});
  // Enough lines for a second page.
  for (int i = 0; i < 60; ++i)
    job.runs.push_back({"line " + std::to_string(i) + "\n", false});
  const auto out = dir.path() / "reference.pdf";
  agent.expect(Ask::print()).choose(out);
  ASSERT_TRUE(pf::print::runPrintOperation(job, pf::print::sharedPrintInfo()));
  const std::string text = textOf(out);
  EXPECT_NE(text.find("Rivers of the Niger delta"), std::string::npos) << text;
  EXPECT_NE(text.find("(Rivers)"), std::string::npos);
  EXPECT_NE(text.find("Page: 1"), std::string::npos);
  EXPECT_NE(text.find("Page: 2"), std::string::npos);
  EXPECT_NE(text.find("line 59"), std::string::npos);
  // Cancelled: nothing is written.
  const auto none = dir.path() / "none.pdf";
  agent.expect(Ask::print()).cancel();
  EXPECT_FALSE(pf::print::runPrintOperation(job, pf::print::sharedPrintInfo()));
  EXPECT_FALSE(std::filesystem::exists(none));
  // A file that cannot be made is a failure, not a page.
  EXPECT_FALSE(
      pf::print::writePdf(job, pf::print::sharedPrintInfo(), dir.path() / "no/such/dir.pdf"));
}

}  // namespace
