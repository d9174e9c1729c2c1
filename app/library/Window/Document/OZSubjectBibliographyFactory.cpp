/*
 * Holds one starter function for the whole program and calls it with the records. It lives in a
 * function-local static, built at first use, so installing works even during another file's static
 * initialisation.
 */
#include "app/library/Window/Document/OZSubjectBibliographyFactory.h"

#include <utility>

namespace {

OZSubjectBibliographyFactory::Starter& subjectBibliographyStarter() {
  static OZSubjectBibliographyFactory::Starter starter;
  return starter;
}

}  // namespace

void OZSubjectBibliographyFactory::install(Starter starter) {
  subjectBibliographyStarter() = std::move(starter);
}

bool OZSubjectBibliographyFactory::isInstalled() {
  return static_cast<bool>(subjectBibliographyStarter());
}

void OZSubjectBibliographyFactory::doSubjectBibliography(HVServices::IRecordList* records) {
  if (records && subjectBibliographyStarter()) subjectBibliographyStarter()(records);
}
