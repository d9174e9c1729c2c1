/*
 * Lets the engine act on an open library window through one abstract interface: show records, read
 * back its records and library, post or delete groups, and start full-text searches. It holds no
 * state, since every method is pure virtual and the window's side supplies the behaviour. Calls
 * that fetch an object return a code and write through a pointer, so the code has to be checked
 * before the pointer is used. All methods are noexcept: an implementation must turn failures into
 * return values, because an escaping exception ends the process.
 */
#pragma once

#include <cstdint>

#include "HVServices/IUIDatabase.h"
#include "HVServices/Types.h"
#include "Refloom/IWindowCallback.h"

namespace HVServices {
// Used through pointers only, so declarations are enough; IUIDatabase needs its full header
// because GetRecords takes its nested RecordType.
class IDatabase;
class IFindFullTextCallback;
class IRecordList;
}  // namespace HVServices

namespace Refloom {

// A library window as the engine reaches it. Once the window has closed every
// code operation answers kErrNoProperty; GetType, GetGroupPanelSortOrder and
// SendControllerNotification answer 0. Names are UTF-8.
class ILibraryWindowCallback : public IWindowCallback {
 public:
  [[nodiscard]] virtual HVServices::HVResult Display(
      HVServices::IRecordList* records, HVServices::IRecordList* selection) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetRecords(
      HVServices::IUIDatabase::RecordType type, HVServices::IRecordList** records) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetDatabase(
      HVServices::IDatabase** database) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult DisplayAsGroup(
      std::int64_t type, const char* name, HVServices::IRecordList* records) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Refresh(std::int32_t kind,
                                                     HVServices::IRecordList* records) noexcept = 0;
  // The group is a number here, while the set it belongs to is given as text.
  [[nodiscard]] virtual HVServices::HVResult PostGroup(std::int64_t group, const char* groupName,
                                                       bool rename,
                                                       HVServices::IRecordList* records, bool sort,
                                                       const char* groupSetId) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult PostSmartGroup(const char* name,
                                                            const char* searchSpecXml, bool rename,
                                                            HVServices::IRecordList* records,
                                                            const char* groupSetId) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult PostAutoGroup(const char* name,
                                                           HVServices::IRecordList* records,
                                                           std::int64_t icon,
                                                           std::int64_t iconLarge) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult CloseDatabase() noexcept = 0;
  // Posting an auto group hands back no id, so its name is the only handle a caller has for
  // deleting it.
  [[nodiscard]] virtual HVServices::HVResult DeleteAutoGroup(const char* name) noexcept = 0;
  // There is no separate result code, so an answer of 0 does not prove that the window is still
  // open.
  virtual std::int64_t GetGroupPanelSortOrder() noexcept = 0;
  // Differs from PostAutoGroup in taking an extension text in place of the two icon numbers.
  [[nodiscard]] virtual HVServices::HVResult PostAutoGroupWithIconRule(
      const char* name, HVServices::IRecordList* records, const char* extension) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult StartFindFullText(
      HVServices::IRecordList* records) noexcept = 0;
  // Carries its settings and a callback with the call, where StartFindFullText takes the records
  // alone.
  [[nodiscard]] virtual HVServices::HVResult StartFindFullTextSession(
      HVServices::IRecordList* records, const char* openURLResolver, const char* authenticationURL,
      const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
      HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) noexcept = 0;
  // A controller message to the window's controllers.
  virtual std::int64_t SendControllerNotification(std::int64_t code,
                                                  HVServices::ParameterVector* params,
                                                  bool defer) noexcept = 0;
};

}  // namespace Refloom
