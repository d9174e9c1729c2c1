// The XML core: building the tree, iteration styles, queries, ids and file input.

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/XML-Lite/XMLCore.h"
#include "pf/test/TempDir.h"

using namespace Ovalith;

namespace {

// Used by most tests. XML_OPT_ESCAPE_CHARS is left out, so a character written as an entity
// arrives as the plain character.
constexpr XML_OPTS kAll = XML_OPT_DATA | XML_OPT_ATTRIBUTES | XML_OPT_IDS | XML_OPT_EXT_REFS;

// unique_ptr skips its deleter for null, so a parse that failed can be held in a Doc as well.
struct DocDeleter {
  void operator()(_xml_doc* doc) const { xmltree_destroy(doc); }
};
using Doc = std::unique_ptr<_xml_doc, DocDeleter>;

struct QueryDeleter {
  void operator()(XML_QUERY* query) const { xmlquery_destroy(query); }
};
using Query = std::unique_ptr<XML_QUERY, QueryDeleter>;

// Null when the input is malformed. The size goes along with the data, so input containing zero
// bytes, such as UTF-16, is passed whole.
Doc parse(const std::string& xml, XML_OPTS options = kAll) {
  return Doc(xmltree_createbuffer(options, xml.data(), xml.size()));
}

// Elements show as their bare name and text in quotes, so an element b and a text 'b' stay
// distinct in the expected strings. The kind decides which member of u may be read.
std::wstring label(const _xml_node* node) {
  if (!node) return L"(none)";
  if (node->kind == xml_element) return node->u.elem.name;
  return L"'" + std::wstring(node->u.data.text) + L"'";
}

// Position in the result is the node's place in the document, which lets tests pick nodes by
// index. An iterator that cannot be created gives an empty list, which the size checks catch.
std::vector<_xml_node*> documentOrder(_xml_doc* doc) {
  std::vector<_xml_node*> nodes;
  _xml_iter iter;
  if (xmliter_create(doc->root, &iter, iter_all) != 0) return nodes;
  while (_xml_node* node = xmliter_next(&iter))
    nodes.push_back(node);
  return nodes;
}

// Runs the iterator to its end and joins the labels with single spaces. IterationStylesTable
// counts those spaces, so names and texts in kIterDoc must contain none.
std::wstring walk(_xml_iter* iter) {
  std::wstring out;
  while (_xml_node* node = xmliter_next(iter))
    out += (out.empty() ? L"" : L" ") + label(node);
  return out;
}

// r
// ├ a: 't1', b, 't2'
// ├ c: b ('x'), d
// └ b
const char kIterDoc[] = "<r><a>t1<b/>t2</a><c><b>x</b><d/></c><b/></r>";
// Document order of kIterDoc, used as start positions below.
enum { R, A, T1, B1, T2, C, B2, X, D, B3 };

// start is an index into documentOrder(). A null filter selects xmliter_create instead of
// xmliter_createfilter, and an empty expected string means that the walk yields nothing.
struct IterCase {
  int start;
  XML_ITER_STYLE style;
  const wchar_t* filter;
  const wchar_t* expected;
};

// iter_all, iter_elements and iter_data include the start node when it fits, while children,
// siblings and ancestors leave it out. Siblings are the following ones: from A they are c and b.
// Ancestors come nearest first: from X the parents B2, C and R give "b c r". The last row forces
// style number 11 through a cast and expects an empty walk.
const IterCase kIterCases[] = {
    {R, iter_all, nullptr, L"r a 't1' b 't2' c b 'x' d b"},
    {R, iter_elements, nullptr, L"r a b c b d b"},
    {R, iter_data, nullptr, L"'t1' 't2' 'x'"},
    {R, iter_children, nullptr, L"a c b"},
    {A, iter_children, nullptr, L"'t1' b 't2'"},
    {A, iter_data_children, nullptr, L"'t1' 't2'"},
    {C, iter_data_children, nullptr, L""},
    {A, iter_siblings, nullptr, L"c b"},
    {B3, iter_siblings, nullptr, L""},
    {A, iter_all, nullptr, L"a 't1' b 't2'"},
    {B1, iter_all, nullptr, L"b"},
    {T1, iter_elements, nullptr, L""},
    {T1, iter_data, nullptr, L"'t1'"},
    {C, iter_data, nullptr, L"'x'"},
    {X, iter_ancestors, nullptr, L"b c r"},
    {R, iter_ancestors, nullptr, L""},
    {R, iter_named_elements, L"b", L"b b b"},
    {R, iter_named_elements, L"r", L"r"},
    {C, iter_named_elements, L"b", L"b"},
    {R, iter_named_children, L"b", L"b"},
    {R, iter_named_children, L"c", L"c"},
    {C, iter_named_children, L"d", L"d"},
    {C, iter_named_children, L"r", L""},
    {A, iter_named_siblings, L"b", L"b"},
    {A, iter_named_siblings, L"c", L"c"},
    {X, iter_named_ancestors, L"c", L"c"},
    {D, iter_named_ancestors, L"r", L"r"},
    {X, iter_named_ancestors, L"a", L""},
    {R, static_cast<XML_ITER_STYLE>(11), nullptr, L""},
};

TEST(XMLCore, IterationStylesTable) {
  Doc doc = parse(kIterDoc);
  ASSERT_TRUE(doc);
  std::vector<_xml_node*> nodes = documentOrder(doc.get());
  // The enum values are valid indexes only while kIterDoc has exactly these ten nodes in this
  // order.
  ASSERT_EQ(nodes.size(), 10u);
  for (const IterCase& c : kIterCases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " style " << c.style << " filter "
                                    << (c.filter ? c.filter : L"-"));
    _xml_iter iter;
    int rc = c.filter ? xmliter_createfilter(nodes[c.start], &iter, c.style, c.filter)
                      : xmliter_create(nodes[c.start], &iter, c.style);
    // A row that expects nothing may return an error code or 0. The walk below runs either way, so
    // a failed create must leave the iterator in a state that yields no nodes.
    if (std::wcslen(c.expected) > 0) {
      ASSERT_EQ(rc, 0);
    }
    EXPECT_EQ(walk(&iter), c.expected);
    // Counted after walk() has used the iterator up, so the count must not depend on the current
    // position. Nine spaces in the first row's text give 10 nodes.
    EXPECT_EQ(
        xmliter_count(&iter),
        std::count(c.expected, c.expected + std::wcslen(c.expected), L' ') + (*c.expected ? 1 : 0));
  }
}

