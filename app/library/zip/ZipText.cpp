/*
 * Looks up a message by its string key. ZipText finds the built-in English text first and passes
 * it with the key to Common::LocalizedText as the fallback. The table is constant, so calls share
 * no changing state.
 */
#include "app/library/zip/ZipText.h"

#include <cstring>

#include "foundation/Common/TextRule.h"

namespace {

struct Entry {
  const char* key;
  const char* english;
};

// Some texts are only beginnings that the caller completes: the two MODE texts end in an open
// parenthesis and the folder text in an opening quote, and IDS_MAX_PATH_ERROR starts with a space
// so that a count can stand before it. A changed text must keep these ends.
constexpr Entry kEnglish[] = {
    {"IDS_BEGIN_PROGRESS_SAVING", "Compressing"},
    {"IDS_BEGIN_PROGRESS_EXTRACTING", "Extracting"},
    {"IDS_MAX_PATH_ERROR", " items were not extracted because their paths are too long."},
    {"IDS_ERROR_OPENING_FILE", "Could not open the file"},
    {"IDS_ERROR_READING_FILE", "Could not read the file"},
    {"IDS_ERROR_WRITING_FILE", "Could not write the file"},
    {"IDS_UNABLE_OPEN_FILE", "Could not create the file"},
    {"IDS_ZIP_CREATE_DIR_ERR", "Could not create the folder \""},
    {"IDS_ZIP_INTERNAL_ERROR", "The archive could not be processed (internal error)."},
    {"IDS_ZIP_BAD_ZIPFILE", "The file is not a ZIP archive, or it is damaged."},
    {"IDS_ZIP_PARAM_ERROR", "The archive could not be processed (wrong parameter)."},
    {"IDS_ZIP_ERROR_NO",
     "The archive could not be read or written: an entry is damaged or a file operation "
     "failed."},
    {"IDS_ZIP_MODE_CREATE_ERR", "Could not create the archive ("},
    {"IDS_ZIP_MODE_OPEN_ERR", "Could not open the archive ("},
    {"IDS_ZIP_TOO_LARGE",
     "The items come to 4 GB or more, which is more than a compressed library can hold."},
    {"IDS_ZIP_UNSAFE_ENTRY",
     "The archive holds an entry that may not be extracted (an absolute path, \"..\", a "
     "backslash, a drive name, a link, or a place outside the destination folder):"},
    {"IDS_ZIP_BAD_NAME", "A name cannot be used in an archive (it is not valid Unicode):"},
    {"IDS_ZIP_DISK_FULL",
     "The disk is full: there is no room to extract the archive. Nothing of "
     "it was kept."},
    {"IDS_ZIP_ENTRY_OVERRUN",
     "The archive is damaged: an entry holds more than its size says. Nothing of it was kept:"},
};

const char* englishOf(const char* key) {
  // A linear search by content, not by pointer, so a key need not be the same literal. A key
  // missing from the table gets an empty fallback.
  for (const Entry& e : kEnglish)
    if (std::strcmp(e.key, key) == 0) return e.english;
  return "";
}

}  // namespace

std::string ZipText(const char* key) {
  return Common::LocalizedText(key, englishOf(key));
}
