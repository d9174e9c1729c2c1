// Pasteboards: declarations, promises asked once, owners held weakly, the store per
// runtime, and promises resolved when the application terminates.
#include "pf/ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/tests/UiFixture.h"

namespace {

using pf::Pasteboard;

// An owner that records what it is asked for and how often it lost the pasteboard, with a default
// answer that names the type.
class Owner : public pf::Object, public pf::PasteboardOwner {
 public:
  std::vector<std::string> asked;
  int changed = 0;
  // When set, replaces the default answer; it may read the pasteboard or provide nothing.
  std::function<void(Pasteboard&, const std::string&)> provide;

  void pasteboardProvideDataForType(Pasteboard& pb, const std::string& type) override {
    asked.push_back(type);
    if (provide)
      provide(pb, type);
    else
      pb.setString("provided " + type, type);
  }
  void pasteboardChangedOwner(Pasteboard&) override { ++changed; }
};

class PasteboardTest : public uitest::UiTest {};

TEST_F(PasteboardTest, DeclaringClearsAndCountsAndDataDeclaresItsType) {
  auto pb = Pasteboard::general();
  EXPECT_EQ(pb, Pasteboard::named(Pasteboard::kGeneral)) << "one general pasteboard";
  // The returned change count is kept to show below that the next declaration raises it by exactly
  // one.
  const auto first = pb->declareTypes({"a", "b"}, nullptr);
  EXPECT_TRUE(pb->setString("x", "a"));
  EXPECT_EQ(pb->types(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(pb->stringForType("b"), std::nullopt) << "declared without data or owner";
  // Data for an undeclared type is accepted and puts that type at the end of the list.
  EXPECT_TRUE(pb->setData({1, 2}, "c"));
  EXPECT_EQ(pb->types(), (std::vector<std::string>{"a", "b", "c"}));
  // The caller's order decides: "z" is not there, and "c" wins over "a" although the pasteboard
  // lists "a" first.
  EXPECT_EQ(pb->availableTypeFromArray({"z", "c", "a"}), "c");

  EXPECT_EQ(pb->declareTypes({"d"}, nullptr), first + 1);
  EXPECT_EQ(pb->types(), std::vector<std::string>{"d"});
  EXPECT_EQ(pb->stringForType("a"), std::nullopt);
  // An empty type name is refused.
  EXPECT_FALSE(pb->setString("x", ""));
  EXPECT_FALSE(pb->setPropertyList(pf::Value::array({pf::Value(pf::make<Owner>())}), "e"))
      << "objects have no place on a pasteboard";
  EXPECT_NE(Pasteboard::withUniqueName(), Pasteboard::withUniqueName());
}

TEST_F(PasteboardTest, PromisesAreAskedOnceAndANestedAskGetsNothing) {
  auto pb = Pasteboard::drag();
  auto owner = pf::make<Owner>();
  pb->declareTypes({"text"}, owner.get());
  ASSERT_TRUE(owner->asked.empty()) << "nothing is asked before someone reads";
  EXPECT_EQ(pb->stringForType("text"), "provided text");
  // The second read is served from what the first one stored, so the owner is asked once.
  EXPECT_EQ(pb->stringForType("text"), "provided text");
  EXPECT_EQ(owner->asked.size(), 1u);

  // An owner that reads its own promise while providing it (a progress pump would).
  pb->declareTypes({"slow"}, owner.get());
  // Starts with a value, so that finding it empty afterwards proves the nested read ran and got
  // nothing.
  std::optional<std::string> nested = "unset";
  owner->provide = [&](Pasteboard& p, const std::string& type) {
    nested = p.stringForType(type);
    p.setString("done", type);
  };
  EXPECT_EQ(pb->stringForType("slow"), "done");
  EXPECT_EQ(nested, std::nullopt);

  // An owner that provides nothing is not asked again.
  pb->declareTypes({"none"}, owner.get());
  owner->provide = [](Pasteboard&, const std::string&) {};
  // The owner's log still holds the earlier requests, so the new one is counted from here.
  const auto before = owner->asked.size();
  EXPECT_EQ(pb->dataForType("none"), std::nullopt);
  EXPECT_EQ(pb->dataForType("none"), std::nullopt);
  EXPECT_EQ(owner->asked.size(), before + 1);
}

TEST_F(PasteboardTest, OwnersHearTheyLostItAndDeadOwnersPromiseNothing) {
  auto pb = Pasteboard::general();
  auto first = pf::make<Owner>();
  pb->declareTypes({"t"}, first.get());
  // Declaring again replaces the earlier declaration, so the owner is told it lost the pasteboard
  // even though it is also the new owner.
  pb->declareTypes({"t"}, first.get());
  EXPECT_EQ(first->changed, 1) << "a new declaration by the same owner counts too";
  auto second = pf::make<Owner>();
  pb->declareTypes({"t", "u"}, second.get());
  EXPECT_EQ(first->changed, 2);
  // Drops the last reference; the pasteboard does not keep its owner alive. The declared types
  // stay listed, but reading one finds no data.
  second = nullptr;  // gone before anyone read
  EXPECT_EQ(pb->stringForType("t"), std::nullopt);
  EXPECT_TRUE(pb->hasType("u"));
}

TEST_F(PasteboardTest, TerminatingResolvesLivePromises) {
  auto pb = Pasteboard::general();
  auto owner = pf::make<Owner>();
  pb->declareTypes({"a", "b"}, owner.get());
  // Gives "b" its data up front, so that terminating has only the promise for "a" left to ask
  // about.
  pb->setString("set", "b");
  app().terminate(nullptr);
  EXPECT_EQ(owner->asked, std::vector<std::string>{"a"});
  // With the owner gone the values below can only come from what the pasteboard stored at
  // termination.
  owner = nullptr;
  EXPECT_EQ(pb->stringForType("a"), "provided a");
  EXPECT_EQ(pb->stringForType("b"), "set");
}

// Uses no fixture because the test makes and ends its runtimes itself.
TEST(PasteboardStore, EachRuntimeHasItsOwnPasteboards) {
  {
    // Ends with this block, before the second runtime starts, and takes its pasteboards with it.
    pf::test::TestRuntime rt;
    Pasteboard::general()->declareTypes({"kept"}, nullptr);
    Pasteboard::general()->setString("one", "kept");
  }
  pf::test::TestRuntime rt;
  EXPECT_TRUE(Pasteboard::general()->types().empty());
  // The count starts over too; it does not carry on from the first runtime.
  EXPECT_EQ(Pasteboard::general()->changeCount(), 0);
}

}  // namespace
