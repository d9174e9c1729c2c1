/*
 * Edits the text of a record's attachment field, one link per line, and the stored copies that
 * some links stand for. Methods split the value with Lines, and those that change it put the new
 * text back into the caller's string; no record is saved here. A copy on disk and its line in the
 * value are therefore handled apart: AddLink and MakeRelative can create files, RemoveLink changes
 * text only, and DeleteUnreferenced later removes copies whose links the value no longer holds.
 * Operations that need the data folder first get the library from the database.
 */
#include "engine/src/services/attachments/CPdfCollection.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Refloom/IAttachmentSrcDataSink.h"
#include "Refloom/IRenameSink.h"
#include "engine/src/attachments/AttachmentNames.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/RecordFileEdits.h"
#include "engine/src/attachments/StoredFiles.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

namespace {

// The file names the links of a value bear.
std::vector<std::wstring> LinkNames(const std::vector<std::wstring>& links) {
  // Keeps one name per link, in order: "x/y.pdf" gives "y.pdf", and a link without a slash is
  // taken whole. AddLink passes the names on so that a new copy does not repeat one of them.
  std::vector<std::wstring> names;
  for (const auto& link : links) {
    const std::size_t slash = link.find_last_of(L"/");
    names.push_back(slash == std::wstring::npos ? link : link.substr(slash + 1));
  }
  return names;
}

}  // namespace

CPdfCollection* CPdfCollection::Create(CDatabase& database) {
  return new CPdfCollection(database);
}

CPdfCollection::CPdfCollection(CDatabase& database) : m_database(&database) {}

