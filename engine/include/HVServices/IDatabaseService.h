#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IDatabase;
class IDatabaseList;
class IDatabaseNotifyCallback2;
class IRecordList;
class IWideString;

// A bit of OpenDatabase's mode: the caller only reads. The library opens without taking the
// writer's turn or writing anything, and without the check of every page that an open for
// writing makes. Its other bits change nothing in how a library opens.
inline constexpr std::int32_t kOpenForReadingOnly = 0x100;

// Service 0: opens and creates libraries, makes lists, takes change callbacks.
// Paths are UTF-8 (read as code page 1252 when they are not valid UTF-8).
// Out-parameters receive one reference.
class IDatabaseService : public Ovalith::IBase {
 public:
  // Opening a path that is already open gives the same object, however it was opened.
  [[nodiscard]] virtual HVResult OpenDatabase(const char* path, std::int32_t mode,
                                              IDatabase** database) noexcept = 0;
  // Options bit 0: a temporary library, deleted with its data folder when it
  // closes, never synced, never a user library.
  [[nodiscard]] virtual HVResult CreateDatabase(const char* path, std::int32_t options,
                                                IDatabase** database) noexcept = 0;
  // Always a new, empty list.
  [[nodiscard]] virtual HVResult CreateDatabaseList(IDatabaseList** list) noexcept = 0;
  // A new, empty record list that may take records of any open library.
  [[nodiscard]] virtual HVResult CreateRecordList(IRecordList** list) noexcept = 0;
  // The live list of the open libraries.
  [[nodiscard]] virtual HVResult GetDatabaseList(IDatabaseList** list) noexcept = 0;
  // The open library (or trash view) that holds the record with that key.
  [[nodiscard]] virtual HVResult GetDatabaseForKey(const char* recordKey,
                                                   IDatabase** database) noexcept = 0;
  // Registers the change callback of the library at that path; the engine keeps
  // a reference until the library closes.
  [[nodiscard]] virtual HVResult RegisterNotifyCallback(
      const char* path, IDatabaseNotifyCallback2* callback) noexcept = 0;
  // The data folder that the library at that path uses (it need not exist).
  [[nodiscard]] virtual HVResult GetDataFolder(const char* path, std::int32_t flags,
                                               IWideString** folder) noexcept = 0;
};

}  // namespace HVServices
