#pragma once

namespace ozcore {

class CRequest;

// Enters the storage's services and extensions into the request: service 0
// (libraries), 4 (progress), extensions 100 (records), 101 (reference types),
// 102 (library operations), 105 (record lists), 110 (transforms), and the
// storage's slice of the idle turn (extension 103).
void InstallStorageServices(CRequest& request);

}  // namespace ozcore
