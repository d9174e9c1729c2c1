/*
 * Reads and writes preferences of a domain, with an optional redirect to another domain. Reads ask
 * the redirected domain first and fall back to the one named; writes and removals go to the
 * redirected domain alone when there is one. A redirect is a single step: one set on the target is
 * not followed. The store map and the redirects share one mutex, which store(), redirect() and
 * redirectOf() take for themselves, so the other methods call them without holding it.
 */
#include "pf/AppPreferences.h"

#include "pf/Runtime.h"

namespace pf {

AppPreferences::AppPreferences(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Finding and creating happen under one lock, so two threads asking for a new domain get the same
// store. Stores are held by pointer, so the returned reference stays good as the map grows. The
// lock does not cover later use of the store.
PreferenceStore& AppPreferences::store(std::string_view domain) {
  std::lock_guard lock(mutex_);
  auto it = stores_.find(domain);
  if (it == stores_.end())
    it = stores_
             .emplace(std::string(domain),
                      std::make_unique<PreferenceStore>(std::string(domain), folder_))
             .first;
  return *it->second;
}

void AppPreferences::redirect(std::string_view from, std::string_view to) {
  std::lock_guard lock(mutex_);
  if (to.empty())
    redirects_.erase(std::string(from));
  else
    redirects_.insert_or_assign(std::string(from), std::string(to));
}

// Returns a copy, since another thread may replace the entry once the lock is released.
std::optional<std::string> AppPreferences::redirectOf(std::string_view domain) {
  std::lock_guard lock(mutex_);
  auto it = redirects_.find(domain);
  if (it == redirects_.end()) return std::nullopt;
  return it->second;
}

std::optional<Value> AppPreferences::copyAppValue(std::string_view key, std::string_view domain) {
  if (auto own = redirectOf(domain)) {
    if (auto v = store(*own).copyValue(key)) return v;
  }
  return store(domain).copyValue(key);
}

bool AppPreferences::getAppBooleanValue(std::string_view key, std::string_view domain,
                                        bool* valid) {
  // The own domain's value when it holds a valid one; otherwise the redirected domain
  // answers, validity included.
  if (auto own = redirectOf(domain)) {
    // A separate flag keeps a miss here from touching the caller's valid, which may be null.
    bool found = false;
    bool b = store(*own).booleanValue(key, &found);
    if (found) {
      if (valid) *valid = true;
      return b;
    }
  }
  return store(domain).booleanValue(key, valid);
}

std::int64_t AppPreferences::getAppIntegerValue(std::string_view key, std::string_view domain,
                                                bool* valid) {
  if (auto own = redirectOf(domain)) {
    bool found = false;
    std::int64_t n = store(*own).integerValue(key, &found);
    if (found) {
      if (valid) *valid = true;
      return n;
    }
  }
  return store(domain).integerValue(key, valid);
}

AppPreferences::Status AppPreferences::setAppValue(std::string_view key, std::optional<Value> value,
                                                   std::string_view domain) {
  // own must outlive the call to store(), as the view passed there points into it.
  auto own = redirectOf(domain);
  PreferenceStore& s = store(own ? std::string_view(*own) : domain);
  if (!value) {
    // Only the redirected domain loses the key, so a later read can find the value of the named
    // domain again.
    s.removeValue(key);
    return {};
  }
  return s.setValue(key, std::move(*value));
}

AppPreferences::Status AppPreferences::appSynchronize(std::string_view domain) {
  if (auto own = redirectOf(domain)) {
    Status first = store(*own).synchronize();
    // Runs even when the first store failed; the first status is returned only if it tests false.
    Status second = store(domain).synchronize();
    return first ? second : first;
  }
  return store(domain).synchronize();
}

AppPreferences::Status AppPreferences::writeAppValue(std::string_view key,
                                                     std::optional<Value> value,
                                                     std::string_view domain) {
  auto own = redirectOf(domain);
  return store(own ? std::string_view(*own) : domain).write(key, std::move(value));
}

std::shared_ptr<AppPreferences> AppPreferences::current() {
  return Runtime::current().appPreferences();
}

}  // namespace pf
