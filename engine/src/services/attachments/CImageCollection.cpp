/*
 * Copies image files into a library's data folder and resolves or deletes them by the key the copy
 * was given. CaptureImage writes that key into the caller's string, and DeleteImage and KeyToPath
 * take it back later. Each of the three gets the library from the database before it touches a
 * file and passes a failure to do so on unchanged.
 */
#include "engine/src/services/attachments/CImageCollection.h"

#include <filesystem>
#include <system_error>

#include "HVServices/IWideString.h"
#include "engine/src/attachments/AttachmentNames.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/StoredFiles.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

CImageCollection* CImageCollection::Create(CDatabase& database) {
  return new CImageCollection(database);
}

CImageCollection::CImageCollection(CDatabase& database) : m_database(&database) {}

HVServices::HVResult CImageCollection::CaptureImage(const wchar_t* path,
                                                    HVServices::IWideString* key, bool) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path || !*path || !key)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No image file given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    const std::filesystem::path source(OZ::Store::TextCodec::toUtf8(path));
    std::error_code ec;
    // With the error_code overload a missing path gives false instead of throwing; a directory is
    // refused by the same test.
    if (!std::filesystem::is_regular_file(source, ec))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "No image file at " + source.string() + ".");
    // The stored name is the file's own, made safe as one name of the data folder.
    const std::wstring name = AttachmentNames::Fit(
        AttachmentNames::Clean(OZ::Store::TextCodec::toWide(source.filename().string())),
        AttachmentNames::NameLimit(lib->dataFolder().string()));
    // An empty name skips the copy and leaves made empty, so a name that cannot be used and a copy
    // that failed meet in the check below.
    const std::wstring made =
        name.empty() ? std::wstring() : StoredFiles::StoreFigure(lib->dataFolder(), source, name);
    if (made.empty())
      return CEngineCall::Fail(HVServices::kErrGeneric,
                               "The image could not be copied into the library's data folder.");
    // The key is StoreFigure's own answer rather than the name asked for, so callers must keep
    // this string and not rebuild it from the source path.
    return key->assign(made.c_str());
  });
}

HVServices::HVResult CImageCollection::DeleteImage(const wchar_t* key, bool anyOnScrap) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    // While anything is on the scrap, or with a null or empty key, nothing is deleted and the call
    // still succeeds; callers cannot read success as proof of a deletion.
    if (anyOnScrap || !key || !*key) return HVServices::kNoError;
    const auto target = AttachmentPaths::FigureTarget(key, lib->dataFolder());
    if (!AttachmentPaths::RemoveStoredFile(target, lib->dataFolder()))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "No figure of the library's data folder was deleted for " +
                                   OZ::Store::TextCodec::toUtf8(key) + ".");
    return HVServices::kNoError;
  });
}

HVServices::HVResult CImageCollection::KeyToPath(const wchar_t* key,
                                                 HVServices::IWideString* path) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    // A null key is looked up as an empty one. Only an empty target is refused; whether the file
    // exists is not tested.
    const auto target = AttachmentPaths::FigureTarget(key ? key : L"", lib->dataFolder());
    if (target.empty())
      return CEngineCall::Fail(HVServices::kErrNoProperty, "The key names no figure.");
    return path->assign(OZ::Store::TextCodec::toWide(target.string()).c_str());
  });
}

}  // namespace ozcore
