#pragma once

#include "mfc/CArchive.h"
#include "mfc/CObject.h"

// Makes one value serialisable: reads it when the archive is loading and writes
// it otherwise, with the value's archive operators. The value is not owned.
template <class T>
class TObject : public CObject {
 public:
  explicit TObject(T& value) : m_pValue(&value) {}
  ~TObject() override = default;

  void Serialize(CArchive& archive) override {
    if (archive.IsStoring()) {
      archive << *m_pValue;
    } else {
      archive >> *m_pValue;
    }
  }

 private:
  T* m_pValue;
};
