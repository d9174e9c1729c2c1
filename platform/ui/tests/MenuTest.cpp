/*
 * Checks how menus find, insert, move and remove items, and how a chosen item sends its action.
 * Items inserted next to a looked-up item are the main case: a helper performs the insertion on a
 * real menu, and two tests use it, one for the resulting order and one for the action that follows
 * a click. Lookups report a miss by value, while bad insertions and removals throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class MenuTest : public uitest::UiTest {};

// Separators become "---", so a whole menu can be compared as one list of strings.
std::vector<std::string> titles(const pf::Menu& m) {
  std::vector<std::string> out;
  for (auto& item : m.items())
    out.push_back(item->isSeparatorItem() ? "---" : item->title().displayUtf8());
  return out;
}

// What start-up does with the engine's Tools items: after the item with a given target
// and action, a separator, then one item per engine entry whose represented object is its
// index.
void insertToolItems(pf::Menu& tools, const pf::Object* statusController,
                     const std::vector<std::string>& names) {
  // A miss gives -1, and the arithmetic below then works without a special case: the separator
  // goes to index 0 and the entries start at 1. With the status item at index 1, the separator
  // goes to 2 and "Alpha", "Beta" and "Gamma" to 3, 4 and 5.
  long index = tools.indexOfItemWithTarget_andAction(statusController, "OnShowConnectionStatus:");
  tools.insertItem(pf::MenuItem::separatorItem(), index + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto item = tools.insertItemWithTitle(pf::String::literal(names[i]), "doPluginMenuItem:", u"",
                                          index + 2 + static_cast<long>(i));
    // The index counts the names from 0 and is independent of the position in the menu, so the
    // receiver of the action can tell entries apart wherever they were inserted.
    item->setRepresentedObject(pf::Value(static_cast<long long>(i)));
  }
}

TEST_F(MenuTest, ItemsInsertedAfterTheItemFoundByTargetAndAction) {
  auto status = pf::make<pf::Responder>();
  struct Case {
    const char* name;
    bool hasStatusItem;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"after the status item",
       true,
       {"Spell Check", "Connection Status", "---", "Alpha", "Beta", "Gamma", "Term Lists"}},
      {"no status item: at the top",
       false,
       {"---", "Alpha", "Beta", "Gamma", "Spell Check", "Term Lists"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mainMenu = pf::make<pf::Menu>();
    auto toolsItem = mainMenu->addItemWithTitle(u"Tools");
    toolsItem->setSubmenu(pf::make<pf::Menu>(u"Tools"));
    pf::Menu& tools = *mainMenu->itemWithTitle(u"Tools")->submenu();
    tools.addItemWithTitle(u"Spell Check", "spell:");
    if (c.hasStatusItem) {
      auto s = tools.addItemWithTitle(u"Connection Status", "OnShowConnectionStatus:");
      s->setTarget(status.get());
    }
    // The same action with another target doesn't count.
    tools.addItemWithTitle(u"Term Lists", "OnShowConnectionStatus:");
    insertToolItems(tools, status.get(), {"Alpha", "Beta", "Gamma"});
    EXPECT_EQ(titles(tools), c.expected);
    long beta = tools.indexOfItemWithTitle(u"Beta");
    EXPECT_EQ(tools.itemAtIndex(beta)->representedObject(), pf::Value(1));
    // Value 2 belongs to "Gamma", which was inserted directly after "Beta".
    EXPECT_EQ(tools.indexOfItemWithRepresentedObject(pf::Value(2)), beta + 1);
    EXPECT_EQ(tools.supermenu(), mainMenu.get());
  }
}

TEST_F(MenuTest, LookupsAnswerMinusOneOrNullWhenNothingMatches) {
  auto menu = pf::make<pf::Menu>();
  auto a = menu->addItemWithTitle(u"Alpha", "a:");
  a->setTag(4);
  auto b = menu->addItemWithTitle(u"Beta", "b:");
  b->setTag(8);
  struct Case {
    const char* name;
    long got, expected;
  };
  // The lookups run while the table is being built, so the menu must be complete by then. Neither
  // item has a target; with an empty action the first of them matches, and with "b:" the second.
  const Case cases[] = {
      {"title", menu->indexOfItemWithTitle(u"Beta"), 1},
      {"title differs in case", menu->indexOfItemWithTitle(u"beta"), -1},
      {"tag", menu->indexOfItemWithTag(4), 0},
      {"no such tag", menu->indexOfItemWithTag(5), -1},
      {"target and any action", menu->indexOfItemWithTarget_andAction(nullptr, {}), 0},
      {"target and action", menu->indexOfItemWithTarget_andAction(nullptr, "b:"), 1},
      {"item", menu->indexOfItem(b.get()), 1},
      {"item of no menu", menu->indexOfItem(nullptr), -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(menu->itemWithTag(8), b.get());
  EXPECT_EQ(menu->itemWithTitle(u"Gamma"), nullptr);
  // Reading outside the range gives null at both ends, unlike inserting or removing there, which
  // throws.
  EXPECT_EQ(menu->itemAtIndex(2), nullptr);
  EXPECT_EQ(menu->itemAtIndex(-1), nullptr);
}

TEST_F(MenuTest, BadInsertionsThrowAndChangeNothing) {
  auto menu = pf::make<pf::Menu>();
  auto other = pf::make<pf::Menu>();
  auto item = menu->addItemWithTitle(u"Only");
  // Index 0 is valid in an empty menu, so what is refused here is an item that already belongs to
  // another menu.
  EXPECT_THROW(other->insertItem(item, 0), std::logic_error);
  // The menu holds one item, so 5 lies beyond the end, and removing at 3 fails for the same
  // reason.
  EXPECT_THROW(menu->insertItem(pf::make<pf::MenuItem>(u"Far"), 5), std::out_of_range);
  EXPECT_THROW(menu->insertItem(pf::make<pf::MenuItem>(u"Before"), -1), std::out_of_range);
  EXPECT_THROW(menu->removeItemAtIndex(3), std::out_of_range);
  EXPECT_EQ(titles(*menu), std::vector<std::string>{"Only"});
  EXPECT_EQ(other->numberOfItems(), 0);
  EXPECT_EQ(item->menu(), menu.get());

  // A removed item can go into another menu.
  menu->removeItem(item.get());
  other->addItem(item);
  EXPECT_EQ(item->menu(), other.get());
  // A menu is the submenu of one item only.
  auto sub = pf::make<pf::Menu>();
  other->addItemWithTitle(u"Sub")->setSubmenu(sub);
  // The item is added before setSubmenu throws, so "Again" stays in the menu without a submenu.
  EXPECT_THROW(menu->addItemWithTitle(u"Again")->setSubmenu(sub), std::logic_error);
}

TEST_F(MenuTest, ChosenItemSendsItsActionWithItselfAsSender) {
  struct Plugins : pf::Responder {
    std::vector<long long> chosen;
    void doPluginMenuItem(pf::MenuItem* sender) {
      chosen.push_back(sender->representedObject().integerValue(-1));
    }
    // The table is built once and extends the Responder's own, so that the action name sent by the
    // menu item leads to the member function.
    const pf::MethodTable& methods() const override {
      static const auto t = pf::MethodTable::of<Plugins>(pf::Responder::classMethods())
                                .action("doPluginMenuItem:", &Plugins::doPluginMenuItem);
      return t;
    }
  };
  auto delegate = pf::make<Plugins>();
  // The inserted items have no target, so their action gets to the application's delegate. The
  // local reference keeps the delegate alive through the click.
  app().setDelegate(delegate.get());
  auto tools = pf::make<pf::Menu>(u"Tools");
  // The menu is empty, so nothing is found and the separator takes index 0. "Two" sits at index 2
  // but represents 1, the value the delegate must receive.
  insertToolItems(*tools, nullptr, {"One", "Two", "Three"});
  tools->itemWithTitle(u"Two")->performClick();
  EXPECT_EQ(delegate->chosen, std::vector<long long>{1});
}

}  // namespace