TEST(XMLCore, IterationCodesAndHelpers) {
  Doc doc = parse(kIterDoc);
  ASSERT_TRUE(doc);
  std::vector<_xml_node*> nodes = documentOrder(doc.get());
  _xml_iter iter;
  // The codes tell the failures apart: -1 for a null argument, -2 for an iterator that was never
  // given a start node, -3 for a name the document does not contain, and -4 for a known name with
  // no match from this start.
  EXPECT_EQ(xmliter_create(nullptr, &iter, iter_all), -1);
  EXPECT_EQ(xmliter_create(nodes[R], nullptr, iter_all), -1);
  EXPECT_EQ(xmliter_nodefilter(nullptr, L"b"), -1);
  _xml_iter empty{};
  EXPECT_EQ(xmliter_nodefilter(&empty, L"b"), -2);
  EXPECT_EQ(xmliter_createfilter(nodes[R], &iter, iter_named_elements, L"nowhere"), -3);
  // B3 is an empty element. The name b exists in the document, so this is -4 and not -3.
  EXPECT_EQ(xmliter_createfilter(nodes[B3], &iter, iter_named_children, L"b"), -4);

  // A reset drops the filter and starts again with the same style.
  ASSERT_EQ(xmliter_createfilter(nodes[R], &iter, iter_named_elements, L"b"), 0);
  ASSERT_EQ(xmliter_next(&iter), nodes[B1]);
  _xml_iter copy;
  ASSERT_EQ(xmliter_copy(&copy, &iter), 0);
  EXPECT_TRUE(xmliter_compare(&copy, &iter));
  EXPECT_EQ(xmliter_copy(nullptr, &iter), -1);
  ASSERT_EQ(xmliter_resetfilter(&iter, L"d"), 0);
  EXPECT_EQ(walk(&iter), L"d");
  ASSERT_EQ(xmliter_reset(&iter), 0);
  EXPECT_EQ(iter.filter, nullptr);
  // The copy still carries the filter b and its place in the middle of the walk, so it no longer
  // equals the reset iterator.
  EXPECT_FALSE(xmliter_compare(&copy, &iter));

  EXPECT_EQ(xmliter_findfirst(nodes[C], iter_children), nodes[B2]);
  EXPECT_EQ(xmliter_findfirstfilter(nodes[R], iter_named_elements, L"d"), nodes[D]);
  EXPECT_EQ(xmliter_findfirstfilter(nodes[R], iter_named_elements, L"zz"), nullptr);
}

