// The streaming XML writer: exact output, escaping, failures, and well-formedness
// checked by xmllint.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/Common/CXmlWriter.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

using Common::CXmlWriter;

namespace {

// GetOutput fills a string passed by reference. Returning that string lets an expectation compare
// the narrow UTF-8 text in a single expression.
std::string output(const CXmlWriter& writer) {
  std::string out;
  writer.GetOutput(out);
  return out;
}

// The string value of an XPath expression over a file, as xmllint prints it
// (without the line feed that it adds).
std::string xpath(const std::string& file, const std::string& expression) {
  // The expression and the path each go between single quotes for the shell, so neither may
  // contain a single quote itself.
  auto [status, out] = pf::test::runCommand("xmllint --xpath '" + expression + "' '" + file + "'");
  // A failed run gives a text that matches none of the expected values, so the comparison fails
  // and its message names the cause.
  if (status != 0) return "(xmllint failed)";
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool haveXmllint() {
  // The shell returns 0 only if the program was found and ran, and its output is thrown away.
  // Other statuses count as not installed.
  return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

TEST(CXmlWriter, WritesElementsAttributesAndEscapedText) {
  CXmlWriter writer(true);
  writer.OpenElement(L"a");
  writer.AddAttribute(L"n", 5L);
  writer.OpenElement(L"b");
  // The text goes in escaped before the end tag of the innermost open element, here b. The call
  // without text then closes a.
  writer.CloseElement(L"x<y");
  writer.CloseElement();
  EXPECT_EQ(output(writer), "<a n=\"5\"><b>x&lt;y</b></a>");
  EXPECT_EQ(output(writer), "<a n=\"5\"><b>x&lt;y</b></a>");  // kept for another call
}

struct EscapeCase {
  // Goes to the writer's constructor. With true an ampersand becomes &amp;amp; with false it
  // passes through as it is, while angle brackets are escaped either way.
  bool ampersand;
  const wchar_t* text;
  const char* expected;
};

const EscapeCase kEscapeCases[] = {
    {true, L"tab\there\nline\rret", "tab&#x9;here&#xA;line&#xD;ret"},
    {true,
     L"\x01"
     L"ctl\x1F",
     " ctl "},
    {true, L"\"q\" 'a' <l> &", "&quot;q&quot; &apos;a&apos; &lt;l&gt; &amp;"},
    {false, L"A&B <c>", "A&B &lt;c&gt;"},
    {true, L"caf\u00E9 \U0001F600", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    // Characters that XML cannot carry become spaces, like the controls.
    {true, L"x\uFFFEy\uFFFFz", "x y z"},
    {true, L"", ""},
};

TEST(CXmlWriter, EscapingTable) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(c.expected);
    // The same expected text serves for element content and for an attribute value, so quotes and
    // line breaks become references in both places. A fresh writer for each keeps the two outputs
    // apart.
    CXmlWriter text(c.ampersand);
    text.OpenElement(L"t");
    text.CloseElement(c.text);
    EXPECT_EQ(output(text), std::string("<t>") + c.expected + "</t>");
    CXmlWriter attribute(c.ampersand);
    attribute.OpenElement(L"t");
    attribute.AddAttribute(L"v", c.text);
    attribute.CloseElement();
    EXPECT_EQ(output(attribute), std::string("<t v=\"") + c.expected + "\"></t>");
  }
}

TEST(CXmlWriter, EmptyElementsKeepTheirEndTag) {
  CXmlWriter writer(true);
  writer.OpenElement(L"e");
  writer.CloseElement();
  // With e closed, f becomes a second element at the top level: the writer does not insist on a
  // single root. An empty text gives the same result as no text.
  writer.OpenElement(L"f");
  writer.CloseElement(L"");
  EXPECT_EQ(output(writer), "<e></e><f></f>");
}

TEST(CXmlWriter, AddXmlAndAddElement) {
  CXmlWriter writer(true);
  writer.OpenElement(L"t");
  // AddXML copies its markup unescaped and also ends the open element. That is why count and big
  // come out after t and not inside it.
  writer.AddXML(L"<i>raw &amp; kept</i>");
  writer.AddElement(L"count", -3);
  writer.AddElement(L"big", 9223372036854775807L);
  writer.OpenElement(L"z");
  writer.AddXML();
  EXPECT_EQ(output(writer),
            "<t><i>raw &amp; kept</i></t><count>-3</count><big>9223372036854775807</big><z></z>");
}

TEST(CXmlWriter, NamesAreCopied) {
  CXmlWriter writer(true);
  {
    std::wstring name = L"temporary";
    // The end tag is written only later, by CloseElement. Growing the string to 100 characters in
    // between leaves the pointer given here invalid, so the writer must hold its own copy of the
    // name.
    writer.OpenElement(name.c_str());
    name.assign(100, L'x');  // the caller's text changes or goes away
  }
  writer.CloseElement(L"t");
  EXPECT_EQ(output(writer), "<temporary>t</temporary>");
}

TEST(CXmlWriter, MisuseRaisesTheFailureCode) {
  auto raises = [](auto&& operation) {
    try {
      CXmlWriter writer(true);
      operation(writer);
    } catch (int code) {
      // Only an int is caught, and only kFailure counts. An exception of another type would leave
      // the lambda and fail the test by itself.
      return code == CXmlWriter::kFailure;
    }
    return false;
  };
  EXPECT_TRUE(raises([](CXmlWriter& w) { w.CloseElement(L"x"); }));
  EXPECT_TRUE(raises([](CXmlWriter& w) { w.AddXML(L"<x/>"); }));
  EXPECT_TRUE(raises([](CXmlWriter& w) { w.AddAttribute(L"a", L"1"); }));
  EXPECT_TRUE(raises([](CXmlWriter& w) {
    w.OpenElement(L"a");
    w.OpenElement(L"b");
    w.AddAttribute(L"late", L"1");  // a's start tag is closed; b's too after this
    w.CloseElement();
    // Closing b makes a the innermost element again, but its start tag ended when b was opened, so
    // no attribute can be added to it.
    w.AddAttribute(L"later", L"2");
  }));
  // A name goes into the tag unescaped, so an empty one, or one with a space, quote, slash or
  // other markup character, would break the tag.
  for (const wchar_t* bad : {L"", L"a b", L"a>b", L"a\"", L"a=b", L"x/y", L"\x01"})
    EXPECT_TRUE(raises([&](CXmlWriter& w) { w.OpenElement(bad); })) << bad;
  EXPECT_TRUE(raises([](CXmlWriter& w) { w.OpenElement(nullptr); }));
  EXPECT_TRUE(raises([](CXmlWriter& w) {
    w.OpenElement(L"a");
    w.AddAttribute(L"bad name", L"1");
  }));
  // Raw markup that UTF-8 cannot carry fails at output time.
  EXPECT_TRUE(raises([](CXmlWriter& w) {
    const wchar_t lone[] = {0xD800, 0};
    w.OpenElement(L"a");
    w.AddXML(lone);
    std::string out;
    w.GetOutput(out);
  }));
  // The opposite case: correct use must not throw, which shows that the helper does not simply
  // answer true.
  EXPECT_FALSE(raises([](CXmlWriter& w) {
    w.OpenElement(L"ok");
    w.AddAttribute(L"n", 0);
    w.CloseElement();
  }));
}

// Whatever the text, the output is well-formed and reads back as what was written.
TEST(CXmlWriter, OutputIsWellFormedForXmllint) {
  if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  // The &amp; in this text must come back as those five characters, so its ampersand has to be
  // escaped again. The run of space, \x01, \x1F and space reads back as four spaces.
  const std::wstring nasty =
      L"a&b <c> \"d\" 'e' \t\n\r \x01\x1F ]]> &amp; \u00E9\u4E2D\U0001F600 \uFFFF end";
  CXmlWriter writer(true);
  writer.OpenElement(L"root");
  writer.AddAttribute(L"v", nasty.c_str());
  writer.AddAttribute(L"n", -42L);
  writer.OpenElement(L"item");
  writer.CloseElement(nasty.c_str());
  writer.AddElement(L"count", 7);
  writer.OpenElement(L"empty");
  writer.CloseElement();
  writer.OpenElement(L"raw");
  writer.AddXML(L"<x a=\"1\">y</x>");
  // AddXML has already ended raw, so this call closes root and completes the document.
  writer.CloseElement();
  pf::test::TempDir dir;
  auto file = dir.write("out.xml", output(writer));
  const auto lint = pf::test::runCommand("xmllint --noout '" + file.string() + "' 2>&1");
  EXPECT_EQ(lint.status, 0) << lint.output;

  // Attribute values normalise tab, line feed and return only when written raw;
  // as character references they come back unchanged.
  const std::string expected =
      "a&b <c> \"d\" 'e' \t\n\r    ]]> &amp; \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80   end";
  EXPECT_EQ(xpath(file, "string(/root/item)"), expected);
  EXPECT_EQ(xpath(file, "string(/root/@v)"), expected);
  EXPECT_EQ(xpath(file, "string(/root/@n)"), "-42");
  EXPECT_EQ(xpath(file, "string(/root/count)"), "7");
  EXPECT_EQ(xpath(file, "string(/root/raw/x/@a)"), "1");
  // No nodes at all, so the writer puts no line breaks or indentation between the two tags.
  EXPECT_EQ(xpath(file, "count(/root/empty/node())"), "0");
}

}  // namespace
