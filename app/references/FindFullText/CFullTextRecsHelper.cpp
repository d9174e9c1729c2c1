#include "app/references/FindFullText/CFullTextRecsHelper.h"

CFullTextRecsHelper::~CFullTextRecsHelper() {
  // The scheduler keeps no sink that is gone.
  CFindFullTextTasks::CancelTasksForSink(this);
}

void CFullTextRecsHelper::AddToSearchAutogroup(HVServices::IRecordList*) {}
