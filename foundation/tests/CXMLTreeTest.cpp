// The class interface of the XML reader: queries, collections, data, iterators,
// and the safety of reading documents that come from outside.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/test/TempDir.h"

using namespace Ovalith;

namespace {

// Base options for most tests here. Neither the slash-path bit nor the trusted-reference bit is
// among them, so tests that need one add it with OR.
constexpr XML_OPTS k15 = 15;

// The bytes go in with an explicit length. A document that fails to parse is not reported here: it
// shows later as set_query() returning false, so callers check that first.
CXMLTree treeOf(const std::string& xml, XML_OPTS options = k15) {
  return CXMLTree(xml.data(), xml.size(), options);
}

// Widens name byte by byte, one wchar_t for each char, which is right for ASCII file names only.
// The directory goes through std::filesystem, which converts its encoding.
std::wstring fixture(const char* name) {
  return std::filesystem::path(REFLOOM_TEST_DATA_DIR "/xml").wstring() + L"/" +
         std::wstring(name, name + std::strlen(name));
}

// name=content[attributes] of each element, separated by "|".
std::wstring describe(const CElementCollection& collection) {
  std::wstring out;
  for (const CElement& e : collection) {
    // Each element adds at least its "=", so out is empty only before the first one, even when
    // names or contents are empty.
    if (!out.empty()) out += L"|";
    out += e.name() + L"=" + e.content();
    if (!e.attributes().empty()) {
      out += L"[";
      for (const auto& [name, value] : e.attributes())
        out += name + L":" + value + L";";
      out += L"]";
    }
  }
  return out;
}

// One query run against kDoc. An empty expected string means that the query is accepted but
// matches nothing.
struct CollectionCase {
  XML_OPTS options;
  const wchar_t* query;
  const wchar_t* expected;
};

// The first RefType has text on both sides of a child, the second has no id and the third no name,
// so element queries and attribute queries give different counts.
const char kDoc[] =
    "<RefTypes><RefType id='j' name='Journal'>AT&amp;T<Field/>more</RefType>"
    "<RefType name='Generic'/><RefType id='b'><Field>f1</Field><Field>f2</Field></RefType>"
    "</RefTypes>";

// An attribute query puts the attribute's value in the content and drops elements without that
// attribute: of the three RefType elements, /id yields j and b, since Generic has no id. The other
// attributes stay listed with the element.
const CollectionCase kCollectionCases[] = {
    // Text, a child element and more text: two elements with one name.
    {k15, L"RefTypes.RefType",
     L"RefType=AT&T[id:j;name:Journal;]|RefType=more[id:j;name:Journal;]"
     L"|RefType=[name:Generic;]|RefType=[id:b;]"},
    {k15, L"RefTypes.RefType/id", L"RefType=j[id:j;name:Journal;]|RefType=b[id:b;]"},
    {k15, L"RefTypes.RefType/name",
     L"RefType=Journal[id:j;name:Journal;]|RefType=Generic[name:Generic;]"},
    {k15, L"RefTypes.RefType.Field", L"Field=|Field=f1|Field=f2"},
    {k15 | XML_OPT_SLASH_PATHS, L"RefTypes/RefType/@id",
     L"RefType=j[id:j;name:Journal;]|RefType=b[id:b;]"},
    {k15 | XML_OPT_SLASH_PATHS, L"RefTypes/RefType/Field", L"Field=|Field=f1|Field=f2"},
    {k15, L"RefTypes/RefType/@id", L""},  // slash paths only with their option
    {k15, L"RefType.Field", L""},
    {k15, L"RefTypes.Nothing", L""},
};

TEST(CXMLTree, CollectionTable) {
  for (const CollectionCase& c : kCollectionCases) {
    SCOPED_TRACE(testing::Message() << c.query << " options " << c.options);
    CXMLTree tree = treeOf(kDoc, c.options);
    // Setting a query succeeds even for a path that matches nothing; the miss appears only when
    // the collection is read.
    ASSERT_TRUE(tree.set_query(c.query));
    CElementCollection collection;
    // Tests the first character of the expected text: a terminator there means no elements, and
    // then get_collection() must return false.
    EXPECT_EQ(tree.get_collection(collection, true), *c.expected != 0);
    EXPECT_EQ(describe(collection), c.expected);
  }
}

TEST(CXMLTree, GetDataJoinsContents) {
  CXMLTree tree(fixture("settings.xml"), k15);
  std::wstring out = L"stale";
  ASSERT_TRUE(tree.set_query(L"settings.sync.server"));
  EXPECT_TRUE(tree.get_data(out, L'\n'));
  EXPECT_EQ(out, L"a\nb\nc");
  // An element without text: an element with empty content, so empty output.
  ASSERT_TRUE(tree.set_query(L"settings.sync.port"));
  // False means that no text came out, not that the element is missing: the empty port and the
  // unknown path below answer alike. The output is cleared, so the servers read before do not
  // linger.
  EXPECT_FALSE(tree.get_data(out, L'\n'));
  EXPECT_EQ(out, L"");
  ASSERT_TRUE(tree.set_query(L"settings.update/feed"));
  EXPECT_TRUE(tree.get_data(out, L','));
  EXPECT_EQ(out, L"https://updates.example.org/feed.xml");
  ASSERT_TRUE(tree.set_query(L"settings.nowhere"));
  EXPECT_FALSE(tree.get_data(out, L'\n'));
  // The same query again gives the same answer.
  ASSERT_TRUE(tree.set_query(L"settings.sync.server"));
  // Reading does not use up the matches: each pass returns all three servers, joined with the
  // separator of that call.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(tree.get_data(out, L'|'));
    EXPECT_EQ(out, L"a|b|c");
  }
}

