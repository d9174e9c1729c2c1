#include "app/program/ReferenceTypeTableBackup.h"

#include <system_error>

#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "pf/FileOps.h"
#include "pf/String.h"

namespace Refloom {

bool BackUpReferenceTypeTable() {
  const Ovalith::CP::CSystemPath support(Ovalith::CP::CSystemPath::sys_user_app_support);
  if (support.empty()) return false;
  auto utf8 = pf::String::fromWide(support.str());
  auto path = utf8 ? utf8->utf8() : std::nullopt;
  return path && BackUpReferenceTypeTable(std::filesystem::path(*path));
}

bool BackUpReferenceTypeTable(const std::filesystem::path& applicationSupportFolder) {
  const std::filesystem::path folder = applicationSupportFolder / "Refloom";
  const std::filesystem::path table = folder / "RefTypeTable.xml";
  const std::filesystem::path backup = folder / "RefTypeTable.OLD.xml";
  std::error_code ec;
  if (std::filesystem::exists(backup, ec) || !std::filesystem::exists(table, ec)) return false;
  // Never replaces: a backup made meanwhile stays.
  return pf::FileOps::current().copyFile(table.string(), backup.string()) == 0;
}

}  // namespace Refloom
