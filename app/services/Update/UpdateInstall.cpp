/*
 * Replaces the user's install with a downloaded build. InstallUpdate checks the version and
 * address, fetches the archive and its signature, and passes both files to InstallUpdateArchive,
 * deleting them afterwards whatever the result. That function verifies the signature, unpacks into
 * a hidden folder beside the install, checks the layout, swaps the two folders and starts the new
 * program. Neither function asks RunsFromSystemPackage, so the caller has to do so first.
 */
#include "app/services/Update/UpdateInstall.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Http/TlsModule.h"
#include "app/library/zip/CZipError.h"
#include "app/library/zip/CZipReader.h"
#include "app/services/Update/UpdateDownload.h"
#include "pf/ApplicationLauncher.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"

namespace {

namespace fs = std::filesystem;

// An Ed25519 signature's length.
constexpr std::size_t kSignatureBytes = 64;

// The version names the unpack folder, so it must not be a path.
bool isVersionToken(const std::wstring& version) {
  // "20.4.1" passes; "20..4", ".5" and "20.4-b" do not. With digits and dots alone there can be no
  // separator, and InstallUpdate makes this test before InstallUpdateArchive builds a folder name
  // from the version.
  if (version.empty() || version.size() > 32) return false;
  if (version.front() == L'.' || version.find(L"..") != std::wstring::npos) return false;
  for (const wchar_t c : version)
    if (!(c == L'.' || (c >= L'0' && c <= L'9'))) return false;
  return true;
}

// Archives come over TLS; plain HTTP only from this machine, where nobody sits between.
bool isInstallAddress(const std::wstring& url) {
  const auto parsed = pf::Url::parse(pf::wideToUtf8Replacing(url));
  if (!parsed) return false;
  if (parsed->scheme() == "https") return !parsed->hostName().empty();
  // The whole host has to match, so a longer name that merely begins with "localhost" is refused.
  // Both spellings of the IPv6 loopback are listed, with and without brackets.
  const std::string host = parsed->hostName();
  return parsed->scheme() == "http" &&
         (host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]");
}

// Reads a file of at most `most` bytes, testing the size first so that an oversized file is never
// loaded. A missing file fails at file_size, and one that cannot be opened leaves the stream
// failed, which gives false. An empty file gives true and empty bytes, so callers that need
// content must check for it.
bool readWholeFile(const fs::path& path, std::uintmax_t most, std::string& bytes) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > most) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return in.good() || in.eof();
}

std::wstring installText(const char* key) {
  return Common::wLocalString(key);
}

// Removes a folder the update made, and says so when it could not.
void removeUpdateFolder(const fs::path& folder) {
  // With an error code, remove_all does not throw on a file system error, and a folder that does
  // not exist is no error. That lets this be called before unpacking as well as after a failure.
  std::error_code ec;
  if (!folder.empty()) fs::remove_all(folder, ec);
}

}  // namespace

fs::path UpdateInstallRoot(const fs::path& program) {
  // For "/home/u/app/bin/prog" this is "/home/u/app": the program must lie exactly one folder
  // below the install's root.
  return program.parent_path().parent_path();
}

bool RunsFromSystemPackage(const fs::path& program) {
  std::error_code ec;
  // Links are resolved first, so a link in the user's home that points into "/usr/" is still
  // recognised. If resolving fails, the path is judged as given.
  const fs::path real = fs::weakly_canonical(program, ec);
  const std::string text = (ec ? program : real).string();
  for (const char* owned : {"/usr/", "/opt/", "/snap/", "/app/", "/nix/store/"})
    if (text.rfind(owned, 0) == 0) return true;
  // An install the user cannot replace is someone else's to update.
  const fs::path root = UpdateInstallRoot(ec ? program : real);
  // The parent must be writable because the unpack folder and the kept install are created in it.
  // The root itself must be too, since the exchange moves it under another parent, which Linux
  // allows only for a directory the user can write.
  return root.empty() || ::access(root.parent_path().c_str(), W_OK) != 0 ||
         ::access(root.c_str(), W_OK) != 0;
}

fs::path PreviousInstall(const fs::path& program) {
  const fs::path root = UpdateInstallRoot(program);
  // For the root "/home/u/app" this is "/home/u/app.previous", on the same file system as the
  // install, so a plain rename can move the old install there.
  return root.parent_path() / (root.filename().string() + ".previous");
}

