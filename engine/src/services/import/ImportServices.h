#pragma once

namespace ozcore {

class CRequest;

// Import filters (extension 106), the import translation (service 6) and the importer
// (extension 108).
void InstallImportServices(CRequest& request);

}  // namespace ozcore