TEST(XMLCore, NodesRecordStructureNamesAndPositions) {
  Doc doc = parse("<r>\n  <a/>\n  <b><a/></b>\n</r>");
  ASSERT_TRUE(doc);
  _xml_node* root = doc->root;
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->line, 1u);
  EXPECT_EQ(root->byteIndex, 0);
  EXPECT_EQ(root->u.elem.nameId, 1);
  // The line feeds and indents are text nodes, so root->firstChild is not a; both elements are
  // looked up by name.
  _xml_node* a = xmliter_findfirstfilter(root, iter_named_elements, L"a");
  _xml_node* b = xmliter_findfirstfilter(root, iter_named_elements, L"b");
  ASSERT_TRUE(a && b);
  // Ids are handed out from 1 in order of first appearance: r is 1, a is 2, b is 3. The second a
  // reuses 2, which is why lastNameId below is 3 for four elements.
  EXPECT_EQ(a->u.elem.nameId, 2);
  EXPECT_EQ(b->u.elem.nameId, 3);
  EXPECT_EQ(b->firstChild->u.elem.nameId, 2);  // names are interned
  EXPECT_EQ(a->line, 2u);
  // "<r>" takes bytes 0 to 2, the line feed byte 3 and the indent bytes 4 and 5, so "<a/>" starts
  // at 6.
  EXPECT_EQ(a->byteIndex, 6);
  EXPECT_EQ(b->firstChild->parent, b);
  EXPECT_EQ(doc->lastNameId, 3);
  EXPECT_EQ(root->lastChild->kind, xml_data);  // the line feed before </r>
}

TEST(XMLCore, TextRunsShareOneByteIndex) {
  Doc doc = parse("<r>AT&amp;T<x/>tail</r>");
  ASSERT_TRUE(doc);
  std::vector<_xml_node*> data;
  _xml_iter iter;
  ASSERT_EQ(xmliter_create(doc->root, &iter, iter_data), 0);
  while (_xml_node* node = xmliter_next(&iter))
    data.push_back(node);
  // The parser reports an entity apart from the text around it, and the pieces are kept as
  // separate nodes: AT, & and T, then tail. The shared byteIndex is what marks the first three as
  // one run; the element x ends that run.
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(label(data[0]) + label(data[1]) + label(data[2]) + label(data[3]), L"'AT''&''T''tail'");
  EXPECT_EQ(data[0]->byteIndex, data[1]->byteIndex);
  EXPECT_EQ(data[0]->byteIndex, data[2]->byteIndex);
  EXPECT_NE(data[0]->byteIndex, data[3]->byteIndex);
  EXPECT_EQ(data[1]->u.data.len, 2u);  // length plus one
  for (_xml_node* node : data)
    EXPECT_EQ(node->parent, doc->root);
}

