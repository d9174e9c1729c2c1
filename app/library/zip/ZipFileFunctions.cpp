/*
 * Backs minizip's file callbacks with C stdio streams. FillZipFileFunctions stores the callbacks
 * and the address of the caller's context in the table, so the context must outlive the open
 * archive. openFile makes a Stream on the heap, which minizip passes to the other callbacks until
 * closeFile deletes it. Failures go back as return values.
 */
#include "app/library/zip/ZipFileFunctions.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "app/library/zip/ZipText.h"

namespace {

struct Stream {
  std::FILE* file;
  bool writable;
};

voidpf openFile(voidpf opaque, const void* filename, int mode) {
  auto* context = static_cast<ZipFileContext*>(opaque);
  const char* how = nullptr;
  bool create = false;
  // This test must come first: minizip opens for reading with the EXISTING bit set as well, and
  // the next branch would then ask for write access.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    how = "rb";
  } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
    how = "r+b";
  } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
    how = "wb";
    create = true;
  }
  const char* path = static_cast<const char*>(filename);
  std::FILE* file = (how && path) ? std::fopen(path, how) : nullptr;
  if (!file) {
    std::string shown = context->displayPath;
    if (shown.empty() && path) shown = path;
    // The localized text ends with an open parenthesis, which is closed here after the path.
    context->openError =
        ZipText(create ? "IDS_ZIP_MODE_CREATE_ERR" : "IDS_ZIP_MODE_OPEN_ERR") + shown + ")";
    return nullptr;
  }
  // "rb" is the one mode that counts as not writable; "wb" passes on its first character and "r+b"
  // on its second.
  return new Stream{file, how[0] != 'r' || how[1] == '+'};
}

uLong readFile(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(std::fread(buf, 1, size, static_cast<Stream*>(stream)->file));
}

uLong writeFile(voidpf, voidpf stream, const void* buf, uLong size) {
  return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<Stream*>(stream)->file));
}

ZPOS64_T tellFile(voidpf, voidpf stream) {
  const off_t at = ftello(static_cast<Stream*>(stream)->file);
  return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int whence;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      whence = SEEK_SET;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      whence = SEEK_CUR;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  // minizip passes relative moves back as unsigned values; the bits are the
  // signed offset it means.
  const auto signedOffset = static_cast<std::int64_t>(offset);
  return fseeko(static_cast<Stream*>(stream)->file, static_cast<off_t>(signedOffset), whence) == 0
             ? 0
             : -1;
}

int closeFile(voidpf opaque, voidpf stream) {
  auto* context = static_cast<ZipFileContext*>(opaque);
  auto* s = static_cast<Stream*>(stream);
  int result = 0;
  // fflush has to precede fsync, which only sees what has already left the stdio buffer. A failure
  // is remembered, and the stream is still closed and freed below.
  if (s->writable && context->syncOnClose) {
    if (std::fflush(s->file) != 0 || fsync(fileno(s->file)) != 0) result = EOF;
  }
  if (std::fclose(s->file) != 0) result = EOF;
  delete s;
  return result;
}

int errorFile(voidpf, voidpf stream) {
  return std::ferror(static_cast<Stream*>(stream)->file);
}

}  // namespace

void FillZipFileFunctions(zlib_filefunc64_def& functions, ZipFileContext& context) {
  functions.zopen64_file = openFile;
  functions.zread_file = readFile;
  functions.zwrite_file = writeFile;
  functions.ztell64_file = tellFile;
  functions.zseek64_file = seekFile;
  functions.zclose_file = closeFile;
  functions.zerror_file = errorFile;
  functions.opaque = &context;
}
