#include "app/references/SharedRecords/CPdfFieldHelper.h"

#include "HVServices/IWideStringImp.h"
#include "app/references/IAttachmentSrcFileDataSinkImp.h"
#include "app/references/SharedRecords/PdfFieldHelperDataSource.h"
#include "app/references/SharedRecords/Scrap.h"
#include "foundation/Common/CStyledString.h"

namespace {

// Collects the links of a value, one entry per link.
class GetInfoSinkImp : public Refloom::IPdfCollection::IGetLinkInfoSink {
 public:
  explicit GetInfoSinkImp(std::vector<IAttachmentFieldHelper::LinkInfoRec>& out) : m_out(out) {}
  bool WriteLinkInfo(const wchar_t*, const wchar_t*) noexcept override { return true; }
  bool WriteLinkInfoEx(const wchar_t* name, const wchar_t* path, bool relative,
                       const wchar_t*) noexcept override {
    try {
      m_out.push_back({name ? name : L"", path ? path : L"", relative});
    } catch (...) {
    }
    return true;
  }

 private:
  std::vector<IAttachmentFieldHelper::LinkInfoRec>& m_out;
};

}  // namespace

CPdfFieldHelper::CPdfFieldHelper(Refloom::IPdfCollection* collection, const std::wstring& value,
                                 pf::Object* dataSource)
    : m_pCollection(collection), m_dataSource(dataSource) {
  _reset_revert_frame(value);
}

CPdfFieldHelper::~CPdfFieldHelper() {
  RevertChanges();
}

PdfFieldHelperDataSource* CPdfFieldHelper::dataSource() const {
  return dynamic_cast<PdfFieldHelperDataSource*>(m_dataSource.get());
}

void CPdfFieldHelper::_reset_revert_frame(const std::wstring& value) {
  m_revertFrame = value;
  m_addedLinks.clear();
  m_linksDeleted = false;
}

void CPdfFieldHelper::SetRevertFrame(const std::wstring& fieldText) {
  m_revertFrame = fieldText;
}

void CPdfFieldHelper::GetInfo(const std::wstring& fieldText, std::vector<LinkInfoRec>& links) {
  links.clear();
  if (!m_pCollection) return;
  GetInfoSinkImp sink(links);
  if (m_pCollection->ListLinks(fieldText.c_str(), &sink, 1) != 0) links.clear();
}

bool CPdfFieldHelper::DeleteLink(int position, CStyledString& fieldText) {
  if (!m_pCollection) return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> value(
      HVServices::IWideStringImp::CreateInstance(fieldText.text.c_str()));
  if (!value || m_pCollection->RemoveLink(position, value.get()) != 0) return false;
  // The engine's text with one plain run (none when empty).
  fieldText = CStyledString(value->str().c_str());
  m_linksDeleted = true;
  return true;
}

bool CPdfFieldHelper::AppendLink(std::wstring& value, const std::wstring& path, bool copy) {
  if (!m_pCollection) return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> text(
      HVServices::IWideStringImp::CreateInstance(value.c_str()));
  Refloom::IAttachmentSrcFileDataSinkImp source(path);
  bool added = false;
  if (!text ||
      m_pCollection->AddLink(&source, copy, nullptr, nullptr, text.get(), &added, nullptr) != 0 ||
      !added)
    return false;
  value = text->str();
  // The new link is the value's last line: its file goes again unless a save keeps it.
  std::wstring link = value;
  while (!link.empty() && (link.back() == L'\r' || link.back() == L'\n'))
    link.pop_back();
  if (const auto cut = link.find_last_of(L"\r\n"); cut != std::wstring::npos)
    link.erase(0, cut + 1);
  if (!m_addedLinks.empty()) m_addedLinks += L"\r";
  m_addedLinks += link;
  return true;
}

void CPdfFieldHelper::CommitChanges(const std::wstring& newValue) {
  if (m_pCollection) {
    if (m_linksDeleted)
      (void)m_pCollection->DeleteUnreferenced(m_revertFrame.c_str(), newValue.c_str(),
                                              AnyRecordsOnScrap());
    if (!m_addedLinks.empty())
      (void)m_pCollection->DeleteUnreferenced(m_addedLinks.c_str(), newValue.c_str(),
                                              AnyRecordsOnScrap());
  }
  _reset_revert_frame(newValue);
}

void CPdfFieldHelper::RevertChanges() {
  if (m_pCollection && !m_addedLinks.empty())
    (void)m_pCollection->DeleteUnreferenced(m_addedLinks.c_str(), L"", AnyRecordsOnScrap());
  m_addedLinks.clear();
  m_linksDeleted = false;
}

void CPdfFieldHelper::CommitSyncChanges(const std::wstring& syncedText) {
  if (m_pCollection)
    (void)m_pCollection->DeleteUnreferenced(m_revertFrame.c_str(), syncedText.c_str(),
                                            AnyRecordsOnScrap());
}
