/*
 * Compares two texts by the default locale's collation, with both public functions going through
 * one routine whose collators are created on first use and then kept.
 */
#include "wordaddin/dialogs/TextCompare.h"

#include <memory>

#include "pf/Collation.h"

namespace CocoaDialogs {

namespace {

int CollatedOrder(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
  // One collator of each kind for the process: the locale does not change while it runs.
  static const std::unique_ptr<icu::Collator> exact =
      pf::makeCollator(icu::Locale::getDefault(), pf::CollationOptions{});
  // Secondary strength ignores case but still tells accents apart: a equals A, not á.
  static const std::unique_ptr<icu::Collator> caseless =
      pf::makeCollator(icu::Locale::getDefault(), pf::CollationOptions{icu::Collator::SECONDARY});
  const icu::Collator* collator = ignoreCase ? caseless.get() : exact.get();
  if (collator)
    if (std::optional<int> order = pf::collate(*collator, a, b)) return *order;
  // Reached without a collator or when collation gives no result: orders by character values, as
  // -1, 0 or 1.
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

int StSetLocale::CompareText(std::wstring_view a, std::wstring_view b) {
  return CollatedOrder(a, b, false);
}

int StSetLocale::CompareTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CollatedOrder(a, b, true);
}

}  // namespace CocoaDialogs
