#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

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

  [[nodiscard]] virtual HVServices::HVResult Reserved4() noexcept { return 23004; }
  // Removes the link at an index (from 0) of the value, which then holds the
  // new text; 23006 for an index past the links.
  [[nodiscard]] virtual HVServices::HVResult RemoveLink(
      std::int64_t index, HVServices::IWideString* value) noexcept = 0;
  // Deletes the stored files of the listed links that the value no longer
  // holds; nothing while records are on the scrap, which may still need them.
  // Only files inside the library's data folder are ever deleted.
  [[nodiscard]] virtual HVServices::HVResult DeleteUnreferenced(const wchar_t* links,
                                                                const wchar_t* value,
                                                                bool anyOnScrap) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved7() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved8() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved9() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved10() noexcept { return 23004; }
  // Hands every link of the value to the sink, in order. The flag is 1 or 0;
  // both list every link.
  [[nodiscard]] virtual HVServices::HVResult ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                                       std::int32_t flag) noexcept = 0;
};

}  // namespace Refloom
