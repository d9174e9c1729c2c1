#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The checks of a new name for one attached file, as the rename attachment sheet
// runs them on OK: white space trimmed, refused characters, a lost extension put
// back, the old name, a changed extension (asked), another attachment's name, and
// the length. The sheet shows the alert of the refusal.
class RenameAttachmentChecks {
 public:
  enum class Refusal {
    kNone,
    kInvalid,            // "IDS_RENAMEATTACHMENT_INVALID_FILENAME"
    kDuplicate,          // "IDS_RENAMEATTACHMENT_DUPLICATE_FILENAME"
    kExtensionDeclined,  // the user kept the old extension
    kTooLong,            // "IDS_RENAMEATTACHMENT_LONG_FILENAME"
  };
  // What the field table and the user answer; either may be absent.
  struct Questions {
    // Whether to change the extension (old, new; each with its dot).
    std::function<bool(const std::wstring&, const std::wstring&)> confirmExtension;
    // Whether another attachment of the reference bears the name.
    std::function<bool(const std::wstring&)> isDuplicateAttachmentName;
    // The longest name in characters (the field table's); 0 when there is no table.
    std::size_t maxLength = 0;
  };
  // The file system's own limit on a name, in bytes of UTF-8.
  static constexpr std::size_t kNameBytes = 255;

  static void trimWhiteSpace(std::wstring& name);
  static bool containsNonPrintingChar(const std::wstring& name);
  // True when the name may be used: not empty, not "." or "..", none of \ / : * ? " < > |.
  static bool isInvalidFilenameFormat(const std::wstring& name);
  static void correctDeletedExtension(std::wstring& name, const std::wstring& original);
  static bool matchesOriginalFilename(const std::wstring& name, const std::wstring& original);
  static bool isExpectedFileExtension(const std::wstring& name, const std::wstring& original);
  static bool isFilenameTooLong(const std::wstring& name, std::size_t maxLength);
  // The extension with its dot; empty when there is none.
  static std::wstring extensionOf(const std::wstring& name);

  // Runs the checks in order on the name, which holds the corrected name afterwards.
  static Refusal checkFilename(std::wstring& name, const std::wstring& original,
                               const Questions& questions);
  // OK is enabled while the typed name, trimmed, is not empty and differs from the
  // current name other than in letter case.
  static bool canAccept(const std::wstring& typed, const std::wstring& original);
};
