// What Find Full Text writes into a reference's fields: a found URL on a line of its own,
// once, and the downloaded file's name first in the download field.
#include <gtest/gtest.h>

#include <string>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "foundation/Common/CStyledString.h"

namespace {

using HVServices::Fields;

TEST(FindFullTextTasksTest, AUrlGoesOnALineOfItsOwnAndOnceWhenAskedTo) {
  struct Case {
    const wchar_t* text;
    const wchar_t* url;
    bool skip;
    bool lineFeedEndsLine;
    const wchar_t* result;  // null: unchanged
  } cases[] = {
      {L"", L"https://a.org/x", true, false, L"https://a.org/x"},
      {L"https://b.org", L"https://a.org/x", true, false, L"https://b.org\rhttps://a.org/x"},
      {L"https://b.org\r", L"https://a.org/x", true, false, L"https://b.org\rhttps://a.org/x"},
      {L"https://b.org\n", L"https://a.org/x", true, false, L"https://b.org\n\rhttps://a.org/x"},
      {L"https://b.org\n", L"https://a.org/x", true, true, L"https://b.org\nhttps://a.org/x"},
      // Present as a whole line: not again, unless asked.
      {L"https://b.org\rhttps://a.org/x", L"https://a.org/x", true, false, nullptr},
      {L"https://a.org/x\nhttps://b.org", L"https://a.org/x", true, false, nullptr},
      {L"https://a.org/x", L"https://a.org/x", false, false, L"https://a.org/x\rhttps://a.org/x"},
      // Inside a longer line it does not count.
      {L"see https://a.org/x", L"https://a.org/x", true, false,
       L"see https://a.org/x\rhttps://a.org/x"},
      {L"https://a.org/x/y", L"https://a.org/x", true, false,
       L"https://a.org/x/y\rhttps://a.org/x"},
      {L"https://b.org", L"", false, false, nullptr},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    EXPECT_EQ(CFindFullTextTasks::UpdateUrlField(text, c.url, c.skip, c.lineFeedEndsLine),
              c.result != nullptr)
        << std::string(text.begin(), text.end());
    EXPECT_EQ(text, c.result ? c.result : c.text);
  }
  // On a record the URL field takes it, its style runs kept.
  OZRecord record;
  record.SetField(Fields::kUrl, CStyledString(L"https://b.org"));
  EXPECT_TRUE(CFindFullTextTasks::UpdateUrlField(record, L"https://a.org/x", true));
  EXPECT_FALSE(CFindFullTextTasks::UpdateUrlField(record, L"https://a.org/x", true));
  const CStyledString urls = record.GetField(Fields::kUrl);
  EXPECT_EQ(urls.text, L"https://b.org\rhttps://a.org/x");
  EXPECT_TRUE(urls.StyleRunsAreValid());
}

TEST(FindFullTextTasksTest, TheDownloadedFilesNameReplacesTheFirstLineOfTheDownloadField) {
  struct Case {
    const wchar_t* before;
    const wchar_t* after;
  } cases[] = {{L"", L"Smith-2001-Rivers.pdf"},
               {L"old.pdf", L"Smith-2001-Rivers.pdf"},
               {L"old.pdf\rnote", L"Smith-2001-Rivers.pdf\rnote"},
               {L"old.pdf\nnote", L"Smith-2001-Rivers.pdf\nnote"}};
  for (const Case& c : cases) {
    OZRecord record;
    record.SetField(Fields::kFullTextDownload, CStyledString(c.before));
    CFindFullTextTasks::UpdateFulltextDownloadField(record, L"/tmp/x/Smith-2001-Rivers.pdf");
    EXPECT_EQ(record.GetField(Fields::kFullTextDownload).text, c.after);
  }
}

}  // namespace
