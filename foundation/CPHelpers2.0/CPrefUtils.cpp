/*
 * Forwards each preference read and write to the _CNativePrefs function of the same name and keeps
 * no state of its own. The string reads collect their result in a local string and return it by
 * value, while the rest pass the native answer straight back.
 */
#include "foundation/CPHelpers2.0/CPrefUtils.h"

#include "foundation/CPHelpers2.0/_CNativePrefs.h"

namespace Ovalith::CP {

using Private::_CNativePrefs;

bool CPrefUtils::read_bool(const keys& k, bool def, bool stringForm) {
  return _CNativePrefs::read_bool(k, def, stringForm);
}

int CPrefUtils::read_number(const keys& k, int def) {
  return _CNativePrefs::read_number(k, def);
}

std::wstring CPrefUtils::read_string(const keys& k, const wchar_t* def, bool flag) {
  std::wstring out;
  _CNativePrefs::read_string(k, def, flag, out);
  return out;
}

std::wstring CPrefUtils::read_encrypted(const keys& k, const wchar_t* def) {
  // Starts empty, so the caller gets empty text if the native read writes nothing.
  std::wstring out;
  _CNativePrefs::read_encrypted(k, def, out);
  return out;
}

std::size_t CPrefUtils::read_list(const keys& k, std::vector<std::wstring>& list) {
  // The caller's own list is passed on, so its existing elements are visible to the native read.
  return _CNativePrefs::read_list(k, list);
}

bool CPrefUtils::write_bool(const keys& k, bool value, bool stringForm) {
  return _CNativePrefs::write_bool(k, value, stringForm);
}

bool CPrefUtils::write_number(const keys& k, int value) {
  return _CNativePrefs::write_number(k, value);
}

bool CPrefUtils::write_string(const keys& k, const wchar_t* value, bool flag) {
  return _CNativePrefs::write_string(k, value, flag);
}

bool CPrefUtils::write_encrypted(const keys& k, const wchar_t* value) {
  // Nothing is caught here, so an exception from the native write reaches the caller.
  return _CNativePrefs::write_encrypted(k, value);
}

bool CPrefUtils::write_list(const keys& k, const std::vector<std::wstring>& list) {
  return _CNativePrefs::write_list(k, list);
}

}  // namespace Ovalith::CP