TEST(CXMLTree, GetCollectionAppendsWithoutTheClearFlag) {
  CXMLTree tree(fixture("settings.xml"), k15);
  CElementCollection collection;
  ASSERT_TRUE(tree.set_query(L"settings.web.server"));
  EXPECT_TRUE(tree.get_collection(collection, true));
  // A new query replaces the old one but leaves the caller's collection alone, so the sync servers
  // are added behind the web server already in it.
  ASSERT_TRUE(tree.set_query(L"settings.sync.server"));
  EXPECT_TRUE(tree.get_collection(collection, false));
  EXPECT_EQ(describe(collection), L"server=not-sync|server=a|server=b|server=c");
  ASSERT_TRUE(tree.set_query(L"settings.nowhere"));
  EXPECT_TRUE(tree.get_collection(collection, false));  // unchanged, still non-empty
  EXPECT_EQ(collection.size(), 4u);
  // The same miss, now with the clear flag: the four old elements go first and nothing replaces
  // them. The return value tells whether the collection holds anything after the call, not whether
  // the query matched.
  EXPECT_FALSE(tree.get_collection(collection, true));
  EXPECT_TRUE(collection.empty());
}

TEST(CXMLTree, EntitySplitTextIsOneElement) {
  // The first n mixes a predefined entity, a declared entity and a character reference, at which a
  // parser may deliver the text in pieces. Those pieces must join into one element, unlike the
  // text in kDoc that a child element divides.
  CXMLTree tree = treeOf(
      "<!DOCTYPE r [<!ENTITY co 'Company'><!ENTITY two '<b>x</b><b>y</b>'>]>"
      "<r><n>AT&amp;T &co; &#169; Ltd</n><n>&two;</n></r>");
  ASSERT_TRUE(tree.set_query(L"r.n"));
  CElementCollection collection;
  ASSERT_TRUE(tree.get_collection(collection, true));
  ASSERT_EQ(collection.size(), 2u);
  EXPECT_EQ(collection[0].content(), L"AT&T Company \u00A9 Ltd");
  // The entity expands to child elements alone, so this n has no text of its own but still counts
  // as one element.
  EXPECT_EQ(collection[1].content(), L"");
  // Two elements that one entity brings in stay two elements.
  ASSERT_TRUE(tree.set_query(L"r.n.b"));
  ASSERT_TRUE(tree.get_collection(collection, true));
  EXPECT_EQ(describe(collection), L"b=x|b=y");
}

