#include "foundation/Common/CStyleRunElement.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// The one copy of a name. The set's elements stay where they are as it grows; neither the
// set nor its lock is destroyed, as runs in static objects may outlive them otherwise.
const wchar_t* SharedName(std::wstring_view name) {
  static auto* const lock = new std::mutex;
  static auto* const names = new std::unordered_set<std::wstring>;
  const std::lock_guard<std::mutex> held(*lock);
  return names->emplace(name).first->c_str();
}

}  // namespace

std::wstring_view CStyleRunElement::FontName() const {
  return sharedFontName != nullptr ? std::wstring_view(sharedFontName) : std::wstring_view();
}

void CStyleRunElement::SetFontName(std::wstring_view name) {
  std::size_t n = std::min(name.size(), kFontNameCapacity - 1);
  const std::size_t nul = name.substr(0, n).find(L'\0');
  if (nul != std::wstring_view::npos) n = nul;
  sharedFontName = n == 0 ? nullptr : SharedName(name.substr(0, n));
}

bool CStyleRunElement::SameStyle(const CStyleRunElement& other) const {
  return face == other.face && size == other.size && charSet == other.charSet &&
         sharedFontName == other.sharedFontName;
}

bool CStyleRunElement::IsPlain() const {
  return face == 0 && size == 0 && charSet == 0 && sharedFontName == nullptr;
}

bool operator==(const CStyleRunElement& a, const CStyleRunElement& b) {
  return a.length == b.length && a.SameStyle(b);
}
