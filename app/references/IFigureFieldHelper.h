#pragma once

#include <string>

// What merging a synced record needs of the reference editor's helper for the
// figure field (CImageFieldHelper of reference editing, which implements
// this): its revert value, the field text as last read from the library.
class IFigureFieldHelper {
 public:
  virtual ~IFigureFieldHelper() = default;
  virtual void SetRevertFrame(const std::wstring& fieldText) = 0;
};
