#pragma once

#include <functional>

#include "HVServices/IRecordList.h"

// Where the Subject Bibliography command hands its references: the subject bibliography
// belongs to the term lists' own windows, which install the starter here. Until then the
// command is disabled.
class OZSubjectBibliographyFactory {
 public:
  using Starter = std::function<void(HVServices::IRecordList* records)>;
  // Null removes the starter.
  static void install(Starter starter);
  static bool isInstalled();
  // Starts the subject bibliography for the references; nothing without a starter.
  static void doSubjectBibliography(HVServices::IRecordList* records);
};
