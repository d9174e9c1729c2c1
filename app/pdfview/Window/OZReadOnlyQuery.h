#pragma once

#include <optional>

#include "pf/NotificationCenter.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"

// The question "OZLibraryIsReadOnly" that a PDF pane or PDF window asks of its library: it
// is posted with the pane's library document (or a view of that window) as its object and
// this holder as its user info; only that library answers.
class OZReadOnlyQuery : public pf::Object {
 public:
  static constexpr const char* kName = "OZLibraryIsReadOnly";

  std::optional<bool> answer;

  // Posts the question for the library that `library` belongs to; nothing when no
  // library answered.
  static std::optional<bool> ask(pf::Object* library) {
    auto query = pf::make<OZReadOnlyQuery>();
    pf::NotificationCenter::defaultCenter().post(kName, pf::Value(pf::Ref<pf::Object>(library)),
                                                 pf::Value(pf::Ref<pf::Object>(query.get())));
    return query->answer;
  }
};
