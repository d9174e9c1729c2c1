#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// The file operations that change the file system, behind one seam: code
// calls FileOps::current(), and a test may install operations that fail on
// demand (a subclass, through pf::Runtime). This class is the real thing.
// Each operation answers 0 or an errno value.
class FileOps {
 public:
  // Reads the names in a folder one at a time ("." and ".." left out), in the
  // order the file system gives them.
  class FolderReader {
   public:
    virtual ~FolderReader() = default;
    // False at the end of the folder or on an error (see error()).
    [[nodiscard]] virtual bool next(std::string& name) = 0;
    virtual int error() const = 0;
  };

  virtual ~FileOps();

  // The current runtime's operations (Runtime::fileOps()): the real ones unless a test
  // installed others.
  static FileOps& current();

  [[nodiscard]] virtual std::unique_ptr<FolderReader> openFolder(const std::string& path,
                                                                 int* error);
  // The names in a folder, sorted by their bytes; nothing when it cannot be read.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> list(const std::string& path,
                                                                     int* error);

  [[nodiscard]] virtual int makeFolder(const std::string& path, mode_t mode = 0777);
  [[nodiscard]] virtual int removeFile(const std::string& path);
  [[nodiscard]] virtual int removeEmptyFolder(const std::string& path);
  // Removes a folder and everything in it, stopping at the first failure.
  [[nodiscard]] virtual int removeTree(const std::string& path);

  // Copies a file's data, permissions, times, extended attributes (access
  // control lists among them) and immutable attribute to a new file; never
  // replaces anything. A failed copy leaves no file behind.
  [[nodiscard]] virtual int copyFile(const std::string& from, const std::string& to);
  // The same for a whole tree (links copied as links); a failed copy leaves
  // nothing behind.
  [[nodiscard]] virtual int copyTree(const std::string& from, const std::string& to);
  // Replaces `to` with a copy of `from`, atomically: a failure leaves `to` as
  // it was.
  [[nodiscard]] virtual int copyFileReplacing(const std::string& from, const std::string& to);

  // Renames without ever replacing an existing item (EEXIST).
  [[nodiscard]] virtual int moveNoReplace(const std::string& from, const std::string& to);

  // Writes a whole file through a temporary sibling, synced, then renamed over.
  [[nodiscard]] virtual int writeAtomically(const std::string& path, std::string_view data,
                                            mode_t mode = 0644);

  [[nodiscard]] virtual int setPermissions(const std::string& path, mode_t mode);
  // Sets or clears the file system's immutable attribute. ENOTTY or
  // EOPNOTSUPP: the file system has none; EPERM: the process may not change it.
  [[nodiscard]] virtual int setImmutable(const std::string& path, bool immutable);

  // The process that wrote a file under the temporary name these operations
  // give a file while it is being written (".refloom-tmp-<process>-XXXXXX"),
  // beside its destination; nothing for any other name. A kill leaves such a
  // file behind, and its process having ended tells it from one still being written.
  static std::optional<long> temporaryFileWriter(const std::string& name);
};

}  // namespace pf
