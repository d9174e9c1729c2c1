#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Failures of the word processor's automation calls: every failing call raises an Error
// carrying the result code that the add-in reports, as the word processor's object model
// does.
namespace pf::word::com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
// The word processor's own codes (facility 10, its error numbers).
inline constexpr HRESULT kBadIndex = static_cast<HRESULT>(0x800A1735u);       // 5941: no such item
inline constexpr HRESULT kObjectDeleted = static_cast<HRESULT>(0x800A16C1u);  // 5825
inline constexpr HRESULT kBadFile = static_cast<HRESULT>(0x800A1066u);        // 4198: cannot open
inline constexpr HRESULT kValueTooLong = static_cast<HRESULT>(0x800A1200u);   // 4608: out of range
inline constexpr HRESULT kProtected = static_cast<HRESULT>(0x800A17ECu);      // 6124: not allowed
inline constexpr HRESULT kCannotUndo = static_cast<HRESULT>(0x800A11FDu);     // 4605: not available

class Error : public std::runtime_error {
 public:
  Error(HRESULT code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

// Raises E_POINTER when an object that must be there is not.
template <class P>
P& required(const P& p) {
  if (!p) throw Error(E_POINTER, "missing object");
  return const_cast<P&>(p);
}

}  // namespace pf::word::com
