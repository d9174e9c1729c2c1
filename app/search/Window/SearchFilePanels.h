#pragma once

namespace Refloom::Search {

// The save and open panels of saved searches and the alert of a failure, on the platform's
// panels, for the search settings.
void InstallSearchFilePanels();

}  // namespace Refloom::Search
