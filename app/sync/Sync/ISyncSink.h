#pragma once

#include "formats/transfer/ITransferDetails.h"

// What the sync controller hears of each step of web calls (CSyncTask): after the step's
// report, OnTaskComplete; or one OnTaskError.
class ISyncSink {
 public:
  virtual ~ISyncSink() = default;

  virtual void OnTaskComplete() = 0;
  virtual bool OnTaskError(Transfer::error code) = 0;
};
