/*
 * Turns a style record into lines of text by walking the row tables of StyleLayout instead of
 * naming the members itself. DumpStyle hands the whole record to Dumper::Record, which sends each
 * row through Show to the Value overload for its type. The overloads for a nested record and for a
 * list of records call Record again with a longer path. The lines gather in one string, which Take
 * moves out at the end. A member added to a table shows up here without further code, provided its
 * type has an overload.
 */
#include "formats/stylefile/StyleDump.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "formats/stylefile/GenericFieldCatalog.h"
#include "formats/stylefile/StyleLayout.h"
#include "formats/stylefile/StyleMarkup.h"
#include "formats/stylefile/StyleTemplateText.h"
#include "pf/Utf8.h"

namespace Ovalith {

namespace {

class Dumper {
 public:
  std::string Take() { return std::move(m_out); }

  void Line(const std::string& path, const std::string& value) {
    m_out += path;
    m_out += ": ";
    m_out += value;
    m_out += '\n';
  }

  static std::string Text(std::wstring_view text) {
    std::string out = "\"";
    for (wchar_t w : text) {
      const auto c = static_cast<char32_t>(w);
      if (c == U'\t') {
        out += "\\t";
      } else if (c == U'\r') {
        out += "\\r";
      } else if (c == U'\n') {
        out += "\\n";
      } else if (c == U'\\' || c == U'"') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0xA0 || (c >= 0x7F && c < 0xA0)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
        out += buf;
      } else {
        pf::appendUtf8(out, c);
      }
    }
    return out + "\"";
  }

  static std::string Styled(const CStyledString& text) { return Text(StyleMarkup::Format(text)); }

  static std::string Quotes(const std::vector<std::uint16_t>& quotes) {
    std::string out = "[";
    for (std::size_t i = 0; i < quotes.size(); ++i)
      out += (i ? "," : "") + std::to_string(quotes[i]);
    return out + "]";
  }

  void Groups(const std::string& path, const GroupList& groups) {
    CStyledString text;
    // A field that cannot be named must not stop the dump. The catalog interface reports failures
    // as plain ints, so the handler catches anything and writes a note, and the loop below still
    // lists the items by field number.
    try {
      StyleUtils::GroupsToStyledString(m_catalog, groups, text, CStyledString(L"|"));
      Line(path, Styled(text));
    } catch (...) {
      Line(path, "(items the generic type cannot name)");
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const GroupRec& g = groups[i];
      const std::string item = path + "[" + std::to_string(i) + "]";
      std::string value = "field " + std::to_string(g.fieldId);
      if (g.linked) value += " linked";
      value += " prefix " + Styled(g.prefix) + Quotes(g.prefixQuotes);
      value += " suffix " + Styled(g.suffix) + Quotes(g.suffixQuotes);
      const TextStyle& s = g.style;
      // A style with its four members at zero or empty is left out. Once one of them is set, face
      // and size are both printed, even where one is 0.
      if (s.face || s.size || !s.fontName.empty() || s.charset) {
        value += " style face=" + std::to_string(s.face) + " size=" + std::to_string(s.size);
        if (!s.fontName.empty()) value += " font=" + Text(s.fontName);
        if (s.charset) value += " charset=" + std::to_string(s.charset);
      }
      Line(item, value);
    }
  }

  void Templates(const std::string& path, const TemplateMap& templates) {
    if (templates.empty()) Line(path, "(none)");
    for (const auto& [key, entry] : templates)
      Groups(path + "[" + std::to_string(key) + "]", entry.groups);
  }

  // Every member of a record with a table, in the order of the file.
  template <class R>
  void Record(const std::string& path, const R& record) {
    // The fold over the comma operator runs the rows from left to right, which keeps the lines in
    // table order. The path is empty at the root, so names stand bare there and are joined with a
    // dot further down.
    std::apply(
        [&](const auto&... row) {
          (Show(path.empty() ? row.name : path + "." + row.name, record, row), ...);
        },
        StyleLayout::Rows(std::type_identity<R>{}));
  }

  static std::string Bool(bool b) { return b ? "true" : "false"; }

 private:
  template <class Row>
  void Show(const std::string& path, const typename Row::Record& record, const Row& row) {
    // The choice is made at compile time, so a custom row needs no field member. Custom rows go to
    // SortKeys, so their record has to be a SortFieldsRec.
    if constexpr (Row::kForm == StyleLayout::Form::kCustom)
      SortKeys(path, record);
    else
      Value(path, record.*row.field);
  }

  void SortKeys(const std::string& path, const SortFieldsRec& fields) {
    std::string keys;
    // The clamp keeps a count outside the key array from indexing past it; a count of -1 prints no
    // keys. Field 5 ascending and field 7 descending print as "5+ 7-".
    for (int i = 0; i < std::clamp(fields.count, 0, SortFieldsRec::kMaxKeys); ++i) {
      const SortByRec& k = fields.keys[static_cast<std::size_t>(i)];
      keys += (i ? " " : "") + std::to_string(k.fieldId) + (k.descending ? "-" : "+");
    }
    Line(path, keys);
  }

  void Value(const std::string& path, bool value) { Line(path, Bool(value)); }
  void Value(const std::string& path, std::int16_t value) { Line(path, std::to_string(value)); }
  void Value(const std::string& path, std::int32_t value) { Line(path, std::to_string(value)); }
  void Value(const std::string& path, const std::wstring& value) { Line(path, Text(value)); }
  void Value(const std::string& path, const CStyledString& value) { Line(path, Styled(value)); }
  void Value(const std::string& path, const TemplateMap& value) { Templates(path, value); }
  void Value(const std::string& path, const GroupList& value) { Groups(path, value); }
  void Value(const std::string& path, const std::vector<std::int32_t>& value) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i)
      out += (i ? "," : "") + std::to_string(value[i]);
    Line(path, out + "]");
  }
  template <StyleLayout::HasRows T>
  void Value(const std::string& path, const T& value) {
    Record(path, value);
  }
  // The constraint leaves lists of numbers to the overload above. An empty list still gets a line,
  // so the member is not missing from the dump.
  template <StyleLayout::HasRows T>
  void Value(const std::string& path, const std::vector<T>& value) {
    if (value.empty()) Line(path, "(none)");
    for (std::size_t i = 0; i < value.size(); ++i)
      Record(path + "[" + std::to_string(i) + "]", value[i]);
  }

  std::string m_out;
  GenericFieldCatalog m_catalog;
};

}  // namespace

std::string DumpStyle(const BibStyleRec& s) {
  Dumper d;
  d.Record("", s);
  return d.Take();
}

}  // namespace Ovalith
