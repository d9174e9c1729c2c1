#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "formats/requests/ServiceValues.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

// The Services requests other programs send ('OZsv'): status, find in the open libraries,
// the found records' rows, citations and RTF, the frontmost library's selection cited, a
// sort of the found records, a paper scan and a help topic. refloom-service is the client.
//
// Integers travel as 'long' descriptors of 8 bytes (a 64-bit value in the machine's order),
// of which an index is the low 32 bits, signed; truth values as 'bool' of one byte; text as
// 'TEXT' in UTF-8, some replies with a terminating NUL (see the table in docs/requests.md).

// Installs and removes the handler of class 'OZsv', every id.
void RegisterOSXServiceAEs();
void UnRegisterOSXServiceAEs();

// The records of the last find that found any, which later requests address by index (from
// 0, below the list's count). One per process; closing a library does not clear it.
class OSXServiceFindSession {
 public:
  static OSXServiceFindSession& shared();

  // Takes a reference to the new list and lets the old one go; the same list changes nothing.
  void setRecords(HVServices::IRecordList* records);
  HVServices::IRecordList* records() const { return m_records.get(); }
  bool isValid(std::int64_t index) const;

  // The row of a found record: its first author, year, title, library file name, identifier
  // and record XML, each only when it has one, as UTF-8 text with its NUL.
  void recordInfoForItemAtIndex_as(std::int64_t index, pf::ae::Event& reply);
  // Temporary citations of one found record, or of several (walked in ascending order; the
  // first index past the end ends the walk); the empty text when there is nothing to cite.
  std::wstring unformatedCiteForItemAtIndex(std::int64_t index);
  std::wstring unformatedCiteForItems(const std::set<std::uint64_t>& indexes);
  // The found record as RTF in "Show All Fields" (else in the current style), or the error
  // text; nothing for an index that is not valid or an empty result.
  std::optional<std::string> formatedCiteForItemAtIndex(std::int64_t index);
  // Sorts the found records by year (1), title (2) or author (any other); false without
  // found records or when the engine cannot sort them.
  bool sortRecordsByField_ascending(std::int32_t field, bool ascending);

 private:
  Ovalith::CBasePtr<HVServices::IRecordList> m_records;
};

// The handler itself; answers the request's result code.
pf::ae::Status HandleServiceRequest(const pf::ae::Event& event, pf::ae::Event& reply);
