/*
 * Turns the two rename preferences into a pattern of field ids and wraps that pattern as rename
 * options for the engine. The pattern is settled once, in the constructor; options() only points
 * at it.
 */
#include "app/references/SharedRecords/PdfAutoRename.h"

#include "HVServices/FieldIds.h"
#include "foundation/Common/Preferences.h"

namespace Refloom {

namespace {

constexpr std::int32_t kRenameByPattern = 5;

std::wstring RenamePatternOf(long option, const std::wstring& custom) {
  using F = HVServices::Fields;
  // Each id is followed by a space, the last one too: fields numbered 3 and 7 would give "3 7 ".
  const auto ids = [](std::initializer_list<HVServices::FieldID> fields) {
    std::wstring pattern;
    for (HVServices::FieldID f : fields)
      pattern += std::to_wstring(f) + L" ";
    return pattern;
  };
  switch (option) {
    case 1:
      return ids({F::kAuthor, F::kYear, F::kTitle});
    case 2:
      return ids({F::kAuthor, F::kYear});
    case 3:
      return ids({F::kAuthor, F::kTitle});
    case 4:
      return ids({F::kYear, F::kAuthor});
    case 5:
      return custom;
    // Choice 0 and unknown choices end here; the empty pattern makes options() return none.
    default:
      return {};
  }
}

}  // namespace

PdfAutoRename PdfAutoRename::FromPreferences() {
  namespace Prefs = Common::Preferences;
  Prefs::nPdfAutoRenameOption.Synch();
  Prefs::strPdfAutoRenameCustomOption.Synch();
  return PdfAutoRename(static_cast<int>(Prefs::nPdfAutoRenameOption),
                       static_cast<const wchar_t*>(Prefs::strPdfAutoRenameCustomOption));
}

PdfAutoRename::PdfAutoRename(long option, std::wstring customPattern)
    : m_pattern(RenamePatternOf(option, customPattern)) {}

std::optional<HVServices::IRecordAttachments::RenameOptions> PdfAutoRename::options() const {
  if (m_pattern.empty()) return std::nullopt;
  HVServices::IRecordAttachments::RenameOptions options;
  // The kind is the same for each choice, because the presets have already been written out as
  // patterns.
  options.kind = kRenameByPattern;
  // Keep the PdfAutoRename in a variable while the options are in use: called on a temporary, this
  // pointer would outlast its string.
  options.pattern = m_pattern.c_str();
  return options;
}

}  // namespace Refloom
