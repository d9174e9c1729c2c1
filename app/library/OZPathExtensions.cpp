/*
 * Takes UTF-16 paths apart and swaps their extensions purely as text, without looking at the disk.
 * The public functions rest on two searches, one for the slash before the last component and one
 * for the dot within it. A path that lacks what is searched for comes back whole, or as an empty
 * extension.
 */
#include "app/library/OZPathExtensions.h"

namespace Refloom {

namespace {

// Trailing slashes are stepped over first: in "a/b/" the search starts at the "b" and answers 1. A
// lone "/" is kept and answers 0.
std::size_t lastSlash(const std::u16string& s) {
  std::size_t end = s.size();
  while (end > 1 && s[end - 1] == u'/')
    --end;
  const std::size_t slash = s.rfind(u'/', end == 0 ? 0 : end - 1);
  return slash;
}

// Where the extension's dot is in the last component, or npos.
std::size_t extensionDot(const std::u16string& s) {
  const std::size_t slash = lastSlash(s);
  const std::size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  // The search covers the whole path, so a dot in a folder's name must be ruled out: in "a.b/c"
  // the dot is at 1 but the component starts at 4. A closing dot, as in "name.", is no extension
  // either.
  const std::size_t dot = s.rfind(u'.');
  // A name that only begins with a dot (".ozk") has no extension.
  if (dot == std::u16string::npos || dot <= start || dot + 1 >= s.size())
    return std::u16string::npos;
  return dot;
}

char16_t fold(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

bool sameExtension(const pf::String& a, const pf::String& b) {
  const auto& x = a.units();
  const auto& y = b.units();
  // Equal lengths are settled first, which lets the loop index both strings by one counter.
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (fold(x[i]) != fold(y[i])) return false;
  return true;
}

pf::String pathExtension(const pf::String& path) {
  const std::u16string& s = path.units();
  const std::size_t dot = extensionDot(s);
  return dot == std::u16string::npos ? pf::String() : pf::String(s.substr(dot + 1));
}

pf::String stringByDeletingPathExtension(const pf::String& path) {
  const std::u16string& s = path.units();
  const std::size_t dot = extensionDot(s);
  return dot == std::u16string::npos ? path : pf::String(s.substr(0, dot));
}

pf::String lastPathComponent(const pf::String& path) {
  const std::u16string& s = path.units();
  const std::size_t slash = lastSlash(s);
  return slash == std::u16string::npos ? path : pf::String(s.substr(slash + 1));
}

pf::String stringByEnsuringPathExtension_extensionsToRemove(
    const pf::String& path, const pf::String& extension, const std::vector<pf::String>& toRemove) {
  const pf::String current = pathExtension(path);
  if (!current.empty() && sameExtension(current, extension)) return path;
  pf::String base = path;
  for (const pf::String& candidate : toRemove)
    if (!current.empty() && sameExtension(current, candidate)) {
      // At most one extension goes: with "zip" listed and "ozk" wanted, "a.tar.zip" becomes
      // "a.tar.ozk", while an unlisted one stays, "a.b" becoming "a.b.ozk".
      base = stringByDeletingPathExtension(path);
      break;
    }
  return base + pf::String(u".") + extension;
}

}  // namespace Refloom