TEST(CXMLTree, NonBmpTextSurvives) {
  // The literal is split before the b because a hex escape takes every hex digit that follows:
  // \x80b would be read as one escape.
  CXMLTree tree = treeOf(
      "<r><t k='\xF0\x9F\x98\x80'>a\xF0\x9F\x98\x80"
      "b</t></r>");
  ASSERT_TRUE(tree.set_query(L"r.t"));
  std::wstring out;
  ASSERT_TRUE(tree.get_data(out, L'\n'));
  // One wchar_t holds the whole character. In UTF-16 it is the pair 0xD83D 0xDE00, which must be
  // combined and not stored as two units.
  EXPECT_EQ(out, (std::wstring{L'a', wchar_t(0x1F600), L'b'}));
  ASSERT_TRUE(tree.set_query(L"r.t/k"));
  ASSERT_TRUE(tree.get_data(out, L'\n'));
  EXPECT_EQ(out, std::wstring(1, wchar_t(0x1F600)));
}

TEST(CXMLTree, IteratorWalksChildrenOfACollectionElement) {
  CXMLTree tree(fixture("reftypes.xml"), k15);
  // The fixture has four RefType elements, but the one without an id falls out, leaving three.
  ASSERT_TRUE(tree.set_query(L"RefTypes.RefType/id"));
  CElementCollection types;
  ASSERT_TRUE(tree.get_collection(types, true));
  ASSERT_EQ(types.size(), 3u);

  CXMLTree::iterator it;
  // An iterator that was never set equals the end, so it can be tested before use.
  EXPECT_TRUE(it == tree.end());
  it = types[0].iter();
  EXPECT_EQ(it->name(), L"RefType");  // the element itself comes first
  // reset() picks the children to walk but does not step onto the first one; the _get_next(1)
  // after it does. A loop that reads the iterator straight after reset() would not yet be at a
  // child.
  ASSERT_TRUE(it.reset(iter_children));
  it._get_next(1);
  std::wstring value;
  EXPECT_EQ(it->name(), L"Field");
  EXPECT_TRUE(it->attributes().get(L"name", value));
  EXPECT_EQ(value, L"Author");
  it._get_next(1);
  EXPECT_TRUE(it->attributes().get(L"name", value));
  EXPECT_EQ(value, L"Year");
  EXPECT_FALSE(it == tree.end());
  it._get_next(1);  // past the last child
  EXPECT_TRUE(it == tree.end());
  EXPECT_TRUE(it == CXMLTree::kEnd);
  // Reading through an iterator at the end is allowed and gives an element with an empty name.
  EXPECT_EQ(it->name(), L"");

  // Moving by a count skips character data and counts elements only.
  it = types[0].iter();
  it.reset(iter_children);
  it._get_next(2);
  EXPECT_TRUE(it->attributes().get(L"name", value));
  EXPECT_EQ(value, L"Year");
  // A move by zero stays on the current element.
  it._get_next(0);
  EXPECT_EQ(it->name(), L"Field");

  // A childless element: reset succeeds, the first move reaches the end.
  it = types[2].iter();
  EXPECT_EQ(it->name(), L"RefType");
  EXPECT_TRUE(it.reset(iter_children));
  it._get_next(1);
  EXPECT_TRUE(it == tree.end());
}

