#pragma once

#include <cstdint>
#include <map>
#include <string>

class CGroupSetController;

// The registry of a group controller's sets: it gives each set its part code
// (user sets from 64 buckets of 79 codes, 7 to 5006; the pane's own sets by
// their fixed ids; other ids from 5012 on), finds sets by part code and by id,
// and owns every set registered with it.
class CGroupSetWrangler {
 public:
  static constexpr std::int64_t kFirstUserPartCode = 7;
  static constexpr std::int64_t kLastUserPartCode = 5006;
  static constexpr std::int64_t kFirstExtraPartCode = 5012;
  static constexpr std::int32_t kBucketCount = 64;

  // The wrangler's record of one registered set.
  struct _groupset {
    bool hidden = false;     // no rows at all (the root set is collapsed)
    bool collapsed = false;  // only the heading and the end row
    CGroupSetController* set = nullptr;
  };

  CGroupSetWrangler() = default;
  ~CGroupSetWrangler();
  CGroupSetWrangler(const CGroupSetWrangler&) = delete;
  CGroupSetWrangler& operator=(const CGroupSetWrangler&) = delete;

  // Gives the set its part code and owns it from then on; a set it refuses
  // (no id, no free code, its code already taken) stays the caller's.
  bool RegisterSet(CGroupSetController* set);
  // Forgets and deletes the set of that part code.
  bool RemoveSet(std::int64_t partCode);
  // The part code of a fixed set id; -3 for every other id.
  static std::int64_t PartCodeFromSetID(const std::string& setId);
  _groupset* _get_set(std::int64_t partCode);
  CGroupSetController* SetById(const std::string& setId);
  // A valid set code: at least 4 and below the next extra code.
  bool IsValidSetCode(std::int64_t partCode) const;

  // The next user part code (for tests of the allocator); -2 when none is free.
  std::int64_t _next_user_partcode();

 private:
  bool isTaken(std::int64_t code) const { return m_user_sets.contains(code); }
  bool bucketFree(std::int32_t bucket) const { return (m_free_buckets >> bucket) & 1U; }
  void nextBucket();
  void freeUserCode(std::int64_t code);

  std::uint64_t m_free_buckets = ~std::uint64_t{0};
  std::int8_t m_current_bucket = 0;
  std::int32_t m_bucket_size = 79;
  std::map<std::int64_t, _groupset> m_user_sets;
  std::int64_t m_extra_count = 0;
  std::map<std::int64_t, _groupset> m_other_sets;
  std::map<std::string, CGroupSetController*> m_sets_by_id;
};
