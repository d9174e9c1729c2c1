#pragma once

#include <filesystem>

namespace Refloom {

// Keeps a first backup of the user's reference-type table: "RefTypeTable.xml" in the
// "Refloom" folder of the application-support folder is copied to "RefTypeTable.OLD.xml"
// beside it when no backup exists. An existing backup is never replaced; failures are
// ignored. Answers whether a backup was made now.
bool BackUpReferenceTypeTable();
bool BackUpReferenceTypeTable(const std::filesystem::path& applicationSupportFolder);

}  // namespace Refloom
