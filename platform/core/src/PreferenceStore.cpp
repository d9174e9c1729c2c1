/*
 * Keeps one domain's preferences in a property-list file and layers unsaved edits over the copy
 * last read from disk. Reads lock the mutex, reload the file if its identity changed, and consult
 * the pending changes before the disk copy. Setters and removals touch only the pending changes. A
 * save takes a lock in a separate file, rereads the preference file, applies the pending changes
 * and swaps in a new file by rename, so processes that edit different keys do not undo each other,
 * and for the same key the later save wins.
 */
#include "pf/PreferenceStore.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <system_error>

#include "pf/PlistCodec.h"
#include "platform/core/src/UniqueFd.h"

namespace pf {

namespace {

// A preference file larger than this is not a preference file.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

PreferenceStore::Status failure(int error, std::string message) {
  return {error, std::move(message)};
}

std::string errnoText(int e) {
  return std::error_code(e, std::generic_category()).message();
}

using Fd = detail::UniqueFd;

// A single write may take fewer bytes than offered, so each pass resumes at the first unwritten
// byte. On false, errno still holds the cause for the caller.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A domain names a file in the folder: no separators, nothing hidden, no
// way out of the folder.
bool validDomain(const std::string& d) {
  // The cap leaves room for what is added to the name: the temporary file adds a dot and
  // ".plist.XXXXXX", so 200 bytes become 214, under the usual limit of 255.
  if (d.empty() || d.size() > 200 || d.front() == '.') return false;
  // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and would
  // be refused as a control character.
  for (char c : d)
    if (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Takes a whole decimal number with blanks around it: " +42 " gives 42, while "4.5", "12abc" and a
// number beyond 64 bits give nullopt.
std::optional<std::int64_t> decimalInteger(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  // from_chars accepts a minus sign but not a plus.
  if (s.starts_with("+")) s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The Steady this thread is in (0: none) and how deep.
thread_local std::uint64_t tSteady = 0;
thread_local int tSteadyDepth = 0;
std::atomic<std::uint64_t> gSteadies{0};

}  // namespace

// Only the outermost scope on a thread draws a number, and nested ones share it. Numbers start at
// 1, which leaves 0 to mean no scope.
PreferenceStore::Steady::Steady() {
  if (tSteadyDepth++ == 0) tSteady = ++gSteadies;
}

PreferenceStore::Steady::~Steady() {
  if (--tSteadyDepth == 0) tSteady = 0;
}

// Two missing files are equal whatever the other fields hold. ctime is compared as well because a
// program can set mtime back, but not ctime.
bool PreferenceStore::FileIdentity::operator==(const FileIdentity& o) const noexcept {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
         ctime.tv_nsec == o.ctime.tv_nsec;
}

// A relative XDG_CONFIG_HOME is ignored, since the folder would then depend on the current
// directory. With HOME unset or empty, the result lies under /.config.
std::filesystem::path PreferenceStore::defaultFolder() {
  const char* config = ::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::filesystem::path(config) / "Refloom";
  const char* home = ::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".config" / "Refloom";
}

// A bad domain name does not throw: the error is kept, and loads and saves report it. Nothing is
// read from disk until the first use.
PreferenceStore::PreferenceStore(std::string domain, std::filesystem::path folder)
    : domain_(std::move(domain)), folder_(std::move(folder)) {
  if (validDomain(domain_)) {
    file_ = folder_ / (domain_ + ".plist");
  } else {
    domainError_ = failure(EINVAL, "\"" + domain_ + "\" is not a usable preference domain name");
  }
}

// Brings onDisk_, identity_ and loadStatus_ up to date; mutex_ must be held. Saves pass
// evenIfSteady, because a merge has to start from the file as it is now.
void PreferenceStore::loadIfChanged(bool evenIfSteady) {
  if (!domainError_.ok()) {
    loadStatus_ = domainError_;
    return;
  }
  // Within one Steady scope later reads skip even the stat. A look from outside the scope
  // overwrites lookedAtIn_, after which the next read here checks the file again.
  if (loaded_ && !evenIfSteady && tSteady != 0 && lookedAtIn_ == tSteady) return;
  lookedAtIn_ = tSteady;
  struct stat st {};
  FileIdentity now;
  // A missing file is no error: exists stays false, and the store is empty with a good status.
  if (::stat(file_.c_str(), &st) == 0) {
    now = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  } else if (errno != ENOENT) {
    int e = errno;
    // Remember nothing: the next read tries again.
    loaded_ = false;
    onDisk_.clear();
    loadStatus_ = failure(e, "cannot read preferences " + file_.string() + ": " + errnoText(e));
    return;
  }
  // An unusable file also keeps its identity, so its error is returned again without another parse
  // until the file changes. A chmod counts as a change, since it alters ctime.
  if (loaded_ && now == identity_) return;

  onDisk_.clear();
  identity_ = now;
  loaded_ = true;
  loadStatus_ = {};
  if (!now.exists) return;

  auto unusable = [&](int e, const std::string& why) {
    loadStatus_ = failure(e, "preferences " + file_.string() + " " + why);
  };
  if (!S_ISREG(st.st_mode)) return unusable(EISDIR, "is not a regular file");
  // Not blocking: something other than a file may have taken its place since.
  Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0 && errno == ENOENT) {
    identity_ = {};  // removed since the first look: as if missing
    return;
  }
  if (fd.get() < 0) return unusable(errno, "cannot be opened: " + errnoText(errno));
  if (::fstat(fd.get(), &st) != 0) return unusable(errno, "cannot be read: " + errnoText(errno));
  // Remember what was actually read, so a replacement since the first look
  // is noticed at the next read.
  identity_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  // Asked again of the open descriptor, as the path may have named something else at the first
  // stat.
  if (!S_ISREG(st.st_mode)) return unusable(EISDIR, "is not a regular file");
  if (st.st_size > kMaxFileSize) return unusable(EFBIG, "is too large to be a preference file");
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unusable(errno, "cannot be read: " + errnoText(errno));
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // The file can grow after fstat, so the bytes actually read are limited too.
    if (static_cast<off_t>(text.size()) > kMaxFileSize)
      return unusable(EFBIG, "is too large to be a preference file");
  }
  std::string why;
  auto value = PlistCodec::decode(text, &why);
  if (!value) return unusable(EBADMSG, "is not a valid property list (" + why + ")");
  if (!value->isDictionary()) return unusable(EBADMSG, "does not hold a dictionary");
  // Reached only after a complete decode, so onDisk_ holds either a whole file or nothing.
  onDisk_ = std::move(*value->ifDictionary());
}

// Needs mutex_. The pointer leads into changes_ or onDisk_, so callers finish with it before
// unlocking. A pending nullopt is an unsaved removal and hides the value on disk.
const Value* PreferenceStore::lookup(std::string_view key) {
  loadIfChanged();
  if (auto c = changes_.find(key); c != changes_.end()) return c->second ? &*c->second : nullptr;
  if (auto d = onDisk_.find(key); d != onDisk_.end()) return &d->second;
  return nullptr;
}

PreferenceStore::Status PreferenceStore::status() {
  std::lock_guard lock(mutex_);
  loadIfChanged();
  return loadStatus_;
}

std::optional<Value> PreferenceStore::copyValue(std::string_view key) {
  std::lock_guard lock(mutex_);
  const Value* v = lookup(key);
  if (!v) return std::nullopt;
  return *v;
}

// Text may be true, yes, false or no in any case, or a decimal integer, so "YES" and "2" are true.
// A missing or unusable value returns false, and only valid tells it from a stored false.
bool PreferenceStore::booleanValue(std::string_view key, bool* valid) {
  std::lock_guard lock(mutex_);
  const Value* v = lookup(key);
  std::optional<bool> result;
  if (v) {
    switch (v->type()) {
      case Value::Type::Bool:
        result = v->boolValue();
        break;
      case Value::Type::Integer:
        result = v->integerValue() != 0;
        break;
      case Value::Type::Real:
        // NaN is unequal to 0 and so counts as true.
        result = v->realValue() != 0;
        break;
      case Value::Type::String: {
        const std::string& s = *v->ifString();
        if (equalsIgnoringCase(s, "true") || equalsIgnoringCase(s, "yes")) {
          result = true;
        } else if (equalsIgnoringCase(s, "false") || equalsIgnoringCase(s, "no")) {
          result = false;
        } else if (auto n = decimalInteger(s)) {
          result = *n != 0;
        }
        break;
      }
      default:
        break;
    }
  }
  if (valid) *valid = result.has_value();
  return result.value_or(false);
}

std::int64_t PreferenceStore::integerValue(std::string_view key, bool* valid) {
  std::lock_guard lock(mutex_);
  const Value* v = lookup(key);
  std::optional<std::int64_t> result;
  if (v) {
    if (v->isInteger()) {
      result = v->integerValue();
    } else if (v->isReal()) {
      // Cuts toward zero: -3.9 gives -3. The upper bound is 2^63, which does not fit the integer
      // type, hence the strict comparison below.
      double d = std::trunc(v->realValue());
      // The range test also turns away NaN.
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        result = static_cast<std::int64_t>(d);
    } else if (v->isString()) {
      result = decimalInteger(*v->ifString());
    }
  }
  if (valid) *valid = result.has_value();
  return result.value_or(0);
}

PreferenceStore::Status PreferenceStore::setValue(std::string_view key, Value value) {
  if (value.isNull()) {
    removeValue(key);
    return {};
  }
  // Refuse now what could never be written, rather than at every later save.
  std::string why;
  // The probe takes a copy, since value is still needed below. One entry that cannot be encoded
  // would make the whole dictionary fail, and with it the saving of other keys.
  Value::Dictionary probe;
  probe.emplace(std::string(key), value);
  if (!PlistCodec::encode(Value(std::move(probe)), &why))
    return failure(EINVAL, "preference \"" + std::string(key) + "\" cannot be stored: " + why);
  std::lock_guard lock(mutex_);
  changes_.insert_or_assign(std::string(key), std::optional<Value>(std::move(value)));
  return {};
}

// Records the removal rather than just dropping a pending entry; otherwise lookup would find the
// old disk value and a save would keep it.
void PreferenceStore::removeValue(std::string_view key) {
  std::lock_guard lock(mutex_);
  changes_.insert_or_assign(std::string(key), std::nullopt);
}

void PreferenceStore::discardChange(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto c = changes_.find(key); c != changes_.end()) changes_.erase(c);
}

PreferenceStore::Status PreferenceStore::synchronize() {
  std::lock_guard lock(mutex_);
  return synchronizeLocked();
}

// Saves this key together with the other pending changes. If the save fails, this key's change is
// dropped and the others stay pending.
PreferenceStore::Status PreferenceStore::write(std::string_view key, std::optional<Value> value) {
  if (value) {
    if (auto s = setValue(key, std::move(*value)); !s) return s;
  } else {
    removeValue(key);
  }
  std::lock_guard lock(mutex_);
  Status s = synchronizeLocked();
  if (!s) {
    if (auto c = changes_.find(key); c != changes_.end()) changes_.erase(c);
  }
  return s;
}

// Needs mutex_. The order is lock, reload, merge, replace: a reload before the lock could miss
// another process's save and overwrite it. On failure changes_ is kept, so a later call can try
// again.
PreferenceStore::Status PreferenceStore::synchronizeLocked() {
  if (!domainError_.ok()) return domainError_;
  if (changes_.empty()) {
    loadIfChanged(true);
    return loadStatus_;
  }

  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec)
    return failure(ec.value(), "cannot create the preferences folder " + folder_.string() + ": " +
                                   ec.message());