HVServices::HVResult CPdfCollection::AddLink(
    Refloom::IAttachmentSrcDataSink* source, bool copy,
    const HVServices::IRecordAttachments::RenameOptions* options, Refloom::IRenameSink* fields,
    HVServices::IWideString* value, bool* added, HVServices::IWideString* newName) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    // Cleared before the first check, so it stays false on every failure and turns true only after
    // the new value has been assigned.
    if (added) *added = false;
    if (!source || !value) return CEngineCall::Fail(HVServices::kErrNullParameter, "No source.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::wstring> lines = AttachmentPaths::Lines(value->c_str() ? value->c_str() : L"");
    // Checked before any copying, so a full value leaves no stray file behind. With 44 links one
    // more fits and makes 45; with 45 the call fails.
    if (static_cast<std::int32_t>(lines.size()) >= kLinkLimit)
      return CEngineCall::Fail(HVServices::kErrAttachmentLinkLimit,
                               "The reference holds as many file attachments as it can.");
    const bool isFile = source->SrcIsFile();
    const wchar_t* sourcePath = isFile ? source->GetFilepath() : nullptr;
    if (isFile && (!sourcePath || !*sourcePath))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No file was given.");
    const std::filesystem::path file(sourcePath ? OZ::Store::TextCodec::toUtf8(sourcePath)
                                                : std::string());
    std::error_code ec;
    if (isFile && !std::filesystem::is_regular_file(file, ec))
      return CEngineCall::Fail(HVServices::kErrSourcePDFMissing,
                               "The file " + OZ::Store::quotedName(file) + " cannot be found.");
    std::wstring link;
    // Linking a file where it lies writes nothing to the data folder, so it works in a read-only
    // library too. Data from memory takes the other branch even when copy is false, as there is no
    // file to link to.
    if (isFile && !copy) {
      link = StoredFiles::FileLink(file);
    } else {
      if (lib->isReadOnly())
        return CEngineCall::Fail(HVServices::kErrDatabaseReadOnly, "The library is read-only.");
      const std::string folder = (lib->dataFolder() / "PDF").string();
      // The limit depends on the folder's path. While there is no PDF folder, the data folder
      // stands in for it.
      const std::size_t limit = AttachmentNames::NameLimit(
          std::filesystem::is_directory(folder, ec) ? folder : lib->dataFolder().string());
      // The name: proposed, or the source's, or made from the reference's fields.
      std::wstring name = source->ProposedName() ? source->ProposedName() : L"";
      if (name.empty()) name = OZ::Store::TextCodec::toWide(file.filename().string());
      name = AttachmentNames::Clean(name);
      const std::wstring extension = AttachmentNames::Extension(name);
      // Naming by fields is optional: if the pattern has no ids, GetFields fails or FromFields
      // returns nothing, the name already chosen stays and the add goes on.
      if (options && options->kind == 5 && fields) {
        const std::vector<HVServices::FieldID> ids =
            AttachmentNames::PatternFieldIds(options->pattern);
        Ovalith::CBasePtr<HVServices::IWideStringList> texts;
        if (!ids.empty() &&
            fields->GetFields(ids.data(), static_cast<std::int32_t>(ids.size()), texts.Out()) ==
                0 &&
            texts) {
          std::vector<std::wstring> parts;
          for (std::uint32_t i = 0; i < texts->size(); ++i) {
            // A null text becomes an empty part instead of being dropped, so the parts after it
            // keep their places.
            const wchar_t* t = texts->item(static_cast<std::int32_t>(i));
            parts.emplace_back(t ? t : L"");
          }
          const std::wstring made = AttachmentNames::FromFields(parts, extension, limit);
          if (!made.empty()) name = made;
        }
      }
      if (name.empty()) name = L"Attachment" + (extension.empty() ? L".pdf" : extension);
      name = AttachmentNames::Unique(name, LinkNames(lines), limit);
      if (name.empty())
        return CEngineCall::Fail(HVServices::kErrGeneric, "The file's name cannot be used.");
      std::string_view bytes;
      if (!isFile) {
        const void* data = nullptr;
        std::int64_t length = 0;
        // A null pointer is accepted only with length 0. A negative length must be refused here,
        // since the cast to size_t below would turn it into a huge one.
        if (source->GetBuffer(&data, &length) != 0 || (!data && length > 0) || length < 0)
          return CEngineCall::Fail(HVServices::kErrNullParameter, "No data was given.");
        // This is only a view, so the source's buffer has to stay valid until Store has returned.
        bytes = std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length));
      }
      link = StoredFiles::Store(lib->dataFolder(), isFile ? file : std::filesystem::path(), bytes,
                                name);
      if (link.empty())
        return CEngineCall::Fail(HVServices::kErrFileAccessDenied,
                                 "The file cannot be copied into the library's data folder.");
      // A failure to report the name is ignored, because the copy is already made. Files linked in
      // place leave newName untouched.
      if (newName) (void)newName->assign(name.c_str());
    }
    lines.push_back(link);
    if (HVServices::HVResult rc = value->assign(AttachmentPaths::Join(lines).c_str())) return rc;
    if (added) *added = true;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::CanRenameRelative(const wchar_t* link, bool* can) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!can) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *can = false;
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    // These cases are an answer of no, not an error, so the call succeeds with can left false.
    if (!link || !AttachmentPaths::IsStoredLink(link) || lib->isReadOnly())
      return HVServices::kNoError;
    const auto target = AttachmentPaths::LinkTarget(link, lib->dataFolder());
    // symlink_status looks at the link itself and does not follow it, so a symbolic link in the
    // data folder answers false even when it leads to a regular file.
    std::error_code ec;
    *can = !target.empty() && AttachmentPaths::LiesInside(target, lib->dataFolder()) &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec));
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::CanMakeRelative(const wchar_t* value, bool* can) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!can) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *can = false;
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    if (lib->isReadOnly()) return HVServices::kNoError;
    for (const auto& link : AttachmentPaths::Lines(value ? value : L"")) {
      // Stored links have nothing left to convert. One linked file that exists is enough for a
      // yes, so the loop ends at the first.
      if (AttachmentPaths::IsStoredLink(link)) continue;
      const auto target = AttachmentPaths::LinkTarget(link, lib->dataFolder());
      std::error_code ec;
      if (!target.empty() && std::filesystem::is_regular_file(target, ec)) {
        *can = true;
        break;
      }
    }
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::MakeRelative(std::int32_t flags, Refloom::IRenameSink* fields,
                                                  HVServices::IWideString* value,
                                                  HVServices::IWideString* addedLinks,
                                                  std::int64_t* converted,
                                                  std::int64_t* unconverted) noexcept {
  (void)flags;
  (void)fields;
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!value || !converted || !unconverted)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No value given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    if (lib->isReadOnly())
      return CEngineCall::Fail(HVServices::kErrDatabaseReadOnly, "The library is read-only.");
    const std::wstring before = value->c_str() ? value->c_str() : L"";
    const RecordFileEdits::Result result =
        RecordFileEdits::StoreLinkedFiles(lib->dataFolder(), before);
    // The links of the copies made: they go again when the edit is dropped.
    const auto old = AttachmentPaths::Lines(before);
    // Starts from the links the caller already holds, so several calls with the same string gather
    // all their copies.
    std::vector<std::wstring> added =
        AttachmentPaths::Lines(addedLinks && addedLinks->c_str() ? addedLinks->c_str() : L"");
    // If the value held linked a and stored b, and the result holds stored c and b, only c is
    // added: b was there before, and its file must survive a dropped edit.
    for (const auto& link : AttachmentPaths::Lines(result.links))
      if (AttachmentPaths::IsStoredLink(link) &&
          std::find(old.begin(), old.end(), link) == old.end())
        added.push_back(link);
    // Without the new value nothing would refer to the fresh copies, so Undo gets the result
    // before the error goes out.
    if (HVServices::HVResult rc = value->assign(result.links.c_str())) {
      RecordFileEdits::Undo(result, lib->dataFolder());
      return rc;
    }
    if (addedLinks) (void)addedLinks->assign(AttachmentPaths::Join(added).c_str());
    *converted = result.done;
    *unconverted = result.left;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::WouldExceedLinkLimit(const wchar_t* value, std::int64_t count,
                                                          bool* exceeds) noexcept {
  if (!exceeds) return HVServices::kErrNullParameter;
  // Applies the same limit as AddLink: 43 links plus 2 gives 45 and fits, plus 3 gives 46 and
  // exceeds. A count of 0 or less never exceeds, even for a value already over the limit.
  const auto lines = AttachmentPaths::Lines(value ? value : L"");
  *exceeds = count > 0 && std::int64_t(lines.size()) + count > kLinkLimit;
  return HVServices::kNoError;
}

