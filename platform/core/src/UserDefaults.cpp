/*
 * Answers typed reads of settings by key and writes settings to one preference domain. The typed
 * getters build on objectForKey, which searches the instance's own domain, then the global domain,
 * then the registered defaults; each getter converts what was found or reports that nothing fits.
 * The typed setters go through setObject to the current AppPreferences, which is looked up afresh
 * on each call. Only the registered defaults are held here, and lock_ guards them.
 */
#include "pf/UserDefaults.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "pf/AppPreferences.h"
#include "pf/Bundle.h"
#include "pf/PlistCodec.h"
#include "pf/Runtime.h"

namespace pf {

namespace {

// A text's leading decimal number, as numeric reads of text take it.
double leadingNumber(std::string_view s, bool* found) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
    ++i;
  std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while "-" or "." alone
  // is not. The scan stops at the first other character: "12 apples" gives 12 and "1e3" gives 1.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i, ++digits;
  }
  *found = digits > 0;
  if (!*found) return 0;
  std::string num(s.substr(start, i - start));
  // from_chars accepts a minus sign but no plus sign; left in place, the plus would make "+7" read
  // as 0.
  if (num[0] == '+') num.erase(0, 1);
  double d = 0;
  std::from_chars(num.data(), num.data() + num.size(), d);
  return d;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Prefers the bundle identifier, then the executable's file name, then a fixed name. An identifier
// that is empty or not a string is passed over.
std::string standardDomain() {
  if (auto bundle = Bundle::mainBundle()) {
    Value id = bundle->infoValue("CFBundleIdentifier");
    if (id.isString() && !id.stringValue().empty()) return id.stringValue();
    std::string exe = bundle->executablePath().filename().string();
    if (!exe.empty()) return exe;
  }
  return "refloom";
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  return Runtime::current().obtain<UserDefaults>(
      [] { return std::make_shared<UserDefaults>(standardDomain()); });
}

// Passes no factory, unlike standard(), and returns null when there is no current runtime, so
// callers must check the result.
UserDefaults* UserDefaults::standardIfAny() {
  Runtime* rt = Runtime::currentOrNull();
  return rt ? rt->find<UserDefaults>() : nullptr;
}

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) {}

std::shared_ptr<AppPreferences> UserDefaults::prefs() const {
  return AppPreferences::current();
}

// Merges into what is already registered: a repeated key takes the newer value and the other keys
// stay.
void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
  std::lock_guard g(lock_);
  for (auto& [k, v] : defaults)
    registered_[k] = v;
}

// Registers nothing until the file has been read, decoded and found to be a dictionary, so a
// failure leaves the earlier defaults as they were.
UserDefaults::Status UserDefaults::registerDefaultsFromFile(const std::filesystem::path& plist) {
  std::ifstream in(plist, std::ios::binary);
  if (!in) return {errno, "cannot read the defaults file " + plist.string()};
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto value = PlistCodec::decode(text.str(), &error);
  if (!value) return {EINVAL, plist.string() + ": " + error};
  if (!value->isDictionary()) return {EINVAL, plist.string() + " holds no dictionary"};
  registerDefaults(value->dictionaryValue());
  return {};
}

// Returns a copy, because a reference would be used after the lock is released.
Value::Dictionary UserDefaults::registeredDefaults() const {
  std::lock_guard g(lock_);
  return registered_;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
  auto p = prefs();
  if (auto v = p->copyAppValue(key, domain_)) return v;
  if (auto v = p->copyAppValue(key, GlobalDomain)) return v;
  // Taken only after both preference lookups, so lock_ is not held during calls into
  // AppPreferences.
  std::lock_guard g(lock_);
  if (auto it = registered_.find(key); it != registered_.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  if (v->isString()) return v->stringValue();
  if (v->isInteger()) return std::to_string(v->integerValue());
  if (v->isReal()) {
    // The shortest text that reads back as the same number ("14.6", not "14.59999...").
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v->realValue());
    return std::string(buf, ec == std::errc() ? end : buf);
  }
  return std::nullopt;
}