// With includeEmpty set, a matching element that has no text still gives a result, one without
// text.
struct QueryCase {
  const wchar_t* query;
  bool includeEmpty;
  const wchar_t* expected;  // text@element for each result; "-" for an empty result
};

// Two sync elements stand on either side of web, so a query has to gather from both and skip the
// server in web. RefTypes and RefType differ by one letter and are siblings, which would expose
// matching by prefix.
const char kQueryDoc[] =
    "<settings><sync><server>a</server><server>b</server><port/></sync>"
    "<web><server>w</server></web><sync><server>c</server></sync>"
    "<misc>AT&amp;T<x/>tail</misc>"
    "<RefTypes/><RefType id='0'/></settings>";

// Dots step down through child elements and a slash names an attribute of the last one.
// settings.sync.server visits both sync elements and gives a, b and c in document order. A missing
// attribute gives no result even with includeEmpty, as the settings.sync/id row shows, whereas an
// element without text gives "-".
const QueryCase kQueryCases[] = {
    {L"settings.sync.server", false, L"a@server b@server c@server"},
    {L"settings.sync.port", false, L""},
    {L"settings.sync.port", true, L"-@port"},
    {L"settings.misc", false, L"AT@misc &@misc T@misc tail@misc"},
    {L"settings.misc.x", true, L"-@x"},
    {L"settings.misc.x", false, L""},
    {L"sync.server", false, L""},      // the first segment must be the root
    {L"settings.nowhere", true, L""},  // no element of that name
    {L"settings.sync.nowhere", true, L""},
    {L"settings.RefTypes", true, L"-@RefTypes"},
    {L"settings.RefType/id", false, L"0@RefType"},
    {L"settings.sync/id", true, L""},
    {L"settings", false, L""},  // only elements among its children
    {L"", true, L""},
};

std::wstring results(const XML_QUERY* query) {
  std::wstring out;
  for (long i = 0; i < query->count; ++i) {
    // Here len is the plain length, unlike u.data.len, which is one more.
    const _strlist& r = query->results[i];
    if (!out.empty()) out += L" ";
    out += r.text ? std::wstring(r.text, r.len) : L"-";
    out += L"@";
    out += r.node ? r.node->u.elem.name : L"(none)";
  }
  return out;
}

TEST(XMLCore, QueryTable) {
  Doc doc = parse(kQueryDoc);
  ASSERT_TRUE(doc);
  for (const QueryCase& c : kQueryCases) {
    SCOPED_TRACE(testing::Message() << c.query << (c.includeEmpty ? " with empty" : ""));
    Query query(xmlquery_create(doc->root, c.query));
    // Creating a query does not validate its path: the empty text and a wrong first segment still
    // make a query, and they show up just as zero results.
    ASSERT_TRUE(query);
    long count = xmlquery_internal_fetch(query.get(), c.includeEmpty);
    EXPECT_EQ(count, query->count);
    EXPECT_EQ(results(query.get()), c.expected);
  }
}

