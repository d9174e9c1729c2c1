/*
 * Cleans text and adjusts file name extensions. The text functions walk UTF-16 units and build a
 * new string; the file name functions both rely on lastExtension to decide what counts as an
 * extension, and compare extensions without regard to case.
 */
#include "app/core/Window/OZStringExtensions.h"

#include <strings.h>

#include "pf/Unicode.h"

namespace {

bool isNewlineUnit(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

bool isWhitespaceOrNewlineUnit(char16_t c) {
  return isNewlineUnit(c) || c == u' ' || c == u'\t' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The extension of the last path component without its dot ("" for none).
std::string lastExtension(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder, and one that starts the last component marks
  // a hidden file, so "a.b/c" and ".profile" have no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return {};
  return name.substr(dot + 1);
}

}  // namespace

// Each run of white space becomes one space, and runs at either end vanish. A hyphen directly
// before a line break is taken as a split word and joined: "foo-\n bar" gives "foobar", while
// "foo- \nbar" gives "foo- bar" because a space ends the word first.
pf::String OZStringExtensions::collapsingWhitespaceAndNewlines(const pf::String& s) {
  std::u16string out;
  out.reserve(s.length());
  bool inWord = false, afterHyphen = false;
  for (char16_t c : s.units()) {
    if (!isWhitespaceOrNewlineUnit(c)) {
      out += c;
      afterHyphen = c == u'-';
      inWord = true;
    } else if (inWord) {
      if (afterHyphen && isNewlineUnit(c))
        out.pop_back();
      else
        out += u' ';
      // Cleared so that the rest of the run adds nothing.
      inWord = afterHyphen = false;
    }
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return pf::String(std::move(out));
}

pf::String OZStringExtensions::removingAliens(const pf::String& s) {
  const std::u16string& u = s.units();
  std::u16string out;
  bool removed = false;
  for (std::size_t i = 0; i < u.size(); ++i) {
    char16_t c = u[i];
    if (pf::isLeadSurrogate(c) && i + 1 < u.size() && pf::isTrailSurrogate(u[i + 1])) {
      char32_t cp = pf::surrogatePairValue(c, u[i + 1]);
      // From here up lie the private use planes 15 and 16.
      if (cp >= 0xF0000) {
        removed = true;
      } else {
        out += c;
        out += u[i + 1];
      }
      // Skips the second half of the pair, which would otherwise be met again as a lone surrogate.
      ++i;
    } else if (pf::isSurrogate(c) || (c >= 0xE000 && c <= 0xF8FF)) {
      // Half a pair on its own, or a private use character of the basic plane.
      removed = true;
    } else {
      out += c;
    }
  }
  return removed ? pf::String(std::move(out)) : s;
}

// Takes off one extension at most: "a.tar.gz" with both "gz" and "tar" listed gives "a.tar".
std::string OZStringExtensions::deletingPathExtensions(const std::string& name,
                                                       const std::vector<std::string>& extensions) {
  std::string ext = lastExtension(name);
  if (ext.empty()) return name;
  for (const auto& e : extensions)
    if (::strcasecmp(e.c_str(), ext.c_str()) == 0)
      return name.substr(0, name.size() - ext.size() - 1);
  return name;
}

std::string OZStringExtensions::ensuringPathExtension(const std::string& name,
                                                      const std::string& extension,
                                                      const std::vector<std::string>& toRemove) {
  // "Paper.PDF" stays as it is when "pdf" is wanted. Otherwise "notes.txt" becomes "notes.pdf" if
  // "txt" is in toRemove, and "notes.txt.pdf" if not.
  if (::strcasecmp(lastExtension(name).c_str(), extension.c_str()) == 0) return name;
  return deletingPathExtensions(name, toRemove) + "." + extension;
}
