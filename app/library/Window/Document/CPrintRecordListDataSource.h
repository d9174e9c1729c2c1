#pragma once

#include <string>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/styles/Output/PrintStream.h"

// A record list formatted by the engine in an output style, written as one document.
class CPrintRecordListDataSource : public PrintStream::IDataSource {
 public:
  // In the current output style, listed in the style's bibliography order.
  CPrintRecordListDataSource(HVServices::IRecordList* list, std::string progressMessage);
  // How a source with a style of its own orders the records.
  enum class Order {
    // As the style sorts its bibliography.
    kBibliography,
    // In the list's order, which is first made the one the current output style sorts its
    // bibliography by (the list is sorted in place): a reference's summary reads in the
    // order the user's bibliographies do.
    kAsCurrentStyle,
  };
  // In the style named (a name or a style file's path).
  CPrintRecordListDataSource(HVServices::IRecordList* list, std::string progressMessage,
                             std::wstring style, Order order);

  bool Begin(PrintStream::IStream& stream) override;
  // Does all the work in one call; an engine failure is queued for the user and raised as
  // its code.
  bool DoNext(PrintStream::IStream& stream) override;

  // The request sent to the engine's format-record-list service.
  std::string FormatRequest() const;

 private:
  Ovalith::CBasePtr<HVServices::IRecordList> m_list;
  std::string m_progressMessage;
  std::wstring m_style;
  bool m_bibliographyOrder = true;
};
