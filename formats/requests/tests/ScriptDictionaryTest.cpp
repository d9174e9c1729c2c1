// The script dictionary: the command line makes the events the program reads back, and the
// program's replies print as JSON.
#include <gtest/gtest.h>

#include <set>

#include "formats/requests/ScriptCommandLine.h"
#include "formats/requests/ScriptDictionary.h"
#include "formats/requests/ServiceValues.h"

namespace {

using pf::ae::Descriptor;
using pf::ae::Event;
using namespace Requests;

Event Build(std::string_view name, std::vector<std::string> args, std::string* why = nullptr) {
  const ScriptCommandSpec* spec = FindScriptCommand(name);
  EXPECT_TRUE(spec) << name;
  std::string reason;
  auto event = BuildScriptEvent(
      *spec, args, Descriptor::fromSignature(kApplicationSignature),
      [] { return std::string("from standard input"); }, reason);
  if (why) *why = reason;
  return event ? *event : Event();
}

TEST(ScriptDictionary, NamesAndEventsAreUniqueAndEveryArgumentHasItsOwnCode) {
  std::set<std::string_view> names;
  std::set<std::pair<FourCC, FourCC>> events;
  for (const ScriptCommandSpec& c : ScriptCommands()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_TRUE(events.insert({c.eventClass, c.eventID}).second) << c.name;
    std::set<FourCC> codes{c.directCode};
    for (const ScriptArgumentSpec& a : c.arguments)
      EXPECT_TRUE(codes.insert(a.code).second) << c.name << " --" << a.option;
    EXPECT_EQ(FindScriptCommand(c.eventClass, c.eventID), &c);
  }
}

TEST(ScriptDictionary, ACommandLineBecomesTheEventTheProgramReads) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string direct;  // the direct value's text ("" for none, "[n]" a list)
    std::map<std::string, std::string> arguments;  // key: text
  } cases[] = {
      {"find", {"Quillfeather", "--field", "Author"}, "Quillfeather", {{"field", "Author"}}},
      {"field", {"Title", "--record-id", "1:7"}, "Title", {{"recordId", "1:7"}}},
      {"record-xml", {"1:1", "1:2"}, "[2]", {}},
      {"record-xml", {"1:1"}, "1:1", {}},
      {"post",
       {"1:3", "--group", "Reading", "--type", "CUSTOM"},
       "1:3",
       {{"group", "Reading"}, {"type", "CUSTOM"}}},
      {"format-manuscript", {"-"}, "from standard input", {}},
      {"library-write",
       {"<record/>", "--document", "Thesis"},
       "",
       {{"content", "<record/>"}, {"document", "Thesis"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Event event = Build(c.name, c.args);
    std::string why;
    const auto request = ReadScriptRequest(event, why);
    ASSERT_TRUE(request) << why;
    EXPECT_EQ(request->spec->name, c.name);
    if (c.direct.empty()) {
      EXPECT_FALSE(request->direct);
    } else if (c.direct.front() == '[') {
      ASSERT_TRUE(request->direct && request->direct->isList());
      EXPECT_EQ(std::to_string(request->direct->count()), c.direct.substr(1, 1));
    } else {
      ASSERT_TRUE(request->direct);
      EXPECT_EQ(request->direct->toText(), c.direct);
    }
    for (const auto& [key, text] : c.arguments)
      EXPECT_EQ(request->text(key), text) << key;
  }
}

TEST(ScriptDictionary, WhatDoesNotFitACommandIsSaidAndNotSent) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {"find", {}, "find needs TEXT"},
      {"find", {"x", "--colour", "red"}, "find has no option --colour"},
      {"field", {"Title"}, "field needs --record-id"},
      {"field", {"Title", "--record-id"}, "--record-id needs a value"},
      {"output-style", {"two"}, "output-style takes a whole number"},
      {"field", {"Title", "Author", "--record-id", "1:1"}, "field takes one value"},
  };
  for (const auto& c : cases) {
    std::string why;
    const Event event = Build(c.name, c.args, &why);
    EXPECT_TRUE(event.isNull()) << c.name;
    EXPECT_EQ(why, c.said);
  }
}