TEST(CXMLTree, BeginAtAndFilters) {
  // A tree without a document answers each call with the end or false, and get_data() still
  // empties its output, so callers need no separate check for a loaded document.
  CXMLTree none;
  EXPECT_TRUE(none.begin(iter_all) == none.end());
  EXPECT_TRUE(none.at(L"RefTypes", iter_all) == none.end());
  EXPECT_FALSE(none.set_query(L"RefTypes"));
  std::wstring out = L"x";
  EXPECT_FALSE(none.get_data(out, L'\n'));
  EXPECT_EQ(out, L"");

  CXMLTree tree(fixture("reftypes.xml"), k15);
  CXMLTree::iterator it = tree.begin(iter_elements);
  EXPECT_EQ(it->name(), L"RefTypes");
  // The root's own text is just the line breaks and indentation between its children.
  EXPECT_EQ(it->content().find_first_not_of(L" \n"), std::wstring::npos);
  std::vector<std::wstring> names;
  for (it = tree.begin(iter_elements); !(it == tree.end()); it._get_next(1))
    names.push_back(it->name());
  // The root, four RefType elements and three Field elements: eight in document order, with
  // character data left out.
  EXPECT_EQ(names.size(), 1u + 4u + 3u);

  // at() runs its own query; the current query stays.
  ASSERT_TRUE(tree.set_query(L"RefTypes.RefType/name"));
  // Unlike reset(), at() with iter_children already stands on the first child, with no extra move.
  it = tree.at(L"RefTypes.RefType", iter_children);
  EXPECT_EQ(it->name(), L"Field");
  it = tree.at(L"RefTypes.Missing", iter_children);
  EXPECT_TRUE(it == tree.end());
  it = tree.at(L"", iter_all);  // the current query
  EXPECT_EQ(it->name(), L"RefType");
  // The three at() calls have not disturbed the query set before them, so the names still come
  // back, from all four types.
  ASSERT_TRUE(tree.get_data(out, L','));
  EXPECT_EQ(out, L"Journal Article,Book,Generic,Thesis");

  // A filter turns the style into its named form.
  it = tree.begin(iter_all);
  ASSERT_TRUE(it.filter(L"Field"));
  EXPECT_EQ(it.iter().style, iter_named_elements);
  int fields = 0;
  // filter() leaves the iterator on the root, which is no Field. The first move therefore belongs
  // in the loop's start, or the root would be counted as a fourth.
  for (it._get_next(1); !(it == tree.end()); it._get_next(1))
    ++fields;
  EXPECT_EQ(fields, 3);
  it = tree.begin(iter_all);
  it.reset(iter_children);
  // The named form follows the style in force: children become named children here, where iter_all
  // became named elements above.
  ASSERT_TRUE(it.filter(L"RefType"));
  EXPECT_EQ(it.iter().style, iter_named_children);
  // A name that does not occur in the document is refused.
  EXPECT_FALSE(it.filter(L"NoSuchElement"));
  it = tree.begin(iter_all);
  // A null name sets no filter: the call succeeds and the style stays as it was.
  ASSERT_TRUE(it.filter(nullptr));
  EXPECT_EQ(it.iter().style, iter_all);
}

TEST(CXMLTree, LoadingReplacesTheDocumentAndDropsTheQuery) {
  CXMLTree tree(fixture("settings.xml"), k15);
  ASSERT_TRUE(tree.set_query(L"settings.sync.server"));
  std::string other = "<settings><sync><server>z</server></sync></settings>";
  ASSERT_TRUE(tree.set_buffer(other.data(), other.size(), k15));
  std::wstring out;
  EXPECT_FALSE(tree.get_data(out, L'\n'));  // no query until one is set again
  ASSERT_TRUE(tree.set_query(L"settings.sync.server"));
  EXPECT_TRUE(tree.get_data(out, L'\n'));
  EXPECT_EQ(out, L"z");
  // A failed load leaves no document.
  EXPECT_FALSE(tree.set_buffer("<broken>", 8, k15));
  EXPECT_FALSE(tree.set_query(L"settings"));
  EXPECT_TRUE(tree.begin(iter_all) == tree.end());
  // The failed open writes to stderr; capturing keeps that expected message out of the test
  // output.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tree.set_file(fixture("missing.xml"), k15));
  testing::internal::GetCapturedStderr();
}

TEST(CXMLTree, Attributes) {
  CAttributes attributes;
  EXPECT_TRUE(attributes.set(L"name", L"first"));
  // The first value set for a name wins: a duplicate is refused and leaves it unchanged.
  EXPECT_FALSE(attributes.set(L"name", L"second"));
  EXPECT_TRUE(attributes.set(std::wstring(L"empty"), std::wstring()));
  EXPECT_FALSE(attributes.set(nullptr, L"x"));
  std::wstring value = L"stale";
  EXPECT_TRUE(attributes.get(L"name", value));
  EXPECT_EQ(value, L"first");
  // An attribute stored with an empty value reads like a missing one: false, with the output
  // cleared. Code that must tell the two apart cannot rely on get().
  EXPECT_FALSE(attributes.get(L"empty", value));
  EXPECT_EQ(value, L"");
  value = L"stale";
  EXPECT_FALSE(attributes.get(L"missing", value));
  EXPECT_EQ(value, L"");
  EXPECT_EQ(attributes.begin()->first, L"empty");  // ordered by name

  CElement nothing;
  EXPECT_EQ(nothing.name(), L"");
  // A default element belongs to no document, so its iterator has no starting node.
  EXPECT_EQ(nothing.iter().start, nullptr);
  EXPECT_EQ(nothing.iter().style, iter_all);
}