void RemovePreviousInstall(const fs::path& program) {
  std::error_code ec;
  const fs::path previous = PreviousInstall(program);
  // symlink_status does not follow links, so a link of that name is left alone, as is a plain
  // file.
  if (fs::is_directory(fs::symlink_status(previous, ec))) fs::remove_all(previous, ec);
}

UpdateInstallResult InstallUpdateArchive(const UpdateInstallRequest& request,
                                         const fs::path& archive, const fs::path& signature,
                                         std::wstring& message) {
  const fs::path root = UpdateInstallRoot(request.program);
  std::error_code ec;
  // 1. The signature, before anything of the archive is read as an archive.
  std::string signatureBytes, keyPem, archiveBytes;
  // An empty path means that no signature arrived. The limit only bounds the read; the length must
  // then be exactly 64 bytes.
  if (signature.empty() || !readWholeFile(signature, 4096, signatureBytes) ||
      signatureBytes.size() != kSignatureBytes) {
    message = installText("IDS_APPUPDATE_UNSIGNED");
    return UpdateInstallResult::kRefused;
  }
  if (!readWholeFile(request.publicKey, 4096, keyPem)) {
    message = installText("IDS_APPUPDATE_NO_KEY");
    return UpdateInstallResult::kRefused;
  }
  if (!readWholeFile(archive, kMaxDownloadBytes, archiveBytes)) {
    message = installText("IDS_APPUPDATE_BAD_ARCHIVE");
    return UpdateInstallResult::kRefused;
  }
  const Http::TlsCalls* crypto = Http::tlsCalls();
  // Without the crypto calls nothing can be verified, so this refuses just as a missing key does.
  if (!crypto) {
    message = installText("IDS_APPUPDATE_NO_KEY");
    return UpdateInstallResult::kRefused;
  }
  switch (crypto->verifyEd25519(
      keyPem.data(), keyPem.size(), reinterpret_cast<const unsigned char*>(archiveBytes.data()),
      archiveBytes.size(), reinterpret_cast<const unsigned char*>(signatureBytes.data()),
      signatureBytes.size())) {
    // Only this result goes on to unpacking; the other two return, each with its own message.
    case Http::TlsCalls::kGenuine:
      break;
    case Http::TlsCalls::kForged:
      message = installText("IDS_APPUPDATE_BAD_SIGNATURE");
      return UpdateInstallResult::kRefused;
    case Http::TlsCalls::kBadKey:
      message = installText("IDS_APPUPDATE_NO_KEY");
      return UpdateInstallResult::kRefused;
  }
  archiveBytes.clear();

  // 2. Unpacked beside the install, so that the exchange stays on one file system.
  const fs::path staging = root.parent_path() / ("." + root.filename().string() + ".update-" +
                                                 pf::wideToUtf8Replacing(request.build.updateTo));
  // A folder left by an interrupted attempt at the same version would make mkdir fail. For the
  // root "/home/u/app" and version "20.4.1" the name is "/home/u/.app.update-20.4.1".
  removeUpdateFolder(staging);
  // mkdir fails if anything already has that name, so unpacking begins in a new, empty folder,
  // which mode 0700 closes to other users.
  if (::mkdir(staging.c_str(), 0700) != 0) {
    message = installText("IDS_APPUPDATE_NOT_REPLACED");
    return UpdateInstallResult::kRefused;
  }
  try {
    CZipReader reader(nullptr);
    if (!reader.Open(Ovalith::CP::v20::CPath(archive.string()))) {
      removeUpdateFolder(staging);
      message = installText("IDS_APPUPDATE_BAD_ARCHIVE");
      return UpdateInstallResult::kRefused;
    }
    const bool unpacked = reader.Unzip(Ovalith::CP::v20::CPath(staging.string()));
    reader.Close();
    // A false result is thrown as a CZipError so that it shares the cleanup and message below with
    // errors from the reader.
    if (!unpacked) throw CZipError("cancelled");
  } catch (const CZipError& failure) {
    removeUpdateFolder(staging);
    message = installText("IDS_APPUPDATE_BAD_ARCHIVE") + L" (" +
              pf::utf8ToWideReplacing(failure.what()) + L")";
    return UpdateInstallResult::kRefused;
  }

  // 3. One top folder holding the program where the running install holds it.
  fs::path unpacked;
  // Counts entries of every kind, so a stray file beside the top folder is refused too. If the
  // folder cannot be listed, the loop does not run and the count stays 0, which is also refused.
  int entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(staging, ec)) {
    ++entries;
    // is_directory follows links, hence the second test: a link to a folder must not pass for the
    // top folder.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) unpacked = entry.path();
  }
  // The program's place under the root, such as "bin/prog", is looked up under the unpacked
  // folder. The check below uses symlink_status, so a link in the program's place is refused.
  const fs::path programInRoot = fs::relative(request.program, root, ec);
  const fs::path newProgram = unpacked / programInRoot;
  if (entries != 1 || unpacked.empty() || programInRoot.empty() ||
      !fs::is_regular_file(fs::symlink_status(newProgram, ec))) {
    removeUpdateFolder(staging);
    message = installText("IDS_APPUPDATE_NO_PROGRAM");
    return UpdateInstallResult::kRefused;
  }
  // The program runs; it is not world-writable.
  fs::permissions(newProgram,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);

  // 4. The exchange: one step, so the install is always whole, old or new.
  if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0) {
    // A failed exchange moves nothing, so the running install is still in its place and only the
    // unpacked copy goes.
    removeUpdateFolder(staging);
    message = installText("IDS_APPUPDATE_NOT_REPLACED");
    return UpdateInstallResult::kRefused;
  }
  // The old install, now where the new one was unpacked, is kept until the new one runs.
  const fs::path previous = PreviousInstall(request.program);
  // The install kept by an earlier update has to go first, because a folder cannot be renamed onto
  // one that is not empty.
  removeUpdateFolder(previous);
  // This comes before the staging folder is removed, since until then the old install lies inside
  // it.
  fs::rename(unpacked, previous, ec);
  removeUpdateFolder(staging);

  // 5. The new program starts; the caller quits.
  if (!pf::Runtime::current().applicationLauncher().launch(root / programInRoot, "--updated")) {
    // The exchange is not undone here: the new install stays at the root although its program did
    // not start.
    message = installText("IDS_APPUPDATE_NOT_STARTED");
    return UpdateInstallResult::kNotStarted;
  }
  return UpdateInstallResult::kStarted;
}