  // The lock lives in its own file: the preference file itself is replaced
  // by every save, so a lock on it would not outlast one writer.
  auto lockPath = folder_ / ("." + domain_ + ".plist.lock");
  Fd lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lockFd.get() < 0)
    return failure(errno, "cannot lock preferences " + file_.string() + ": " + errnoText(errno));
  // Waits for other writers, and since mutex_ is held, this store's readers wait too.
  while (::flock(lockFd.get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      return failure(errno, "cannot lock preferences " + file_.string() + ": " + errnoText(errno));
  }

  // What other processes saved up to now is the base of this save.
  loadIfChanged(true);
  // onDisk_ is empty after a failed load, so going on would replace the file with just the pending
  // keys.
  if (!loadStatus_.ok())
    return failure(loadStatus_.error, loadStatus_.message + "; changes not saved");

  Value::Dictionary merged = onDisk_;
  // With {a:1, b:2} on disk and a set to 3, b removed and c set to 4, the result is {a:3, c:4}.
  for (const auto& [key, change] : changes_) {
    if (change)
      merged.insert_or_assign(key, *change);
    else if (auto it = merged.find(key); it != merged.end())
      merged.erase(it);
  }
  // Nothing would change, as when an absent key is removed, so the file keeps its identity and
  // other processes need not reload.
  if (merged == onDisk_) {
    changes_.clear();
    return {};
  }
  Status s = replaceFile(merged);
  if (!s) return s;
  onDisk_ = std::move(merged);
  changes_.clear();
  return {};
}