TEST(ScriptDictionary, TheProgramRefusesWhatNoCommandTakesAndValuesBeyondBounds) {
  std::string why;
  Event unknown(kScriptClass, pf::fourcc("zzzz"), Descriptor());
  EXPECT_FALSE(ReadScriptRequest(unknown, why));
  Event extra(kScriptClass, pf::fourcc("find"), Descriptor());
  extra.putParam(pf::fourcc("xtra"), Descriptor::fromText("x"));
  EXPECT_FALSE(ReadScriptRequest(extra, why));
  EXPECT_NE(why.find("takes no parameter"), std::string::npos) << why;
  Event deep(kScriptClass, pf::fourcc("rxml"), Descriptor());
  Descriptor inner = Descriptor::list();
  inner.append(Descriptor::list());
  Descriptor outer = Descriptor::list();
  outer.append(inner);
  deep.putParam(pf::ae::kKeyDirectObject, outer);
  EXPECT_FALSE(ReadScriptRequest(deep, why));
  // A wrongly typed value is no error of the reading: the command answers as it does.
  Event typed(kScriptClass, pf::fourcc("find"), Descriptor());
  typed.putParam(pf::ae::kKeyDirectObject, Descriptor::fromLong(7));
  EXPECT_TRUE(ReadScriptRequest(typed, why));
}

TEST(ScriptDictionary, RepliesPrintAsJsonWithErrorsAndNothingApart) {
  Event reply = Event::replyTo(Event(kScriptClass, pf::fourcc("find"), Descriptor()));
  EXPECT_EQ(ScriptReplyAsJson(reply).json, "null");
  EXPECT_FALSE(ScriptReplyAsJson(reply).failed);
  Descriptor list = Descriptor::list();
  list.append(Descriptor::fromText("1:2"));
  Descriptor inner = Descriptor::list();
  inner.append(Descriptor::fromText("Caf\xC3\xA9 \"quoted\""));
  list.append(inner);
  list.append(Descriptor::fromComp(42));
  reply.putParam(pf::ae::kKeyDirectObject, list);
  EXPECT_EQ(ScriptReplyAsJson(reply).json, "[\"1:2\",[\"Caf\xC3\xA9 \\\"quoted\\\"\"],42]");
  reply.putParam(pf::ae::kKeyDirectObject, Descriptor::list());
  EXPECT_EQ(ScriptReplyAsJson(reply).json, "[]");
  PutScriptError(reply, kScriptNoSuchObject, "no open library is \"X\"");
  const ScriptOutput failed = ScriptReplyAsJson(reply);
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(failed.json, "{\"error\":\"no open library is \\\"X\\\"\",\"number\":-1728}");
  // Bytes that are not UTF-8, in an error or a result, print replaced.
  PutScriptError(reply, kScriptFailed, "Caf\xE9");
  EXPECT_EQ(ScriptReplyAsJson(reply).json, "{\"error\":\"Caf\xEF\xBF\xBD\",\"number\":-10000}");
}

TEST(ServiceValues, LongsAreEightBytesAndTextsKeepOrDropTheirNul) {
  EXPECT_EQ(ServiceLong(5).bytes().size(), 8u);
  EXPECT_EQ(ReadServiceLong(nullptr), std::nullopt);
  const Descriptor five = ServiceLong(5);
  EXPECT_EQ(ReadServiceLong(&five), 5);
  const Descriptor four = Descriptor::fromLong(5);  // 4 bytes: not a Services integer
  EXPECT_EQ(ReadServiceLong(&four), std::nullopt);
  const Descriptor withNul = ServiceText("cite", true);
  EXPECT_EQ(withNul.bytes(), std::string("cite\0", 5));
  EXPECT_EQ(ReadServiceText(&withNul), "cite");
  EXPECT_EQ(ServiceText("cite", false).bytes(), "cite");
  const Descriptor yes = ServiceBool(true);
  EXPECT_EQ(ReadServiceBool(&yes), true);
}

}  // namespace
