#include "formats/transfer/ITransferDetailsImp.h"

#include <cwchar>

#include "HVServices/IStringImp.h"
#include "HVServices/IWideStringImp.h"
#include "pf/TextConversion.h"

namespace Transfer {

namespace {

// Hands a new object to an owning slot: the slot keeps one reference to what it holds.
template <class Interface>
void storeInSlot(Interface** slot, Interface* made) {
  if (made == *slot) return;
  made->AddRef();
  if (*slot) (*slot)->Release();
  *slot = made;
}

// The text's leading base-10 number (blanks and a sign allowed before it); 0 without one.
// Read unsigned so that the text of any address comes back whole; a sign negates as the
// signed reading would.
std::uint64_t leadingNumber(const std::wstring& text) {
  return std::wcstoull(text.c_str(), nullptr, 10);
}

}  // namespace

ITransferDetailsImp* ITransferDetailsImp::CreateInstance() {
  return new Ovalith::CBaseObject<ITransferDetailsImp>();
}

ITransferDetailsImp* ITransferDetailsImp::Copy() const {
  ITransferDetailsImp* copy = CreateInstance();
  copy->m_values = m_values;
  return copy;
}

const std::wstring* ITransferDetailsImp::lookup(const wchar_t* key) const {
  auto it = m_values.find(key ? key : L"");
  return it == m_values.end() ? nullptr : &it->second;
}

// The bag's calls let nothing through. Only memory can run out in them, and a call that runs
// out answers errBadValue: the bag cannot take or give the value, and nothing more can be done.
std::int32_t ITransferDetailsImp::GetInfo(const char* key, HVServices::IString** value) noexcept {
  try {
    const std::wstring* text = lookup(pf::utf8ToWideReplacing(key ? key : "").c_str());
    if (!text) return errNoSuchKey;
    if (!value) return errBadValue;
    HVServices::IStringImp* made =
        HVServices::IStringImp::CreateInstance(pf::wideToUtf8Replacing(*text).c_str());
    if (!made) return errBadValue;
    storeInSlot<HVServices::IString>(value, made);
    return errNone;
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::GetInfo(const wchar_t* key,
                                          HVServices::IWideString** value) noexcept {
  try {
    const std::wstring* text = lookup(key);
    if (!text) return errNoSuchKey;
    if (!value) return errBadValue;
    HVServices::IWideStringImp* made = HVServices::IWideStringImp::CreateInstance(text->c_str());
    if (!made) return errBadValue;
    storeInSlot<HVServices::IWideString>(value, made);
    return errNone;
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::GetInfo(const wchar_t* key, std::int64_t& value) noexcept {
  try {
    const std::wstring* text = lookup(key);
    if (!text) return errNoSuchKey;
    value = static_cast<std::int64_t>(leadingNumber(*text));
    return errNone;
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::GetInfo(const wchar_t* key, void** value) noexcept {
  try {
    const std::wstring* text = lookup(key);
    if (!text) return errNoSuchKey;
    if (!value) return errBadValue;
    *value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(leadingNumber(*text)));
    return errNone;
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::SetInfo(const char* key, const char* value) noexcept {
  try {
    const std::wstring wideKey = pf::utf8ToWideReplacing(key ? key : "");
    const std::wstring wideValue = pf::utf8ToWideReplacing(value ? value : "");
    return static_cast<ITransferDetails*>(this)->SetInfo(wideKey.c_str(), wideValue.c_str());
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::SetInfo(const wchar_t* key, const wchar_t* value) noexcept {
  try {
    m_values[key ? key : L""] = value ? value : L"";
    return errNone;
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::SetInfo(const wchar_t* key, void* value) noexcept {
  try {
    const std::wstring text =
        std::to_wstring(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(value)));
    return static_cast<ITransferDetails*>(this)->SetInfo(key, text.c_str());
  } catch (...) {
    return errBadValue;
  }
}

std::int32_t ITransferDetailsImp::SetInfo(const wchar_t* key, std::int64_t value) noexcept {
  try {
    const std::wstring text = std::to_wstring(static_cast<long>(value));
    return static_cast<ITransferDetails*>(this)->SetInfo(key, text.c_str());
  } catch (...) {
    return errBadValue;
  }
}

}  // namespace Transfer