// Writes a temporary file in the same folder and renames it over the old one. The rename is
// atomic, so readers see the old content or the new, never a mix.
PreferenceStore::Status PreferenceStore::replaceFile(const Value::Dictionary& content) {
  std::string why;
  auto text = PlistCodec::encode(Value(content), &why);
  if (!text) return failure(EINVAL, "preferences " + file_.string() + " cannot be written: " + why);

  std::string tmpl = (folder_ / ("." + domain_ + ".plist.XXXXXX")).string();
  // mkostemp fills in the X's within tmpl, which from here on holds the real name for unlink and
  // rename.
  Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return failure(errno, "cannot write preferences " + file_.string() + ": " + errnoText(errno));
  // Takes the error as an argument because closing and unlinking may overwrite errno.
  auto abandon = [&](int e) {
    fd.reset();
    ::unlink(tmpl.c_str());
    return failure(e, "cannot write preferences " + file_.string() + ": " + errnoText(e));
  };
  if (!writeAll(fd.get(), *text)) return abandon(errno);
  // The data must be on disk before the rename, or a crash could leave the preference name on an
  // incomplete file.
  if (::fsync(fd.get()) != 0) return abandon(errno);
  // release comes first so that fd does not close the descriptor a second time. Some file systems
  // report write errors only at close.
  if (::close(fd.release()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return failure(e, "cannot write preferences " + file_.string() + ": " + errnoText(e));
  }
  if (::rename(tmpl.c_str(), file_.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return failure(e, "cannot replace preferences " + file_.string() + ": " + errnoText(e));
  }
  // Make the rename itself durable; the new content is in place either way.
  Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  // Writers hold the lock, so the file is still ours; renaming changed its
  // ctime, hence the stat after it.
  struct stat st {};
  // Recording the new identity spares the next read a reload; the caller then puts the matching
  // dictionary in onDisk_.
  if (::stat(file_.c_str(), &st) == 0) {
    identity_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    loaded_ = true;
  } else {
    loaded_ = false;
  }
  loadStatus_ = {};
  return {};
}

}  // namespace pf
