/*
 * Hands out part codes to group sets, finds sets by code or id, and deletes them. User sets sit in
 * one map, with codes drawn from 64 buckets in turn; the others sit in a second map under a fixed
 * code or a running extra one. A third map leads from id to set and owns nothing. RegisterSet and
 * RemoveSet keep the maps and the bucket bits in step, so a set should enter and leave through
 * them.
 */
#include "app/groups/CGroupSetWrangler.h"

#include <array>
#include <utility>

#include "app/core/Controllers/BusMessages.h"
#include "app/groups/CGroupSetController.h"

namespace {

// The pane's own sets, in the order they are tested. The values are stored in
// libraries' set lists, so they never change.
constexpr std::array<std::pair<const char*, std::int64_t>, 7> kFixedSetIds = {{
    {"{766E50C1-883F-44CE-A5FC-4D1F3636DEB5}", Controller::GroupSetPart::kSyncProfile},
    {"2BDF2F14-E855-40D2-9DF0-6DFEA88FF8AB", Controller::GroupSetPart::kAutomatic},
    {"03F548E5-FADE-4B54-9547-2A57081A8E27", Controller::GroupSetPart::kOnlineSearch},
    {"D55D2135-BC94-4E28-80BA-FF06F4DD16B9", Controller::GroupSetPart::kUnnamed5009},
    {"74168338-F48B-4470-A04D-087A80E25C18", Controller::GroupSetPart::kFindFullText},
    {"7FE992CC-8B27-4BA7-B989-401FD586E7BA", Controller::GroupSetPart::kRoot},
    {"A80A2302-444C-43C5-A6B4-6E9435E57A3D", Controller::GroupSetPart::kSharedGroups},
}};

}  // namespace

// The two code maps hold the owning pointers; m_sets_by_id repeats them, so deleting through it as
// well would free each set twice.
CGroupSetWrangler::~CGroupSetWrangler() {
  for (auto& [code, record] : m_user_sets)
    delete record.set;
  for (auto& [code, record] : m_other_sets)
    delete record.set;
}

// The text is compared exactly, braces and letter case included.
std::int64_t CGroupSetWrangler::PartCodeFromSetID(const std::string& setId) {
  for (const auto& [id, code] : kFixedSetIds)
    if (setId == id) return code;
  return CGroupSetController::kFailed;
}

// Tests the range only: a code can pass with no set registered under it. After one extra set the
// highest valid code is 5012.
bool CGroupSetWrangler::IsValidSetCode(std::int64_t partCode) const {
  return partCode >= 4 && partCode < kFirstExtraPartCode + m_extra_count;
}

CGroupSetWrangler::_groupset* CGroupSetWrangler::_get_set(std::int64_t partCode) {
  auto& map =
      partCode >= kFirstUserPartCode && partCode <= kLastUserPartCode ? m_user_sets : m_other_sets;
  auto it = map.find(partCode);
  return it == map.end() ? nullptr : &it->second;
}

CGroupSetController* CGroupSetWrangler::SetById(const std::string& setId) {
  auto it = m_sets_by_id.find(setId);
  return it == m_sets_by_id.end() ? nullptr : it->second;
}

// Searches upwards from the following bucket, then again from 0. With a free bit left the search
// must succeed, so found cannot stay -1.
void CGroupSetWrangler::nextBucket() {
  if (m_free_buckets == 0) return;
  std::int32_t bucket = (m_current_bucket + 1) % kBucketCount;
  if (!bucketFree(bucket)) {
    std::int32_t found = -1;
    for (std::int32_t b = bucket + 1; b < kBucketCount && found < 0; ++b)
      if (bucketFree(b)) found = b;
    for (std::int32_t b = 0; b < kBucketCount && found < 0; ++b)
      if (bucketFree(b)) found = b;
    bucket = found;
  }
  m_current_bucket = static_cast<std::int8_t>(bucket);
}

// Takes the lowest free code of the current bucket and moves on to another bucket, so the first
// three sets get 7, 86 and 165. The code is not reserved until RegisterSet stores the set.
std::int64_t CGroupSetWrangler::_next_user_partcode() {
  if (m_free_buckets == 0) return CGroupSetController::kNotInSet;
  const std::int64_t base = std::int64_t{m_current_bucket} * m_bucket_size;
  // The last bucket is short: it starts at 63 * 79 + 7 = 4984 and is cut off at 5006, which leaves
  // 23 codes.
  const std::int64_t bucketEnd =
      std::min(base + kFirstUserPartCode + m_bucket_size - 1, kLastUserPartCode);
  std::int64_t code = base + kFirstUserPartCode;
  if (isTaken(code)) {
    // The first hole after it in the same bucket.
    std::int64_t next = code + 1;
    while (next <= bucketEnd && isTaken(next))
      ++next;
    code = next <= bucketEnd ? next : CGroupSetController::kNotInSet;
  }
  // The bucket is judged as if the code were already in use. All codes below it are taken, so only
  // the later ones need a look.
  bool full = code == CGroupSetController::kNotInSet || code == bucketEnd;
  if (!full) {
    std::int64_t after = code + 1;
    while (after <= bucketEnd && isTaken(after))
      ++after;
    full = after > bucketEnd;
  }
  if (full) m_free_buckets &= ~(std::uint64_t{1} << m_current_bucket);
  nextBucket();
  return code;
}

// Code 86 belongs to bucket (86 - 7) / 79 = 1. When all buckets were full, the current one has no
// free code either, so it is moved to the bucket that regains one.
void CGroupSetWrangler::freeUserCode(std::int64_t code) {
  const auto bucket = static_cast<std::int32_t>((code - kFirstUserPartCode) / m_bucket_size);
  if (m_free_buckets == 0) m_current_bucket = static_cast<std::int8_t>(bucket);
  m_user_sets.erase(code);
  m_free_buckets |= std::uint64_t{1} << bucket;
}

bool CGroupSetWrangler::RegisterSet(CGroupSetController* set) {
  if (!set) return false;
  std::string id;
  if (!set->GetSetId(id)) {
    set->SetPartCode(CGroupSetController::kNotInSet);
    return false;
  }
  std::int64_t code = CGroupSetController::kNotInSet;
  if (set->IsUserSet()) {
    code = _next_user_partcode();
  } else {
    code = PartCodeFromSetID(id);
    // The count is not lowered when a set is removed, so an extra code is not given out twice.
    if (code == CGroupSetController::kFailed) code = kFirstExtraPartCode + m_extra_count++;
  }
  set->SetPartCode(code);
  if (code < 0) return false;
  auto& map = code >= kFirstUserPartCode && code <= kLastUserPartCode ? m_user_sets : m_other_sets;
  // A second set under a code already taken is refused; its code stays with the first.
  if (map.contains(code)) return false;
  map.emplace(code, _groupset{false, false, set});
  m_sets_by_id[id] = set;
  return true;
}

bool CGroupSetWrangler::RemoveSet(std::int64_t partCode) {
  _groupset* record = _get_set(partCode);
  if (!record || !record->set) return false;
  // Copied out first, because the erase below destroys the record.
  CGroupSetController* set = record->set;
  if (partCode >= kFirstUserPartCode && partCode <= kLastUserPartCode)
    freeUserCode(partCode);
  else
    m_other_sets.erase(partCode);
  std::string id;
  if (set->GetSetId(id)) {
    auto it = m_sets_by_id.find(id);
    // A later set with the same id may have taken over this entry, which then has to stay.
    if (it != m_sets_by_id.end() && it->second == set) m_sets_by_id.erase(it);
  }
  delete set;
  return true;
}
