#pragma once

#include "mfc/CString.h"

// The add-in as an application object: its name.
class CApplication {
 public:
  void SetAppName(const CString& name) { m_strAppName = name; }
  const CString& GetAppName() const { return m_strAppName; }

 private:
  CString m_strAppName;
};

// Made when the add-in loads.
extern CApplication theApp;
