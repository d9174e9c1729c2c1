#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/src/format/CompiledStyle.h"

namespace OZ::Format {

// Styles read for formatting, kept by path and file time: a style is read again when its
// file changed, and Clear() drops them all (the changed-styles notice).
class StyleStore {
 public:
  // A style by path (a text ending in ".ozs" or holding "/") or by name (the user's style
  // folder, then the built-in one); null with a message when it cannot be read.
  std::shared_ptr<const CompiledStyle> Load(const std::wstring& nameOrPath, std::string& error);
  void Clear() { m_styles.clear(); }

 private:
  struct Entry {
    double fileTime = 0;
    std::shared_ptr<const CompiledStyle> style;
  };
  std::map<std::wstring, Entry> m_styles;
};

}  // namespace OZ::Format
