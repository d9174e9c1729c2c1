/*
 * Writes new files into numbered folders of the data folder and builds the link texts that name
 * them. Stored links and figures share one routine, which picks a free number, makes the folder,
 * writes the file and removes the folder again if a step fails. Plain copies to a given path use
 * the same reading and writing loops without the numbering.
 */
#include "engine/src/attachments/StoredFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace ozcore {

using OZ::Store::TextCodec;

namespace {

bool WriteAllBytes(int fd, const char* data, std::size_t size) {
  // One write may take only part of the data, so the loop goes on from where it stopped; a call
  // interrupted by a signal is repeated.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyInto(int out, const fs::path& source) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  // Checked on the open descriptor, so the file tested is the very one that is read, even if its
  // path is given to another meanwhile.
  bool ok = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    ok = WriteAllBytes(out, buffer, static_cast<std::size_t>(n));
  }
  ::close(in);
  return ok;
}

}  // namespace

std::wstring StoredFiles::Store(const fs::path& dataFolder, const fs::path& source,
                                std::string_view bytes, const std::wstring& name) {
  const std::wstring folder = StoreIn(dataFolder, "PDF", source, bytes, name);
  return folder.empty() ? folder : L"ozdata:" + folder;
}

std::wstring StoredFiles::StoreFigure(const fs::path& dataFolder, const fs::path& source,
                                      const std::wstring& name) {
  const std::wstring folder = StoreIn(dataFolder, "Figures", source, {}, name);
  return folder.empty() ? folder : L"Figures/" + folder;
}

std::wstring StoredFiles::StoreIn(const fs::path& dataFolder, const char* kind,
                                  const fs::path& source, std::string_view bytes,
                                  const std::wstring& name) {
  // The name must be a single path component, or the file could land outside its numbered folder.
  if (dataFolder.empty() || name.empty() || name == L"." || name == L".." ||
      name.find(L'/') != std::wstring::npos)
    return {};
  std::error_code ec;
  const fs::path base = dataFolder / kind;
  fs::create_directories(base, ec);
  if (!fs::is_directory(fs::symlink_status(base, ec))) return {};
  // A folder number nobody holds: mkdir fails on one that exists, so two
  // writers never share a folder.
  long number = 1;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string n = entry.path().filename().string();
    char* end = nullptr;
    const long value = std::strtol(n.c_str(), &end, 10);
    // Starts after the highest number in use: "3", "7" and "notes" give 8. A name that is not
    // wholly a number is passed over, and gaps are not filled.
    if (end && *end == '\0' && value >= number) number = value + 1;
  }
  fs::path folder;
  for (int tries = 0; tries < 1000; ++tries, ++number) {
    folder = base / std::to_string(number);
    // Leaving the loop here skips ++number, so `number` still matches the folder when the answer
    // is built.
    if (::mkdir(folder.c_str(), 0755) == 0) break;
    if (errno != EEXIST) return {};
    folder.clear();
  }
  if (folder.empty()) return {};
  const fs::path target = folder / TextCodec::toUtf8(name);
  const int out =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  if (ok) {
    ok = source.empty() ? WriteAllBytes(out, bytes.data(), bytes.size()) : CopyInto(out, source);
    // The call stands before `ok` so that it runs after a failed write too; in the same way close
    // below runs whatever happened, and its error counts as a failed store.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
  }
  if (!ok) {
    fs::remove_all(folder, ec);
    return {};
  }
  return std::to_wstring(number) + L"/" + name;
}

bool StoredFiles::CopyFile(const fs::path& from, const fs::path& to) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Returns before the clean-up below, so a file already at `to` is not removed.
  if (out < 0) return false;
  bool ok = CopyInto(out, from);
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    std::error_code ec;
    fs::remove(to, ec);
  }
  return ok;
}

std::wstring StoredFiles::FileLink(const fs::path& file) {
  std::string text = "file://";
  for (unsigned char c : fs::absolute(file).lexically_normal().string()) {
    // A bare "%" would read as the start of an escape: "50%.pdf" becomes "50%25.pdf", from 0x25
    // split into 2 and 5.
    if (c == '%' || c < 0x20 || c == 0x7f) {
      static const char* const kHex = "0123456789ABCDEF";
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  return TextCodec::toWide(text);
}

}  // namespace ozcore