TEST(XMLCore, QueryResultsCarryPositions) {
  Doc doc = parse("<r><e>one<c/>two</e><e>A&amp;B</e><e k='v'/></r>");
  ASSERT_TRUE(doc);
  Query query(xmlquery_create(doc->root, L"r.e"));
  // Two results come from the first e, three from the second (A, & and B). The third e has no text
  // and adds none, so the total is 5.
  ASSERT_EQ(xmlquery_fetch(query.get()), 5);
  const _strlist* r = query->results;
  EXPECT_NE(r[0].byteIndex, r[1].byteIndex);  // text, child element, more text
  EXPECT_EQ(r[2].byteIndex, r[3].byteIndex);  // A, &, B: one run
  EXPECT_EQ(r[3].byteIndex, r[4].byteIndex);
  // The results can be read as an array or followed as a list through next; the last one ends it
  // with null.
  EXPECT_EQ(r[0].next, &r[1]);
  EXPECT_EQ(r[4].next, nullptr);

  // The attribute result carries the element's own position and node.
  ASSERT_TRUE(xmlquery_reset(query.get(), nullptr, L"r.e/k"));
  // Of the three e elements one has the attribute k, so there is a single result.
  ASSERT_EQ(xmlquery_fetch(query.get()), 1);
  EXPECT_EQ(query->results[0].node->byteIndex, query->results[0].byteIndex);
  EXPECT_EQ(query->results[0].len, 1u);

  // A reset keeps the text when none is given; a missing text makes no query.
  ASSERT_TRUE(xmlquery_reset(query.get(), nullptr, nullptr));
  EXPECT_STREQ(query->text, L"r.e/k");
  EXPECT_EQ(xmlquery_create(doc->root, nullptr), nullptr);
}

TEST(XMLCore, AttributesAreLookedUpByInternedName) {
  Doc doc = parse("<r><one k='1'/><many a='x' b='y' k='z'/></r>");
  ASSERT_TRUE(doc);
  _xml_node* one = doc->root->firstChild;
  _xml_node* many = one->next;
  EXPECT_STREQ(xmliter_attr(one, L"k"), L"1");
  // The name a is known to the document but not set on this element, while "nowhere" below is not
  // known at all. Both give null.
  EXPECT_EQ(xmliter_attr(one, L"a"), nullptr);
  EXPECT_STREQ(xmliter_attr(many, L"k"), L"z");
  EXPECT_STREQ(xmliter_attr(many, L"a"), L"x");
  EXPECT_EQ(xmliter_attr(many, L"nowhere"), nullptr);
  EXPECT_EQ(xmliter_attr(doc->root, L"k"), nullptr);
  // Attribute names are numbered once per document: k, a and b make 3, although four attributes
  // were written.
  EXPECT_EQ(doc->lastAttrId, 3);

  // Without the attribute option nothing is stored.
  Doc bare = parse("<r k='1'/>", XML_OPT_DATA);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->root->u.elem.nattrs, 0);
  EXPECT_EQ(xmliter_attr(bare->root, L"k"), nullptr);
}

TEST(XMLCore, IdsAndIdrefsAreLinked) {
  testing::internal::CaptureStderr();
  Doc doc = parse(
      "<r><a id='x' idref='later'/><b id='later'/><c id='x'/><d idref='x'/>"
      "<e idref='missing'/></r>");
  std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(doc);
  // Document order is r, a, b, c, d, e, so the indexes below skip r at 0 and c at 3.
  std::vector<_xml_node*> nodes = documentOrder(doc.get());
  _xml_node *a = nodes[1], *b = nodes[2], *d = nodes[4], *e = nodes[5];
  EXPECT_EQ(a->u.elem.idrefTarget, b);  // forward reference, resolved after the parse
  EXPECT_EQ(d->u.elem.idrefTarget, a);  // the first element keeps a repeated id
  EXPECT_EQ(e->u.elem.idrefTarget, nullptr);
  // The ids x and later. The repeated x on c is reported and not counted.
  EXPECT_EQ(doc->idCount, 2);
  EXPECT_NE(messages.find("ID 'x' multiply defined\n"), std::string::npos) << messages;
  EXPECT_NE(messages.find("ID Mismatch found: e =>  line 1\n"), std::string::npos) << messages;

  // Without the id option nothing is indexed.
  Doc plain = parse("<r><a id='x'/><d idref='x'/></r>", XML_OPT_DATA | XML_OPT_ATTRIBUTES);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->idCount, 0);
  EXPECT_EQ(plain->root->lastChild->u.elem.idrefTarget, nullptr);
}