// Documents from files and peers must never pull in local files through external
// entities, whatever options the caller passes.
class ExternalEntities : public testing::Test {
 protected:
  // The secret is written first because defs.ent contains its path. The text can leak through
  // defs.ent only if that file and the secret are both read.
  void SetUp() override {
    secret = dir.write("secret.txt", "TOPSECRET");
    definitions = dir.write("defs.ent", "<!ENTITY leak SYSTEM \"" + secret.string() + "\">");
  }
  pf::test::TempDir dir;
  std::filesystem::path secret;
  std::filesystem::path definitions;
};

TEST_F(ExternalEntities, GeneralEntityIsNotRead) {
  std::string xml =
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret.string() + "\">]><r>before &e; after</r>";
  // The last value turns on every bit of the low byte except the trusted one, so no other option
  // there may open external files. The cast keeps the three list items one type, as a braced range
  // needs.
  for (XML_OPTS options :
       {k15, k15 | XML_OPT_SLASH_PATHS, XML_OPTS(0xFF & ~XML_OPT_TRUSTED_EXT_REFS)}) {
    SCOPED_TRACE(options);
    CXMLTree tree = treeOf(xml, options);
    ASSERT_TRUE(tree.set_query(L"r"));
    std::wstring out;
    ASSERT_TRUE(tree.get_data(out, L'\n'));
    EXPECT_EQ(out.find(L"TOPSECRET"), std::wstring::npos);
    // The reference becomes nothing and the document still loads; the two spaces are those that
    // stood on either side of it.
    EXPECT_EQ(out, L"before  after");
  }
  // Read from a file the same way.
  auto path = dir.write("doc.xml", xml);
  CXMLTree fromFile(path.wstring(), k15);
  ASSERT_TRUE(fromFile.set_query(L"r"));
  std::wstring out;
  ASSERT_TRUE(fromFile.get_data(out, L'\n'));
  EXPECT_EQ(out.find(L"TOPSECRET"), std::wstring::npos);
}

TEST_F(ExternalEntities, ParameterEntitiesAndExternalSubsetsAreNotRead) {
  std::string viaParameter =
      "<!DOCTYPE r [<!ENTITY % defs SYSTEM \"" + definitions.string() + "\"> %defs;]><r>&leak;</r>";
  std::string viaSubset = "<!DOCTYPE r SYSTEM \"" + definitions.string() + "\"><r>&leak;</r>";
  for (const std::string& xml : {viaParameter, viaSubset}) {
    CXMLTree tree = treeOf(xml);
    if (!tree.set_query(L"r")) continue;  // refusing the document is as good
    std::wstring out;
    // The result is ignored on purpose: an empty text returns false, and that is a good outcome
    // here too.
    tree.get_data(out, L'\n');
    EXPECT_EQ(out.find(L"TOPSECRET"), std::wstring::npos);
  }
}

TEST_F(ExternalEntities, OnlyTheTrustedOptionReadsThem) {
  std::string xml =
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret.string() + "\">]><r>before &e; after</r>";
  CXMLTree tree = treeOf(xml, k15 | XML_OPT_TRUSTED_EXT_REFS);
  ASSERT_TRUE(tree.set_query(L"r"));
  std::wstring out;
  ASSERT_TRUE(tree.get_data(out, L'\n'));
  EXPECT_EQ(out, L"before TOPSECRET after");

  std::string missing =
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + (dir.path() / "nope").string() + "\">]><r>&e;</r>";
  // Parsing happens while the tree is constructed, so the capture has to start before that.
  testing::internal::CaptureStderr();
  CXMLTree failed = treeOf(missing, k15 | XML_OPT_TRUSTED_EXT_REFS);
  std::string messages = testing::internal::GetCapturedStderr();
  // Once external files may be read, one that cannot be opened fails the whole document, whereas
  // without the option the reference is merely dropped.
  EXPECT_FALSE(failed.set_query(L"r"));
  EXPECT_NE(messages.find("_extrefs: Can't open external file " + (dir.path() / "nope").string()),
            std::string::npos)
      << messages;
}

}  // namespace
