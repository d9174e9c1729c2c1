#include "app/library/ImportSpec.h"

#include "foundation/Common/Preferences.h"

namespace Controller {

ImportSpec::ImportSpec()
    : textTranslation(L"No Translation"),
      findFullTextAfterImport(
          static_cast<bool>(Common::Preferences::bFindFullTextInvokeAfterImport)) {}

}  // namespace Controller
