#pragma once

#include <map>
#include <string>

namespace Ovalith {

// An element's attributes by name, ordered by name; at most one value per name.
class CAttributes {
 public:
  using map_type = std::map<std::wstring, std::wstring>;
  using const_iterator = map_type::const_iterator;

  // The value, or an emptied output when there is no such attribute; true when the
  // output is non-empty.
  bool get(const std::wstring& name, std::wstring& value) const;

  // Adds the pair unless the name is already there (the first value stays); true
  // when it was added.
  bool set(const std::wstring& name, const std::wstring& value);
  bool set(const wchar_t* name, const wchar_t* value);

  void clear() { m_attributes.clear(); }
  bool empty() const { return m_attributes.empty(); }
  std::size_t size() const { return m_attributes.size(); }
  const_iterator begin() const { return m_attributes.begin(); }
  const_iterator end() const { return m_attributes.end(); }

 private:
  map_type m_attributes;
};

}  // namespace Ovalith