// A prefix stays part of the name as written, so a lookup needs the prefix that the document uses:
// "s:location" and not "location".
TEST(XMLCore, NamespacesKeepPrefixesAndDropUris) {
  Doc doc = parse(
      "<wsdl:definitions xmlns:wsdl='urn:w' xmlns='urn:default' xmlns:s='urn:s'>"
      "<service s:location='here' plain='p'/></wsdl:definitions>");
  ASSERT_TRUE(doc);
  EXPECT_STREQ(doc->root->u.elem.name, L"wsdl:definitions");
  EXPECT_EQ(doc->root->u.elem.nattrs, 0);  // namespace declarations are not attributes
  _xml_node* service = doc->root->firstChild;
  EXPECT_STREQ(service->u.elem.name, L"service");
  EXPECT_STREQ(xmliter_attr(service, L"s:location"), L"here");
  EXPECT_STREQ(xmliter_attr(service, L"plain"), L"p");
}

TEST(XMLCore, EscapeCharsKeepsLoneMarkupCharactersEscaped) {
  Doc doc = parse("<r>a&amp;b&lt;&gt;&quot;&apos;</r>", XML_OPT_DATA | XML_OPT_ESCAPE_CHARS);
  ASSERT_TRUE(doc);
  // Each entity is a text node of its own, so the pieces have to be joined before comparing.
  std::wstring text;
  for (_xml_node* n = doc->root->firstChild; n; n = n->next)
    text += n->u.data.text;
  EXPECT_EQ(text, L"a&amp;b&lt;&gt;&quot;&apos;");
  Doc plain = parse("<r>a&amp;b</r>", XML_OPT_DATA);
  text.clear();
  for (_xml_node* n = plain->root->firstChild; n; n = n->next)
    text += n->u.data.text;
  EXPECT_EQ(text, L"a&b");
  // Without XML_OPT_DATA the text makes no nodes at all, and the root stays childless.
  Doc noData = parse("<r>text</r>", XML_OPT_ATTRIBUTES);
  ASSERT_TRUE(noData);
  EXPECT_EQ(noData->root->firstChild, nullptr);
}

// Relies on a wchar_t wide enough for U+1F600. A hex escape in a C++ literal swallows every hex
// digit after it, so the character following \x80 in the input must not be a digit or a letter
// from a to f; y is fine.
TEST(XMLCore, NonBmpCharactersBecomeOneWideCharacter) {
  // U+1F600 in text and in an attribute, U+10400 in a name-free position, plus BMP text.
  Doc doc = parse("<r a='\xF0\x9F\x98\x80'>x\xF0\x90\x90\x80y&#x1F600;\xC3\xA9</r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(std::wstring(xmliter_attr(doc->root, L"a")), std::wstring(1, wchar_t(0x1F600)));
  std::wstring text;
  for (_xml_node* n = doc->root->firstChild; n; n = n->next)
    text += n->u.data.text;
  // Five characters: the two four-byte sequences and the numeric reference count as one each, and
  // the two bytes C3 A9 become U+00E9.
  const std::wstring expected{L'x', wchar_t(0x10400), L'y', wchar_t(0x1F600), wchar_t(0xE9)};
  EXPECT_EQ(text, expected);
}

TEST(XMLCore, Utf16InputIsRead) {
  // "<r>é😀</r>" in UTF-16LE with a byte-order mark.
  std::u16string units = u"\uFEFF<r>\u00E9\U0001F600</r>";
  std::string bytes;
  // Writing the low byte first makes this little-endian. The mark U+FEFF comes out as FF FE, from
  // which the parser detects the encoding. The emoji is two units in the input and must arrive as
  // one wide character.
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  Doc doc = parse(bytes);
  ASSERT_TRUE(doc);
  EXPECT_EQ(std::wstring(doc->root->firstChild->u.data.text),
            (std::wstring{wchar_t(0xE9), wchar_t(0x1F600)}));
}

TEST(XMLCore, TheThirtyThirdNameGrowsTheNameTable) {
  // The root n0 is the first name and the loop adds n1 to n32, which makes 33.
  std::string xml = "<n0>";
  for (int i = 1; i < 33; ++i)
    xml += "<n" + std::to_string(i) + "/>";
  xml += "</n0>";
  Doc doc = parse(xml);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->lastNameId, 33);
  // Two names leave the table at 64 slots and the thirty-third brings it to 128. The search for
  // n32 below shows that a name is still found after the growth.
  EXPECT_EQ(doc->elemNames.size, 128u);
  Doc small = parse("<n0><n1/></n0>");
  EXPECT_EQ(small->elemNames.size, 64u);
  EXPECT_EQ(xmliter_findfirstfilter(doc->root, iter_named_elements, L"n32"), doc->root->lastChild);
}