UpdateInstallResult InstallUpdate(const UpdateInstallRequest& request, std::wstring& message) {
  // Tested before any download, so a refused build causes no network traffic.
  if (!isVersionToken(request.build.updateTo) || !isInstallAddress(request.build.url)) {
    message = installText("IDS_APPUPDATE_BAD_ADDRESS");
    return UpdateInstallResult::kRefused;
  }
  std::wstring title = installText("IDS_APPUPDATE_DOWNLOADING");
  // Only the first "%@" is replaced by the build's name; a title without one is used as it is.
  if (const std::size_t at = title.find(L"%@"); at != std::wstring::npos)
    title.replace(at, 2, request.build.name);
  std::wstring archivePath, signaturePath;
  if (!DownloadURLSync(title, request.build.url, request.userAgent, false, archivePath))
    return UpdateInstallResult::kCancelled;
  const fs::path archive(pf::wideToUtf8Replacing(archivePath));
  std::error_code ec;
  // A download that was not cancelled can still bring nothing, which shows as an empty path or a
  // missing file.
  if (archivePath.empty() || !fs::is_regular_file(archive, ec))
    return UpdateInstallResult::kNoArchive;
  if (!DownloadURLSync(title, request.build.url + L".sig", request.userAgent, false,
                       signaturePath)) {
    // The archive has already arrived at this point, so cancelling the second download must delete
    // it.
    fs::remove(archive, ec);
    return UpdateInstallResult::kCancelled;
  }
  const fs::path signature(pf::wideToUtf8Replacing(signaturePath));
  // An empty signature path is passed on as it is; InstallUpdateArchive then refuses the archive
  // as unsigned.
  const UpdateInstallResult result = InstallUpdateArchive(request, archive, signature, message);
  fs::remove(archive, ec);
  if (!signature.empty()) fs::remove(signature, ec);
  return result;
}
