#pragma once

#include <cstdint>

#include "HVServices/IRecordAttachments.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

class IAttachmentSrcDataSink;
class IRenameSink;

// The file attachments of a library (extension 102). A value is the text of a
// record's file-attachments field: one link per non-empty line, "ozdata:<n>/<file>"
// for a file stored in the library's data folder, a file URL for a file
// linked where it lies. Its methods come with the subsystem that calls them.
class IPdfCollection : public Ovalith::IBase {
 public:
  // Receives the links of a value, in order; each call answers true to go on.
  class IGetLinkInfoSink {
   public:
    // The link's name and its target: the file's path, or the address of a web link.
    virtual bool WriteLinkInfo(const wchar_t* name, const wchar_t* target) noexcept = 0;
    // The link's name, the file's full path (for a link that names no file
    // of this computer, the link's own text, so that links stay apart),
    // whether it is stored in the data folder, and the link's text.
    virtual bool WriteLinkInfoEx(const wchar_t* name, const wchar_t* path, bool relative,
                                 const wchar_t* text) noexcept = 0;
    virtual ~IGetLinkInfoSink() = default;
  };

  // Appends a link to the source to the value. With copy the file is stored in
  // the data folder (renamed by the options' pattern of field ids, kind 5, with
  // the fields' texts from the sink; a name the value's other links bear gets
  // "_2", "_3", ...); without it the file is linked where it lies. kErrAttachmentLinkLimit when
  // the value holds as many links as allowed; `added` tells whether the value
  // changed, `newName` receives the stored file's name.
  [[nodiscard]] virtual HVServices::HVResult AddLink(
      IAttachmentSrcDataSink* source, bool copy,
      const HVServices::IRecordAttachments::RenameOptions* options, IRenameSink* fields,
      HVServices::IWideString* value, bool* added, HVServices::IWideString* newName) noexcept = 0;
  // Removes the link at an index (from 0) of the value, which then holds the
  // new text; kErrMemory for an index past the links.
  [[nodiscard]] virtual HVServices::HVResult RemoveLink(
      std::int64_t index, HVServices::IWideString* value) noexcept = 0;
  // Deletes the stored files of the listed links that the value no longer
  // holds; nothing while records are on the scrap, which may still need them.
  // Only files inside the library's data folder are ever deleted.
  [[nodiscard]] virtual HVServices::HVResult DeleteUnreferenced(const wchar_t* links,
                                                                const wchar_t* value,
                                                                bool anyOnScrap) noexcept = 0;
  // Whether the value holds a link to a file of this computer that lies outside the data
  // folder, which MakeRelative would store there.
  [[nodiscard]] virtual HVServices::HVResult CanMakeRelative(const wchar_t* value,
                                                             bool* can) noexcept {
    (void)value;
    (void)can;
    return HVServices::kErrNotImplemented;
  }
  // Stores a copy of each file the value links where it lies in the data folder and links
  // the copy in its place (flags: 0). The value and the list of links added (which the
  // caller hands back to DeleteUnreferenced when the edit is dropped) are updated; the
  // counts say how many links were stored and how many local files could not be.
  [[nodiscard]] virtual HVServices::HVResult MakeRelative(std::int32_t flags, IRenameSink* fields,
                                                          HVServices::IWideString* value,
                                                          HVServices::IWideString* addedLinks,
                                                          std::int64_t* converted,
                                                          std::int64_t* unconverted) noexcept {
    (void)flags;
    (void)fields;
    (void)value;
    (void)addedLinks;
    (void)converted;
    (void)unconverted;
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved9() noexcept {
    return HVServices::kErrNotImplemented;
  }
  // Whether a link's file is stored in the data folder and there, so that it may
  // be renamed.
  [[nodiscard]] virtual HVServices::HVResult CanRenameRelative(const wchar_t* link,
                                                               bool* can) noexcept = 0;
  // Hands every link of the value to the sink, in order. The flag is 1 or 0;
  // both list every link.
  [[nodiscard]] virtual HVServices::HVResult ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                                       std::int32_t flag) noexcept = 0;
  // The most links one value may hold.
  [[nodiscard]] virtual HVServices::HVResult GetLinkLimit(std::int32_t* limit) noexcept = 0;
  // Whether adding count links to the value would take it past the link limit.
  [[nodiscard]] virtual HVServices::HVResult WouldExceedLinkLimit(const wchar_t* value,
                                                                  std::int64_t count,
                                                                  bool* exceeds) noexcept {
    (void)value;
    (void)count;
    (void)exceeds;
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved14() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved15() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved16() noexcept {
    return HVServices::kErrNotImplemented;
  }
  // The longest name, in characters, a stored file may be given.
  [[nodiscard]] virtual HVServices::HVResult GetLongestNewName(std::int32_t* length) noexcept = 0;
};

}  // namespace Refloom
