/*
 * Sends synthetic key events to a search field in a key window and compares the list of texts it
 * has sent with its action. The fixture wires the field to a sink and gives it the keyboard before
 * each test; events then go through the application to the field, whose action reaches the sink's
 * method table by selector and adds an entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/Event.h"
#include "pf/MethodTable.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Notes the text of the field each time its action arrives.
class SearchSink : public pf::Object {
 public:
  std::vector<std::string> texts;
  void search(pf::Object* sender) {
    auto* field = dynamic_cast<pf::SearchField*>(sender);
    texts.push_back(field ? field->stringValue().displayUtf8() : "?");
  }
  const pf::MethodTable& methods() const override {
    // Built once and chained to the base class's table; the selector here has to match the one
    // SetUp gives the field, or no text is recorded.
    static const auto t = pf::MethodTable::of<SearchSink>(pf::Object::classMethods())
                              .action("search:", &SearchSink::search);
    return t;
  }
};

class SearchFieldTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    field->setTarget(sink.get());
    field->setAction("search:");
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
  }
  void key(std::uint16_t code, const char16_t* chars) {
    app().sendEvent(pf::Event::keyDown(code, chars));
  }
  pf::Ref<pf::Window> window = pf::make<pf::Window>();
  pf::Ref<pf::SearchField> field = pf::make<pf::SearchField>(pf::Rect(10, 10, 200, 22));
  pf::Ref<SearchSink> sink = pf::make<SearchSink>();
};

TEST_F(SearchFieldTest, ReturnSendsTheWholeTextAndEmptyingTheFieldEndsTheSearch) {
  for (const char16_t* letter : {u"t", u"i", u"d", u"e"})
    key(0, letter);
  EXPECT_TRUE(sink->texts.empty());
  EXPECT_FALSE(field->cancelButtonRect().isEmpty());
  key(36, u"\r");
  key(51, u"\x7f");  // "tid": no search yet
  key(51, u"\x7f");
  key(51, u"\x7f");
  key(51, u"\x7f");  // emptied: the search ends
  key(51, u"\x7f");  // nothing left to delete: nothing sent
  EXPECT_EQ(sink->texts, (std::vector<std::string>{"tide", ""}));
  EXPECT_TRUE(field->cancelButtonRect().isEmpty());

  // Escape and the cancel button empty a field with text and send; on an empty one they
  // do nothing.
  key(0, u"x");
  key(53, u"\x1b");
  key(53, u"\x1b");
  // Setting the text from code sends nothing, so the four entries checked below are Return, the
  // fourth delete, one Escape and one cancel.
  field->setStringValue(u"y");
  const pf::Rect cancel = field->cancelButtonRect();
  ASSERT_FALSE(cancel.isEmpty());
  EXPECT_EQ(cancel.maxX(), field->bounds().maxX());
  field->cancelSearch();
  field->cancelSearch();
  EXPECT_EQ(sink->texts, (std::vector<std::string>{"tide", "", "", ""}));
}

TEST_F(SearchFieldTest, AFieldThatSearchesAsThePersonTypesSendsEveryChange) {
  // A delete counts as a change too: "ab" cut back to "a" sends "a" a second time.
  field->setSendsWholeSearchString(false);
  key(0, u"a");
  key(0, u"b");
  key(51, u"\x7f");
  EXPECT_EQ(sink->texts, (std::vector<std::string>{"a", "ab", "a"}));
}

}  // namespace
