/*
 * Writes a window or a view tree as plain text, one line per view, indented two spaces per level.
 * A view's line holds its class name, quoted identifier and frame, then a hidden mark and its own
 * title, value or orientation where it has one. dumpViewTree walks the subviews recursively;
 * dumpWindow writes a line for the window and shifts the content view's tree one level in below
 * it. Quoting escapes line breaks, so a name cannot split a line.
 */
#include "pf/ui/ViewTreeDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "pf/ui/Button.h"
#include "pf/ui/Control.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TabView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace pf {

namespace {

std::string dumpClassName(const std::type_info& type) {
  int status = 0;
  // The demangler returns a malloc'd buffer, so the pointer frees it with std::free; when
  // demangling fails the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string dumpNumber(double v) {
  if (v == 0) v = 0;  // no "-0"
  char text[64];
  // Within 1e-9 of a whole number no decimals are printed; otherwise three are, and the loop below
  // drops trailing zeros: 2.5 becomes "2.500", then "2.5".
  if (std::fabs(v - std::round(v)) < 1e-9)
    std::snprintf(text, sizeof text, "%.0f", std::round(v));
  else
    std::snprintf(text, sizeof text, "%.3f", v);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string dumpQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string dumpRect(const Rect& r) {
  return dumpNumber(r.minX()) + " " + dumpNumber(r.minY()) + " " + dumpNumber(r.width()) + " " +
         dumpNumber(r.height());
}

// What a view shows of its own: a title, a value, or the arrangement of its panes.
std::string dumpShown(const View& view) {
  // The first match wins, so a control that is also a Button shows its title here, not its object
  // value.
  if (auto* button = dynamic_cast<const Button*>(&view))
    return " title " + dumpQuoted(button->title().displayUtf8());
  if (auto* segments = dynamic_cast<const SegmentedControl*>(&view))
    return " value " + dumpQuoted(std::to_string(segments->selectedSegment()));
  if (auto* control = dynamic_cast<const Control*>(&view)) {
    if (control->objectValue().isNull()) return {};
    return " value " + dumpQuoted(control->stringValue().displayUtf8());
  }
  if (auto* split = dynamic_cast<const SplitView*>(&view))
    return split->isVertical() ? " vertical" : " horizontal";
  if (auto* tabs = dynamic_cast<const TabView*>(&view)) {
    TabViewItem* item = tabs->selectedTabViewItem();
    return " value " + dumpQuoted(item ? item->identifier() : std::string());
  }
  return {};
}

void dumpInto(const View& view, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += dumpClassName(typeid(view));
  out += " " + dumpQuoted(view.identifier()) + " " + dumpRect(view.frame());
  if (view.isHidden()) out += " hidden";
  out += dumpShown(view);
  out += "\n";
  for (const auto& sub : view.subviews())
    dumpInto(*sub, depth + 1, out);
}

}  // namespace

std::string dumpViewTree(const View& root) {
  std::string out;
  dumpInto(root, 0, out);
  return out;
}

std::string dumpWindow(const Window& window) {
  std::string out = "window " + dumpRect(window.frame()) + " title " +
                    dumpQuoted(window.title().displayUtf8()) + "\n";
  if (View* content = window.contentView()) {
    std::string tree = dumpViewTree(*content);
    // The content view one level in, under the window's line.
    std::size_t start = 0;
    // Each line of the tree ends in a newline, so find succeeds and the +1 carries it along.
    while (start < tree.size()) {
      std::size_t end = tree.find('\n', start);
      out += "  " + tree.substr(start, end - start + 1);
      start = end + 1;
    }
  }
  return out;
}

}  // namespace pf