TEST(XMLCore, MalformedInputGivesNoDocument) {
  const char* cases[] = {"",
                         "<a>",
                         "<a></b>",
                         "<a/><b/>",
                         "text",
                         "<a b='1' b='2'/>",
                         "<a>&undefined;</a>",
                         "\xFF\xFE\x00"};
  // Each case becomes a std::string from a char pointer and so ends at its first zero byte. The
  // last one reaches the parser as the two bytes FF FE.
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    EXPECT_FALSE(parse(xml));
  }
  _xml_doc* doc = xmltree_create(kAll);
  // Parser errors are positive, which sets them apart from the -1 for a file that cannot be read.
  // The document still belongs to the caller after a failure and must be destroyed.
  EXPECT_GT(xmltree_parsebuffer("<a>", 3, doc), 0);  // the parser's error code
  xmltree_destroy(doc);
}

TEST(XMLCore, ADocumentTakesOneTree) {
  Doc doc(xmltree_create(kAll));
  ASSERT_EQ(xmltree_parsebuffer("<a/>", 4, doc.get()), 0);
  // The second parse must be refused without touching the first tree. If it were let in, b could
  // replace a as root or end up below it.
  EXPECT_NE(xmltree_parsebuffer("<b/>", 4, doc.get()), 0);
  EXPECT_STREQ(doc->root->u.elem.name, L"a");
  EXPECT_EQ(doc->root->firstChild, nullptr);
}

// Files are read in 1024-byte blocks: sizes around the block and a character split
// across two blocks must all come through whole.
TEST(XMLCore, FilesAroundTheReadBlockParseCompletely) {
  pf::test::TempDir dir;
  // One byte below, at and above a single block, then two and three full blocks, then a size that
  // ends inside a block.
  for (std::size_t size : {1023u, 1024u, 1025u, 2048u, 3072u, 5000u}) {
    SCOPED_TRACE(size);
    std::string head = "<r>";
    std::string tail = "</r>";
    // Fills up what the tags leave, so that the file has exactly size bytes. The replacement below
    // starts at body index 1024 - 3 - 2 = 1019, which is byte 1022 of the file, so two bytes of
    // the character fall in each block. The body must reach index 1023 for that, hence the limit
    // of 1030.
    std::string body(size - head.size() - tail.size(), 'x');
    // A four-byte character straddling the first block boundary.
    if (size > 1030) body.replace(1024 - head.size() - 2, 4, "\xF0\x9F\x98\x80");
    std::string xml = head + body + tail;
    ASSERT_EQ(xml.size(), size);
    auto path = dir.write("f" + std::to_string(size) + ".xml", xml);
    Doc doc(xmltree_createfile(kAll, path.wstring().c_str()));
    ASSERT_TRUE(doc);
    std::wstring text;
    for (_xml_node* n = doc->root->firstChild; n; n = n->next)
      text += n->u.data.text;
    // Four bytes become one wide character, so the text is 3 shorter than the body: for size 2048
    // the body has 2041 bytes and the text 2038 characters.
    std::size_t expected = body.size() - (size > 1030 ? 3 : 0);
    EXPECT_EQ(text.size(), expected);
    if (size > 1030) {
      // The same index works for bytes and characters because just single-byte x's come before it.
      EXPECT_EQ(text[1024 - head.size() - 2], wchar_t(0x1F600));
    }
    // One run of text however the parser split it.
    for (_xml_node* n = doc->root->firstChild; n; n = n->next)
      EXPECT_EQ(n->byteIndex, doc->root->firstChild->byteIndex);
  }
}