HVServices::HVResult CPdfCollection::GetLinkLimit(std::int32_t* limit) noexcept {
  if (!limit) return HVServices::kErrNullParameter;
  *limit = kLinkLimit;
  return HVServices::kNoError;
}

HVServices::HVResult CPdfCollection::GetLongestNewName(std::int32_t* length) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!length) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    *length = static_cast<std::int32_t>(AttachmentNames::NameLimit(lib->dataFolder().string()));
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::RemoveLink(std::int64_t index,
                                                HVServices::IWideString* value) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!value) return CEngineCall::Fail(HVServices::kErrNullParameter, "No value given.");
    std::vector<std::wstring> lines = AttachmentPaths::Lines(value->c_str() ? value->c_str() : L"");
    // The sign is tested before the cast to size_t, which is then harmless. With three links,
    // indexes 0 to 2 pass.
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "The value has no link at index " + std::to_string(index) + ".");
    // Only the line goes; a stored file stays until DeleteUnreferenced is called with its link.
    lines.erase(lines.begin() + index);
    return value->assign(AttachmentPaths::Join(lines).c_str());
  });
}

HVServices::HVResult CPdfCollection::DeleteUnreferenced(const wchar_t* links, const wchar_t* value,
                                                        bool anyOnScrap) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    // Records on the scrap may still be pasted with their files.
    if (anyOnScrap || !links) return HVServices::kNoError;
    // A null value keeps nothing, so every stored link in links is then up for deletion.
    const auto kept = AttachmentPaths::Lines(value ? value : L"");
    for (const auto& link : AttachmentPaths::Lines(links)) {
      // Files linked where they lie are the user's own; only stored copies go.
      if (!AttachmentPaths::IsStoredLink(link)) continue;
      if (std::find(kept.begin(), kept.end(), link) != kept.end()) continue;
      // The result of the removal is ignored, so one file that cannot be deleted does not keep the
      // others from going.
      const auto target = AttachmentPaths::LinkTarget(link, lib->dataFolder());
      (void)AttachmentPaths::RemoveStoredFile(target, lib->dataFolder());
    }
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                               std::int32_t flag) noexcept {
  (void)flag;
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!sink) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sink given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    for (const auto& link : AttachmentPaths::Lines(value ? value : L"")) {
      const auto target = AttachmentPaths::LinkTarget(link, lib->dataFolder());
      // A link without a local target is listed with its own text as the path, so the sink gets a
      // path for it too.
      const std::wstring path =
          target.empty() ? link : OZ::Store::TextCodec::toWide(target.string());
      const bool relative = AttachmentPaths::IsStoredLink(link);
      // Each link is reported in two calls, the short one first; false from either ends the list,
      // and the method still returns success.
      if (!sink->WriteLinkInfo(link.c_str(), path.c_str())) break;
      if (!sink->WriteLinkInfoEx(link.c_str(), path.c_str(), relative, link.c_str())) break;
    }
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
