#pragma once

#include <atomic>
#include <string>

#include "pf/ole/Types.h"

// A shared, reference-counted holder of a BSTR with copies of its text made
// on first use: wide (UTF-32) and narrow (UTF-8). Allocation failures throw
// _com_error with E_OUTOFMEMORY.
class _bstr_t {
 public:
  class Data_t {
   public:
    explicit Data_t(pf::ole::BSTR owned) : m_wstr(owned) {}
    ~Data_t();
    Data_t(const Data_t&) = delete;
    Data_t& operator=(const Data_t&) = delete;

    void AddRef() { ++m_RefCount; }
    void Release();
    pf::ole::BSTR GetBSTR() const { return m_wstr; }
    // The UTF-32 text, made on first use and kept.
    const wchar_t* GetWString() const;
    const char* GetString() const;

   private:
    pf::ole::BSTR m_wstr;
    mutable std::wstring* m_wide = nullptr;
    mutable std::string* m_narrow = nullptr;
    std::atomic<int> m_RefCount{1};
  };

  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& other) noexcept;
  _bstr_t(const wchar_t* text);  // NOLINT(google-explicit-constructor)
  _bstr_t(const char* utf8);     // NOLINT(google-explicit-constructor)
  // copy false takes ownership of b.
  _bstr_t(pf::ole::BSTR b, bool copy);
  ~_bstr_t();
  _bstr_t& operator=(const _bstr_t& other) noexcept;

  // A new holder with a string of both texts; the old holder is released.
  _bstr_t& operator+=(const _bstr_t& other);
  friend _bstr_t operator+(const _bstr_t& a, const _bstr_t& b);

  operator const wchar_t*() const;  // NOLINT(google-explicit-constructor) null when empty
  operator const char*() const;     // NOLINT(google-explicit-constructor) null when empty
  bool operator!() const { return GetBSTR() == nullptr; }
  bool operator==(const _bstr_t& other) const;
  bool operator!=(const _bstr_t& other) const { return !(*this == other); }

  pf::ole::BSTR GetBSTR() const { return m_Data == nullptr ? nullptr : m_Data->GetBSTR(); }
  // A new string the caller frees.
  [[nodiscard]] pf::ole::BSTR copy() const;
  unsigned length() const;

 private:
  Data_t* m_Data = nullptr;
};
