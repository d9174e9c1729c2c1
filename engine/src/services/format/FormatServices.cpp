/*
 * Links formatting jobs to the open libraries, to the reference types and to the application's
 * current style. Job makes a FormatJob that calls back here for each record it needs; Preload and
 * OfferListCache speed up jobs over record lists, and Deliver sends the finished items to a
 * callback. InstallFormatServices creates a single FormatServices for the request, so its three
 * services share one style store and one list cache.
 */
#include "engine/src/services/format/FormatServices.h"

#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IUIServicesCallback.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"
#include "engine/src/services/format/CFormatRecordListService.h"
#include "engine/src/services/format/CFormatService.h"
#include "engine/src/services/format/CNotifyChangedStylesService.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

std::unique_ptr<OZ::Format::FormatRecord> FormatServices::Load(const std::string& key,
                                                               std::string& error) {
  OZ::Store::RecordRef ref;
  // Finds the open database for the key and also fills ref, whose record number is read below.
  CDatabase* database = m_database.DatabaseForKey(key, &ref);
  OZ::Store::Library* library = nullptr;
  // A key without a database, a database without a store and a null library all end in the same
  // message for the caller.
  if (!database || database->Store(library) != HVServices::kNoError || !library) {
    error = "No open library holds the record " + key + ".";
    return nullptr;
  }
  OZ::Store::RecordData data;
  const OZ::Store::Status status = library->records().read(ref.recno, data);
  if (!status.isOk()) {
    error = status.message();
    return nullptr;
  }
  return Made(key, std::move(data));
}

// Shared last step for stored and sample records: adds the local type number and the type name
// from the current type table.
std::unique_ptr<OZ::Format::FormatRecord> FormatServices::Made(const std::string& key,
                                                               OZ::Store::RecordData data) const {
  const std::shared_ptr<const OZ::Store::RefTypeTable> table = m_types.Table();
  const OZ::Store::RefTypeEntry* type = table->byId(data.refType);
  std::int32_t local = table->globalToLocal(data.refType);
  // A type without a local number is formatted with the generic template; one the table does not
  // know also gets an empty name.
  if (local < 0) local = Ovalith::kGenericTemplate;
  const std::wstring name = type ? OZ::Store::TextCodec::toWide(type->name) : std::wstring();
  return std::make_unique<OZ::Format::FormatRecord>(key, std::move(data), local, name);
}

// Builds the record from the request alone, without a library, and then takes the same path as a
// stored one.
std::unique_ptr<OZ::Format::FormatRecord> FormatServices::LoadSample(
    const OZ::Format::SampleRecord& sample) const {
  OZ::Store::RecordData data;
  data.refType = sample.refType;
  for (const auto& [id, text] : sample.fields)
    data.setField(id, OZ::Store::StyledText(text));
  return Made(sample.key, std::move(data));
}

// Gives an empty string when there is no callback yet or the application names no style, so a job
// can still be made without either.
std::wstring FormatServices::CurrentStyle() const {
  Refloom::IUIServicesCallback* ui = m_request.UIServices().Callback();
  if (!ui) return {};
  Ovalith::CBasePtr<HVServices::IString> name;
  if (!ui->GetCurrentStyle(name.Out()) || !name || !name->c_str()) return {};
  return OZ::Store::TextCodec::toWide(name->c_str());
}

OZ::Format::FormatJob FormatServices::Job(const std::vector<OZ::Format::SampleRecord>* samples) {
  // The job calls this lambda later, with this and samples captured as pointers, so this
  // FormatServices has to outlive the job too. A sample found by key hides a stored record with
  // the same key.
  OZ::Format::FormatJob job(m_styles, [this, samples](const std::string& key, std::string& error) {
    if (samples)
      for (const OZ::Format::SampleRecord& sample : *samples)
        if (sample.key == key) return LoadSample(sample);
    return Load(key, error);
  });
  job.SetCurrentStyle(CurrentStyle());
  return job;
}

bool FormatServices::Preload(OZ::Format::FormatJob& job, const std::vector<std::string>& keys,
                             std::string& error) {
  if (keys.empty()) return true;
  // The first key alone decides which library is held for the read.
  CDatabase* database = m_database.DatabaseForKey(keys.front(), nullptr);
  OZ::Store::Library* library = nullptr;
  // Two flags, because they answer different questions: ran says whether the library called load
  // at all, loaded whether the job got its records. Only the first decides on the fallback, so a
  // load that ran and failed is not repeated.
  bool ran = false, loaded = false;
  const auto load = [&] {
    ran = true;
    loaded = job.Preload(keys, error);
    // Reports success whatever happened; a failed load is passed on through loaded and error
    // instead.
    return OZ::Store::Status::ok();
  };
  if (database && database->Store(library) == HVServices::kNoError && library)
    (void)library->read(load);
  // Without one read (the library gone, or its file busy), a record at a time.
  if (!ran) (void)load();
  return loaded;
}

