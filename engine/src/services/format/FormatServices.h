#pragma once

#include <string>
#include <vector>

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/Types.h"
#include "engine/src/format/FormatJob.h"
#include "engine/src/format/FormattedItem.h"
#include "engine/src/format/ListEntryCache.h"
#include "engine/src/format/StyleStore.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

class CDatabaseService;
class CReferenceTypeService;
class CRequest;

// What the formatting services share: the styles read so far, and the way to the
// references and to the application's current style.
class FormatServices {
 public:
  FormatServices(CRequest& request, CDatabaseService& database, CReferenceTypeService& types)
      : m_request(request), m_database(database), m_types(types) {}

  OZ::Format::StyleStore& Styles() { return m_styles; }
  // A job over the open libraries, with the application's current style as the default;
  // the samples a request carries (kept by the caller while the job runs) come first.
  OZ::Format::FormatJob Job(const std::vector<OZ::Format::SampleRecord>* samples = nullptr);
  // Reads the references of a list into the job, in one read of their library: read one
  // by one, each would take and drop the library file's lock.
  bool Preload(OZ::Format::FormatJob& job, const std::vector<std::string>& keys,
               std::string& error);
  // Lets the job reuse the entries of record lists formatted before, when the list's
  // libraries vouch for their records: each open for writing (no other program changes
  // it), outside a transaction, in the state the kept entries were made from or else they
  // are dropped.
  void OfferListCache(OZ::Format::FormatJob& job, const OZ::Store::RecordList& list);
  // Hands formatted items to a callback: one record each; a hanging entry's paragraphs
  // start with a vertical tab.
  static HVServices::HVResult Deliver(const std::vector<OZ::Format::FormattedItem>& items,
                                      HVServices::IFormatServiceCallback* callback);

 private:
  std::unique_ptr<OZ::Format::FormatRecord> Load(const std::string& key, std::string& error);
  std::unique_ptr<OZ::Format::FormatRecord> Made(const std::string& key,
                                                 OZ::Store::RecordData data) const;
  std::unique_ptr<OZ::Format::FormatRecord> LoadSample(
      const OZ::Format::SampleRecord& sample) const;
  std::wstring CurrentStyle() const;

  CRequest& m_request;
  CDatabaseService& m_database;
  CReferenceTypeService& m_types;
  OZ::Format::StyleStore m_styles;
  OZ::Format::ListEntryCache m_listCache;
};

// Enters services 2, extensions 113 and 136.
void InstallFormatServices(CRequest& request);

}  // namespace ozcore
