#pragma once

#include <string_view>
#include <unordered_map>

#include "mfc/CString.h"

namespace WT {

// Equal texts made one: a reference cited many times carries the same record XML with each
// citation, and the copies given to share() come to hold one buffer between them.
class SharedTexts {
 public:
  void share(CString& text) {
    if (text.GetLength() < kWorthSharing) return;
    if (auto known = texts_.find(text.View()); known != texts_.end()) {
      text = known->second;
      return;
    }
    CString kept = text;
    const std::wstring_view key = kept.View();  // the buffer moves with it
    texts_.emplace(key, std::move(kept));
  }

 private:
  // Shorter texts cost about what their entry here would.
  static constexpr int kWorthSharing = 32;
  std::unordered_map<std::wstring_view, CString> texts_;
};

}  // namespace WT
