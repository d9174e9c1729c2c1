// What the dictionary loader reads from a term list or a spelling word file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/companions/LexDocument.h"

namespace {

using Terms = std::vector<std::string>;

// termsOfData is static and touches no dictionary, so the cases need neither a checker nor a file.
TEST(LexDocument, ReadsTheTermsOfTermListsAndWordFiles) {
  struct Case {
    const char* what;
    std::string data;
    Terms terms;
  };
  // Several cases guard one step each. A carriage return before a line feed makes an empty line,
  // which must not become a term. The byte-order mark must not cling to "Köln". "Heading" is
  // dropped only because other lines have tabs; in the word files, lines without tabs are the
  // terms. Empty data still gives one empty line, and no term.
  const Case cases[] = {
      {"three lines of a term, a tab and a number",
       "Glacier\t3\nMoraine\t1\nEsker\t12\n",
       {"Glacier", "Moraine", "Esker"}},
      {"lines ended by carriage return and line feed give each term once",
       "Glacier\t3\r\nMoraine\t1\r\n",
       {"Glacier", "Moraine"}},
      {"the last line counts without a line end", "Glacier\t3\nMoraine\t1", {"Glacier", "Moraine"}},
      {"a line without a tab is no term of a term list",
       "Glacier\t3\nHeading\nEsker\t2\n",
       {"Glacier", "Esker"}},
      {"Windows-1252 text keeps its accented terms",
       std::string("Caf\xE9\t1\nNa\xEFve\t2\n"),
       {"Caf\xC3\xA9", "Na\xC3\xAFve"}},
      {"UTF-8 text with a byte-order mark", "\xEF\xBB\xBFK\xC3\xB6ln\t1\n", {"K\xC3\xB6ln"}},
      {"a word file: one word a line",
       "drumlin\nkettle\n\nerratic\n",
       {"drumlin", "kettle", "erratic"}},
      {"a Hunspell word list: its count and its flags are no words",
       "2\ndrumlin/S\nkettle/MS\n",
       {"drumlin", "kettle"}},
      {"blanks around a term are not kept", "  Glacier \t3\n", {"Glacier"}},
      {"nothing", "", {}},
  };
  // EXPECT lets the loop go on after a mismatch, and the case's description tells which one
  // failed.
  for (const Case& c : cases)
    EXPECT_EQ(LexDocument::termsOfData(c.data), c.terms) << c.what;
}

}  // namespace
