/*
 * Turns an HTML help page into plain text and shows it in a small window when the page could not
 * be opened. HelpTextWindow::offer asks the user first, then reads the page, creates or reuses the
 * window held in the runtime's slot, and puts the result of textOfPage into its text view.
 * HelpTextWindow::shown looks at the same slot and reports the window only while it is open.
 */
#include "app/core/Window/HelpTextWindow.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/core/Common/Text/LocalString.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextView.h"

namespace {

constexpr double kHelpTextWidth = 560;
constexpr double kHelpTextHeight = 480;

// The one help text window of the runtime.
struct HelpTextSlot {
  pf::Ref<pf::Window> window;
};

HelpTextSlot& helpTextSlot() {
  return pf::Runtime::current().obtain<HelpTextSlot>(
      [] { return std::make_shared<HelpTextSlot>(); });
}

pf::String helpLocalized(const char* key) {
  return pf::String::literal(Common::LocalString(key));
}

// The elements that end a line of the text.
bool endsHelpLine(const std::string& tag) {
  for (const char* block : {"h1", "h2", "h3", "h4", "p", "li", "br", "ul", "ol", "div", "title"})
    if (tag == block) return true;
  return false;
}

// A name that is not known here is written back with its & and ;, so "&copy;" shows up unchanged
// rather than vanishing.
void putHelpEntity(const std::string& name, std::string& out) {
  if (name == "amp")
    out += '&';
  else if (name == "lt")
    out += '<';
  else if (name == "gt")
    out += '>';
  else if (name == "quot")
    out += '"';
  else if (name == "apos" || name == "#39")
    out += '\'';
  else if (name == "nbsp")
    out += ' ';
  else
    out += "&" + name + ";";
}

}  // namespace

// One pass over the markup: each turn of the loop consumes a tag, a named character or a single
// byte, and looks at the end of out to decide whether a break or a space is still needed.
std::string HelpTextWindow::textOfPage(const std::string& html) {
  std::string out;
  bool inHead = false;
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t end = html.find('>', i);
      // A "<" that is never closed ends the text here; what follows it is dropped.
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.erase(0, 1);
      // Attributes and a trailing slash are cut off, so "br/" is read as "br". The leading slash
      // has to be gone by now, or a closing tag would come out empty.
      tag = tag.substr(0, tag.find_first_of(" \t\r\n/"));
      for (char& t : tag)
        t = static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
      // Everything up to the closing head tag is skipped, including the page's title.
      if (tag == "head") inHead = !closing;
      // Opening and closing tags both break the line, but only if it is not broken yet: "</p><p>"
      // gives one line break.
      if (!inHead && endsHelpLine(tag) && !out.empty() && out.back() != '\n') out += '\n';
      // A heading stands apart from what goes before it.
      if (!inHead && !closing && tag.size() == 2 && tag[0] == 'h' && !out.empty() &&
          out.compare(out.size() - std::min<std::size_t>(out.size(), 2), 2, "\n\n") != 0)
        out += '\n';
      if (!inHead && !closing && tag == "li") out += "- ";
      i = end + 1;
      continue;
    }
    if (inHead) {
      ++i;
      continue;
    }
    if (c == '&') {
      const std::size_t end = html.find(';', i);
      // Limits the name to 8 characters. Without a semicolon that near, the & is taken as ordinary
      // text.
      if (end != std::string::npos && end - i < 10) {
        putHelpEntity(html.substr(i + 1, end - i - 1), out);
        i = end + 1;
        continue;
      }
    }
    // Runs of white space in the markup are one space; lines come from the elements.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // White space is dropped at the start, after a line break and after the "- " of a list item.
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else {
      out += c;
    }
    ++i;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return out;
}

void HelpTextWindow::offer(const std::filesystem::path& page) {
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(helpLocalized("Refloom could not open its help"));
  std::string informative = Common::LocalString(
      "No program to show web pages was found to open the help page %@. You can read the help "
      "in Refloom instead.");
  // The path goes in after translation; a translated text without the placeholder is shown as it
  // is.
  if (const std::size_t at = informative.find("%@"); at != std::string::npos)
    informative.replace(at, 2, page.string());
  alert->setInformativeText(pf::String::fromUtf8(informative).value_or(pf::String()));
  (void)alert->addButtonWithTitle(helpLocalized(kShowTextButton));
  (void)alert->addButtonWithTitle(helpLocalized("Close"));
  // Any answer but 1000 ends here, before the file is read or a window made.
  if (alert->runModal() != 1000) return;

  std::ifstream in(page, std::ios::binary);
  std::ostringstream html;
  // A page that cannot be read leaves html empty, and the window then opens without text.
  html << in.rdbuf();
  HelpTextSlot& slot = helpTextSlot();
  // A closed window is replaced by a new one, while an open one is kept and only gets new text
  // below.
  if (!slot.window || slot.window->isClosed()) {
    slot.window = pf::make<pf::Window>(pf::Rect(0, 0, kHelpTextWidth, kHelpTextHeight));
    slot.window->setTitle(helpLocalized("Refloom Help"));
    auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, kHelpTextWidth, kHelpTextHeight));
    scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    auto text = pf::make<pf::TextView>(pf::Rect(0, 0, kHelpTextWidth, kHelpTextHeight));
    // The visit below finds the view by this identifier, so both places must use the same word.
    text->setIdentifier("helpText");
    text->setEditable(false);
    text->setAutoresizingMask(pf::View::WidthSizable);
    scroll->setDocumentView(text);
    slot.window->contentView()->addSubview(scroll);
    slot.window->center();
  }
  slot.window->contentView()->visit([&](pf::View& v) {
    if (auto* text = dynamic_cast<pf::TextView*>(&v); text && v.identifier() == "helpText")
      text->setString(pf::String::fromUtf8(textOfPage(html.str())).value_or(pf::String()));
  });
  slot.window->makeKeyAndOrderFront();
}

pf::Window* HelpTextWindow::shown() {
  pf::Window* window = helpTextSlot().window.get();
  return window && !window->isClosed() ? window : nullptr;
}
