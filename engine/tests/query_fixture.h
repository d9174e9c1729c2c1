#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/src/query/QueryEvaluator.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "pf/test/TempDir.h"

namespace OZ::Query::test {

using Store::FieldId;
using Store::RecNo;

// A reference for the fixtures: field id to text, and a type.
struct Ref {
  std::map<FieldId, std::wstring> fields;
  std::int32_t type = 17;
};

inline Store::RecordData toRecord(const Ref& ref) {
  Store::RecordData r;
  r.refType = ref.type;
  for (const auto& [id, text] : ref.fields)
    r.setField(id, Store::StyledText(text));
  return r;
}

// A library in a temporary folder; each record added one day after the last.
class QueryLibraryTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kFirstDay = 1'600'000'000;

  void SetUp() override {
    options.clock = [this] { return clock; };
    Store::Status status = Store::Library::create(dir.path() / "Query Library.ozk", options, lib);
    ASSERT_TRUE(status.isOk()) << status.message();
  }

  RecNo add(const Ref& ref) {
    Store::RecordData r = toRecord(ref);
    Store::Status status = lib->records().create(r);
    EXPECT_TRUE(status.isOk()) << status.message();
    clock += 86400;
    return r.recno;
  }

  RecSet search(const std::string& xml, Store::RecordScope scope = Store::RecordScope::Library,
                const RecSet* within = nullptr) {
    QueryEvaluator evaluator(*lib, nullptr);
    RecSet found;
    Store::Status status = evaluator.run(xml, scope, within, found);
    EXPECT_TRUE(status.isOk()) << status.message() << "\n" << xml;
    lastStats = evaluator.stats();
    return found;
  }

  Store::Status searchStatus(const std::string& xml) {
    QueryEvaluator evaluator(*lib, nullptr);
    RecSet found;
    return evaluator.run(xml, Store::RecordScope::Library, nullptr, found);
  }

  pf::test::TempDir dir{"query-test"};
  std::int64_t clock = kFirstDay;
  Store::LibraryOptions options;
  std::unique_ptr<Store::Library> lib;
  QueryEvaluator::Stats lastStats;
};

// An "OZQuery" document around a flat query, with the options given as
// "c" match case, "w" whole words, "i" use indexes, "r" record number optional.
inline std::string query(const std::string& flat, const std::string& options = "") {
  auto bit = [&](char c) { return options.find(c) != std::string::npos ? "1" : "0"; };
  return std::string("<OZQuery><MatchCase>") + bit('c') + "</MatchCase><MatchWholeWords>" +
         bit('w') + "</MatchWholeWords><UseIndexes>" + bit('i') + "</UseIndexes><RecNumOptional>" +
         bit('r') + "</RecNumOptional><FlatQuery>" + flat + "</FlatQuery></OZQuery>";
}

}  // namespace OZ::Query::test
