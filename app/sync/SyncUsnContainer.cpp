/*
 * Keeps one update count per kind in m_usns and mirrors it to library properties, as decimal text,
 * through messages to the controller. Initialize brings the stored counts into memory; until then
 * each count is 0. After that SetUSN moves a single kind, while both forms of Update bring all
 * three to the same count. Without a controller nothing is read or stored, but the counts in
 * memory still work.
 */
#include "app/sync/SyncUsnContainer.h"

#include <charconv>

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "formats/transfer/ITransferDetails.h"

namespace {

// Reads the leading decimal digits: "120" gives 120. Empty text, text that starts with no number
// and a number too large for 64 bits all give 0, the count of a library that has taken nothing
// yet.
std::int64_t parse(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : 0;
}

}  // namespace

SyncUsnContainer::SyncUsnContainer(Controller::CBaseController* controller)
    : m_controller(controller) {
  for (const wchar_t* key : vsn)
    m_usns[key] = 0;
}

// A key that is neither of the first two falls through to the groups' property, so a new kind
// needs its own line here as well as an entry in vsn.
std::int32_t SyncUsnContainer::propertyOf(const std::wstring& key) {
  namespace P = Controller::DatabaseProperty;
  if (key == kReferences) return P::kReferencesUSN;
  if (key == kGroupSets) return P::kGroupSetsUSN;
  return P::kGroupsUSN;
}

void SyncUsnContainer::Initialize() {
  for (const wchar_t* key : vsn) {
    std::string text;
    // A property that cannot be read leaves the count as it was.
    if (send_get_database_property(propertyOf(key), text)) (void)SetUSN(key, parse(text));
  }
}

std::int64_t SyncUsnContainer::GetUSN(const std::wstring& key) const {
  const auto it = m_usns.find(key);
  return it == m_usns.end() ? 0 : it->second;
}

// The stored count of the references never goes back here: with 120 in memory, 150 is written and
// 100 is not. Memory takes the new value in either case, even when the write fails; the result
// tells only about the write.
bool SyncUsnContainer::SetUSN(const std::wstring& key, std::int64_t usn) {
  bool result = true;
  if (key == kReferences && usn > GetUSN(key))
    result = send_set_database_property(propertyOf(key), std::to_string(usn));
  m_usns[key] = usn;
  return result;
}

// Unlike SetUSN, this writes each kind's property whatever the former count was, so it can also
// lower one.
bool SyncUsnContainer::Update(std::int64_t usn) {
  const std::string text = std::to_string(usn);
  for (const wchar_t* key : vsn) {
    (void)send_set_database_property(propertyOf(key), text);
    m_usns[key] = usn;
  }
  return true;
}

bool SyncUsnContainer::Update(Transfer::ITransferDetails* details) {
  if (!details) return false;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (details->GetInfo(Transfer::akUpdateCount, text.Out()) != 0 || !text) return false;
  return Update(parse(text->c_str()));
}

bool SyncUsnContainer::Clear() {
  namespace P = Controller::DatabaseProperty;
  // Empty text reads back as 0 through parse. The first property that cannot be written ends the
  // loop, and those after it keep their text.
  for (std::int32_t id : {P::kReferencesUSN, P::kGroupSetsUSN, P::kGroupsUSN})
    if (!send_set_database_property(id, std::string())) return false;
  return true;
}

// The message carries the address of the caller's string, and Initialize reads that string as soon
// as this returns, so the handler has to fill it during the call.
bool SyncUsnContainer::send_get_database_property(std::int32_t propertyID, std::string& value) {
  if (!m_controller) return false;
  Controller::GetDatabasePropertyMsg msg{propertyID, &value};
  Controller::ParameterVector params = msg.Pack();
  return m_controller->Message(msg.kCode, &params, false) != 0;
}

bool SyncUsnContainer::send_set_database_property(std::int32_t propertyID,
                                                  const std::string& value) {
  if (!m_controller) return false;
  Controller::SetDatabasePropertyMsg msg{propertyID, &value};
  Controller::ParameterVector params = msg.Pack();
  return m_controller->Message(msg.kCode, &params, false) != 0;
}