void FormatServices::OfferListCache(OZ::Format::FormatJob& job, const OZ::Store::RecordList& list) {
  std::uint32_t noted = 0;
  bool any = false;
  for (const OZ::Store::RecordRef& ref : list.items()) {
    // Neighbouring records mostly share a library, so a repeated handle is skipped: handles 7, 7,
    // 9 mean two checks. The any flag is needed because a first handle of 0 would equal the
    // initial value of noted.
    if (any && ref.db == noted) continue;
    CDatabase* database = m_database.DatabaseForHandle(ref.db);
    OZ::Store::Library* library = nullptr;
    if (!database || database->Store(library) != HVServices::kNoError || !library ||
        library->isReadOnly() || library->inTransaction())
      return;
    m_listCache.FromLibrary(ref.db, library->uuid(), library->generation());
    noted = ref.db;
    any = true;
  }
  // Made takes type names and templates from this table, so the cache is told of it before the job
  // may use its entries.
  m_listCache.WithTypes(m_types.Table());
  job.SetListCache(&m_listCache);
}

HVServices::HVResult FormatServices::Deliver(const std::vector<OZ::Format::FormattedItem>& items,
                                             HVServices::IFormatServiceCallback* callback) {
  using Attributes = HVServices::IFormatServiceCallback::TextAttributes;
  // One buffer for every run's text: a run's own string would cost an allocation each.
  std::wstring out;
  for (const OZ::Format::FormattedItem& item : items) {
    if (HVServices::HVResult rc = callback->OnBeginRecord()) return rc;
    const CStyledString& text = item.text;
    // Carried from run to run, because a paragraph may span several. In a hanging entry with the
    // runs "ab\rcd" and "ef", the first goes out as "\vab\r\vcd" and the second as plain "ef",
    // since no return came before it.
    bool paragraphStart = true;
    int at = 0;
    for (int r = 0; r < text.runs.GetSize(); ++r) {
      const CStyleRunElement& run = text.runs[r];
      Attributes attributes;
      const std::wstring_view name = run.FontName();
      // Longer font names are cut to 63 characters.
      name.copy(attributes.fontName, std::min<std::size_t>(name.size(), 63));
      attributes.style = run.face;
      attributes.size = run.size;
      attributes.charset = run.charSet;
      // The runs are taken to follow one another from the start of the text; each begins where the
      // last one ended.
      const std::wstring_view piece = std::wstring_view(text.text).substr(
          static_cast<std::size_t>(at), static_cast<std::size_t>(run.length));
      at += run.length;
      // Hanging paragraphs: a vertical tab wherever a paragraph starts.
      if (!item.hangingIndent) {
        // Copied although nothing changes, because the callback takes a terminated string and a
        // view into the text is not one.
        out.assign(piece);
      } else {
        out.clear();
        for (std::size_t from = 0; from < piece.size();) {
          if (paragraphStart) out += L'\v';
          const std::size_t end = piece.find(L'\r', from);
          // The return stays with the paragraph it ends, so the search goes on one past it.
          const std::size_t next = end == std::wstring_view::npos ? piece.size() : end + 1;
          out.append(piece.substr(from, next - from));
          paragraphStart = end != std::wstring_view::npos;
          from = next;
        }
      }
      if (HVServices::HVResult rc = callback->OnFormatText(out.c_str(), attributes)) return rc;
    }
    if (HVServices::HVResult rc = callback->OnEndRecord()) return rc;
  }
  return HVServices::kNoError;
}

void InstallFormatServices(CRequest& request) {
  using namespace HVServices;
  // Both services must already be in the request when this runs; otherwise no formatting service
  // is entered.
  auto* database = dynamic_cast<CDatabaseService*>(request.GetService(ServiceID::kDatabase));
  auto* types =
      dynamic_cast<CReferenceTypeService*>(request.GetExtension(ExtensionID::kReferenceType));
  if (!database || !types) return;
  // The request owns the shared object; the services below only hold references to it.
  FormatServices* shared =
      request.Keep(std::make_unique<FormatServices>(request, *database, *types));
  request.AddService(ServiceID::kFormat, std::make_unique<CFormatService>(request, *shared));
  request.AddService(ExtensionID::kFormatRecordList,
                     std::make_unique<CFormatRecordListService>(*shared));
  request.AddService(ExtensionID::kNotifyChangedStyles,
                     std::make_unique<CNotifyChangedStylesService>(*shared));
}

}  // namespace ozcore