// Numeric text is cut toward zero, so "14.9" gives 14 and "-3.7" gives -3. A missing key, text
// without a number and an unsuitable type all give 0, which callers cannot tell from a stored 0.
std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->isBool()) return v->boolValue() ? 1 : 0;
  if (v->isNumber()) return v->integerValue();
  if (v->isString()) {
    bool found = false;
    double d = leadingNumber(v->stringValue(), &found);
    if (!found || d != d) return 0;
    // Clamps slightly inside the 64-bit limit of about 9.22e18, because casting a double beyond
    // the range is undefined.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->isBool()) return v->boolValue() ? 1 : 0;
  if (v->isNumber()) return v->realValue();
  if (v->isString()) {
    bool found = false;
    // found needs no check here, since leadingNumber already returns 0 when there is no number.
    return leadingNumber(v->stringValue(), &found);
  }
  return 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (v->isBool()) return v->boolValue();
  if (v->isInteger()) return v->integerValue() != 0;
  if (v->isReal()) return v->realValue() != 0;
  if (v->isString()) {
    std::string s = lower(v->stringValue());
    // Trims both ends before comparing words, so " Yes\n" is true. Text of white space alone is
    // false.
    std::size_t b = s.find_first_not_of(" \t\n\r");
    if (b == std::string::npos) return false;
    s = s.substr(b);
    std::size_t e = s.find_last_not_of(" \t\n\r");
    std::string word = s.substr(0, e + 1);
    if (word == "yes" || word == "true" || word == "y" || word == "t") return true;
    bool found = false;
    // Other text counts as true when it starts with a nonzero number: "2x" and "0.5" are true, "0"
    // and "no" are false.
    return leadingNumber(s, &found) != 0 && found;
  }
  return false;
}

// Converts nothing: a value of another type is reported like a missing key. The dictionary and
// data getters do the same.
std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v || !v->isArray()) return std::nullopt;
  return v->arrayValue();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(
    std::string_view key) const {
  auto a = arrayForKey(key);
  if (!a) return std::nullopt;
  std::vector<std::string> out;
  for (auto& v : *a) {
    // One element that is not a string rejects the whole list, so callers never get a shortened
    // one.
    if (!v.isString()) return std::nullopt;
    out.push_back(v.stringValue());
  }
  return out;
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v || !v->isDictionary()) return std::nullopt;
  return v->dictionaryValue();
}

std::optional<Value::Data> UserDefaults::dataForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v || !v->isData()) return std::nullopt;
  return v->dataValue();
}

UserDefaults::Status UserDefaults::setObject(std::string_view key, const Value& value) {
  // A null value removes the key from this domain, after which reads fall back to the global
  // domain and the registered defaults.
  if (value.isNull()) return prefs()->setAppValue(key, std::nullopt, domain_);
  return prefs()->setAppValue(key, value, domain_);
}

UserDefaults::Status UserDefaults::setString(std::string_view key, std::string_view value) {
  return setObject(key, Value(value));
}

UserDefaults::Status UserDefaults::setInteger(std::string_view key, std::int64_t value) {
  return setObject(key, Value(value));
}

UserDefaults::Status UserDefaults::setBool(std::string_view key, bool value) {
  return setObject(key, Value(value));
}

UserDefaults::Status UserDefaults::setDouble(std::string_view key, double value) {
  return setObject(key, Value(value));
}

// Drops the status; a caller that must know whether the removal worked can pass a null value to
// setObject instead.
void UserDefaults::removeObjectForKey(std::string_view key) {
  (void)prefs()->setAppValue(key, std::nullopt, domain_);
}

UserDefaults::Status UserDefaults::synchronize() {
  return prefs()->appSynchronize(domain_);
}

}  // namespace pf
