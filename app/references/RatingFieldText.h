#pragma once

#include <optional>
#include <string>

class OZRecord;

namespace Refloom {

// The rating (field 72) as a person types it into its row: a whole number of the stored
// scale, 0 to 100 (20 for each star), or one to five stars, each "★" or "*". What is
// stored: the number, stars times 20 for stars, nothing for an empty row; no value for any
// other text.
std::optional<std::wstring> StoredRatingText(const std::wstring& typed);

// Puts the record's rating into its stored form; false, leaving the record as it is, when
// the rating was changed from the stored one (`stored`) to text that is no rating. A
// rating kept as it came (from an import, say) is left alone.
bool NormalizeRatingField(OZRecord& record, const OZRecord& stored);

}  // namespace Refloom