TEST(XMLCore, FileErrors) {
  pf::test::TempDir dir;
  _xml_doc* doc = xmltree_create(kAll);
  testing::internal::CaptureStderr();
  std::wstring missing = (dir.path() / "missing.xml").wstring();
  // A file that cannot be opened and a folder both give -1, and the same document can be passed
  // again after such a failure.
  EXPECT_EQ(xmltree_parsefile(missing.c_str(), doc), -1);
  EXPECT_EQ(xmltree_parsefile(dir.path().wstring().c_str(), doc), -1);  // a folder
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Can't open XML input file " + (dir.path() / "missing.xml").string()),
            std::string::npos)
      << messages;
  xmltree_destroy(doc);
  // xmltree_createfile returns null for an unusable path and for malformed content alike, so it
  // does not tell the caller which it was.
  EXPECT_EQ(xmltree_createfile(kAll, L""), nullptr);
  auto bad = dir.write("bad.xml", "<a><b></a>");
  EXPECT_EQ(xmltree_createfile(kAll, bad.wstring().c_str()), nullptr);
}

TEST(XMLCore, FixtureFilesParse) {
  // The macro must expand to a string literal, since it is joined to "/xml" at compile time.
  std::wstring dir = std::filesystem::path(REFLOOM_TEST_DATA_DIR "/xml").wstring();
  Doc doc(xmltree_createfile(kAll, (dir + L"/settings.xml").c_str()));
  ASSERT_TRUE(doc);
  Query query(xmlquery_create(doc->root, L"settings.sync.server"));
  ASSERT_EQ(xmlquery_fetch(query.get()), 3);
  EXPECT_EQ(results(query.get()), L"a@server b@server c@server");
  Doc types(xmltree_createfile(kAll, (dir + L"/reftypes.xml").c_str()));
  ASSERT_TRUE(types);
  // Moves the existing query to another document by giving the reset a new root as well as a new
  // text. The next fetch then yields results from reftypes.xml alone.
  ASSERT_TRUE(xmlquery_reset(query.get(), types->root, L"RefTypes.RefType/id"));
  EXPECT_EQ(xmlquery_fetch(query.get()), 3);
  EXPECT_EQ(results(query.get()), L"0@RefType 1@RefType 2@RefType");
}

// expat's protection against entity amplification stays on.
TEST(XMLCore, EntityExpansionBombIsRefused) {
  std::string xml = "<!DOCTYPE r [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  // Each entity names the one below it ten times, so expanding a10 in full would take 10 to the
  // power of 10 copies of a0, from a document of a few hundred bytes per level at most.
  for (int i = 1; i <= 10; ++i) {
    std::string prev = "&a" + std::to_string(i - 1) + ";";
    std::string value;
    for (int k = 0; k < 10; ++k)
      value += prev;
    xml += "<!ENTITY a" + std::to_string(i) + " '" + value + "'>";
  }
  xml += "]><r>&a10;</r>";
  // Text is not requested, so no text nodes would pile up. The refusal has to come from expat's
  // own count of the expansion, and its error code is passed through unchanged.
  Doc doc(xmltree_create(XML_OPT_ATTRIBUTES));
  EXPECT_EQ(xmltree_parsebuffer(xml.data(), xml.size(), doc.get()),
            XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
}

}  // namespace
