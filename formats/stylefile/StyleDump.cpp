#include "formats/stylefile/StyleDump.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "formats/stylefile/GenericFieldCatalog.h"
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

  void ListAbbreviation(const std::string& p, const AuthListAbb& a) {
    Line(p + ".abbreviate", std::to_string(a.abbreviate));
    Line(p + ".minAuthors", std::to_string(a.minAuthors));
    Line(p + ".listFirst", std::to_string(a.listFirst));
    Line(p + ".italicAbbreviation", Bool(a.italicAbbreviation));
    Line(p + ".abbreviationText", Text(a.abbreviationText));
    Line(p + ".ellipsisMinAuthors", std::to_string(a.ellipsisMinAuthors));
    Line(p + ".ellipsisListFirst", std::to_string(a.ellipsisListFirst));
    Line(p + ".ellipsisText", Text(a.ellipsisText));
  }

  void Names(const std::string& p, const AuthFmt& f) {
    Line(p + ".initialsFormat", std::to_string(f.initialsFormat));
    Line(p + ".firstAuthorFormat", std::to_string(f.firstAuthorFormat));
    Line(p + ".otherAuthorsFormat", std::to_string(f.otherAuthorsFormat));
    Line(p + ".capitalization", std::to_string(f.capitalization));
    Line(p + ".capitalizeLastNameOnly", Bool(f.capitalizeLastNameOnly));
    for (std::size_t i = 0; i < f.separators.size(); ++i) {
      const AuthSeps& s = f.separators[i];
      const std::string row = p + ".separators[" + std::to_string(i) + "]";
      Line(row, std::to_string(s.minAuthors) + ".." + std::to_string(s.maxAuthors) + " between " +
                    Styled(s.betweenAuthors) + " beforeLast " + Styled(s.beforeLast));
    }
    ListAbbreviation(p + ".listAbbreviation", f.listAbbreviation);
    Line(p + ".repeatedAuthorFormat", std::to_string(f.repeatedAuthorFormat));
    Line(p + ".repeatedAuthorText", Styled(f.repeatedAuthorText));
  }

  void Sort(const std::string& p, const StyleSortRec& s) {
    Line(p + ".sortMode", std::to_string(s.sortMode));
    Line(p + ".count", std::to_string(s.fields.count));
    std::string keys;
    for (int i = 0; i < std::clamp(s.fields.count, 0, SortFieldsRec::kMaxKeys); ++i) {
      const SortByRec& k = s.fields.keys[static_cast<std::size_t>(i)];
      keys += (i ? " " : "") + std::to_string(k.fieldId) + (k.descending ? "-" : "+");
    }
    Line(p + ".keys", keys);
    if (!s.fields.sortText.empty()) Line(p + ".sortText", Text(s.fields.sortText));
  }

  void Substitutions(const std::string& p, const FieldSubstitutions& f) {
    Line(p + ".volumePagesEnabled", Bool(f.volumePagesEnabled));
    Groups(p + ".volumePagesGroups", f.volumePagesGroups);
    Line(p + ".pmcidEnabled", Bool(f.pmcidEnabled));
    Groups(p + ".pmcidGroups", f.pmcidGroups);
    Line(p + ".doiEnabled", Bool(f.doiEnabled));
    Groups(p + ".doiGroups", f.doiGroups);
    Line(p + ".editorTranslatorEnabled", Bool(f.editorTranslatorEnabled));
    Groups(p + ".editorTranslatorGroups", f.editorTranslatorGroups);
  }

  static std::string Bool(bool b) { return b ? "true" : "false"; }

 private:
  std::string m_out;
  GenericFieldCatalog m_catalog;
};

}  // namespace

std::string DumpStyle(const BibStyleRec& s) {
  Dumper d;
  const BibStyleInfoRec& info = s.info;
  d.Line("info.firstInfoText", Dumper::Text(info.firstInfoText));
  d.Line("info.basedOn", Dumper::Text(info.basedOn));
  d.Line("info.category", Dumper::Text(info.category));
  d.Line("info.comments", Dumper::Styled(info.comments));
  d.Line("info.fullName", Dumper::Text(info.fullName));
  d.Line("info.publisher", Dumper::Text(info.publisher));
  d.Line("info.publisherUrl", Dumper::Text(info.publisherUrl));

  const BibFmtRec& b = s.bibliography;
  d.Line("bibliography.titleCapitalization", std::to_string(b.titleCapitalization));
  d.Names("bibliography.authorFormat", b.authorFormat);
  d.Names("bibliography.editorFormat", b.editorFormat);
  d.Templates("bibliography.templates", b.templates);
  d.Groups("bibliography.startWith", b.startWith);
  d.Groups("bibliography.endWith", b.endWith);
  d.Line("bibliography.layout.indent", std::to_string(b.layout.indent));
  d.Sort("bibliography.sort", b.sort);
  d.Line("bibliography.bibliographyOption", Dumper::Bool(b.bibliographyOption));
  d.Substitutions("bibliography.fieldSubstitutions", b.fieldSubstitutions);
  for (std::size_t i = 0; i < b.categories.size(); ++i) {
    const ReferenceGroup& g = b.categories[i];
    std::string types;
    for (std::int32_t t : g.refTypes)
      types += (types.empty() ? "" : " ") + std::to_string(t);
    d.Line("bibliography.categories[" + std::to_string(i) + "]",
           Dumper::Styled(g.heading) + " align " + std::to_string(g.headingAlignment) + " types " +
               types);
  }

  const CitFmtRec& c = s.citation;
  d.Line("citation.citationSeparator", Dumper::Styled(c.citationSeparator));
  d.Line("citation.citationOption", std::to_string(c.citationOption));
  d.Line("citation.useTwoDigitYear", Dumper::Bool(c.useTwoDigitYear));
  d.Templates("citation.templates", c.templates);
  d.Templates("citation.authorYearTemplates", c.authorYearTemplates);
  d.Names("citation.authorFormat", c.authorFormat);
  d.Line("citation.authorYearBeforeLast1", Dumper::Styled(c.authorYearBeforeLast1));
  d.Line("citation.authorYearBeforeLast2", Dumper::Styled(c.authorYearBeforeLast2));
  d.Sort("citation.sort", c.sort);
  d.Line("citation.numberRanges.useNumberRanges", Dumper::Bool(c.numberRanges.useNumberRanges));
  d.Line("citation.numberRanges.rangeSetting", std::to_string(c.numberRanges.rangeSetting));
  d.Line("citation.numberRanges.rangeText", Dumper::Styled(c.numberRanges.rangeText));
  const GroupedRefsRec& g = c.groupedRefs;
  d.Line("citation.groupedRefs.useGroupedRefs", Dumper::Bool(g.useGroupedRefs));
  d.Line("citation.groupedRefs.groupSeparator", Dumper::Styled(g.groupSeparator));
  d.Line("citation.groupedRefs.useLetters", Dumper::Bool(g.useLetters));
  d.Line("citation.groupedRefs.letterStyle", std::to_string(g.letterStyle));
  d.Line("citation.groupedRefs.letterNumberFormat", std::to_string(g.letterNumberFormat));
  d.Line("citation.groupedRefs.letterPrefix", Dumper::Styled(g.letterPrefix));
  d.Line("citation.groupedRefs.letterSuffix", Dumper::Styled(g.letterSuffix));
  d.ListAbbreviation("citation.subsequentAbbreviation", c.subsequentAbbreviation);
  d.Line("citation.abbreviatedCitationMode", std::to_string(c.abbreviatedCitationMode));
  d.Line("citation.overrideAbbreviatedSeparator", Dumper::Bool(c.overrideAbbreviatedSeparator));
  d.Line("citation.abbreviatedSeparator", Dumper::Styled(c.abbreviatedSeparator));
  d.Line("citation.namesInitialsFormat", std::to_string(c.namesInitialsFormat));
  d.Line("citation.ambiguousLetterFormat", std::to_string(c.ambiguousLetterFormat));
  d.Line("citation.ambiguousInitialsFormat", std::to_string(c.ambiguousInitialsFormat));
  d.Line("citation.ambiguousExpandAuthors", Dumper::Bool(c.ambiguousExpandAuthors));
  d.Line("citation.ambiguousTitleFormat", std::to_string(c.ambiguousTitleFormat));

  const FootFmtRec& f = s.footnote;
  d.Line("footnote.includeInBibliography", Dumper::Bool(f.includeInBibliography));
  d.Line("footnote.footnoteFormat", std::to_string(f.footnoteFormat));
  d.Line("footnote.titleCapitalization", std::to_string(f.titleCapitalization));
  d.Line("footnote.footnoteSeparator", Dumper::Styled(f.footnoteSeparator));
  d.Names("footnote.authorFormat", f.authorFormat);
  d.Names("footnote.editorFormat", f.editorFormat);
  d.Templates("footnote.templates", f.templates);
  d.Groups("footnote.startWith", f.startWith);
  d.Groups("footnote.endWith", f.endWith);
  const RepeatRefsRec& r = f.repeatedCitations;
  d.Line("footnote.repeatedCitations.useShortForm", Dumper::Bool(r.useShortForm));
  d.Line("footnote.repeatedCitations.shortFormOption", Dumper::Bool(r.shortFormOption));
  d.Names("footnote.repeatedCitations.shortForm.authorFormat", r.shortForm.authorFormat);
  d.Names("footnote.repeatedCitations.shortForm.editorFormat", r.shortForm.editorFormat);
  d.Line("footnote.repeatedCitations.shortForm.excludeTitle",
         Dumper::Bool(r.shortForm.excludeTitle));
  d.Templates("footnote.repeatedCitations.shortForm.templates", r.shortForm.templates);
  d.Line("footnote.repeatedCitations.repeatedRefFormat", std::to_string(r.repeatedRefFormat));
  d.Line("footnote.repeatedCitations.repeatedRefText", Dumper::Styled(r.repeatedRefText));
  d.Groups("footnote.repeatedCitations.repeatedRefTemplate", r.repeatedRefTemplate);
  d.Line("footnote.repeatedCitations.repeatedSourceFormat", std::to_string(r.repeatedSourceFormat));
  d.Line("footnote.repeatedCitations.repeatedSourceText", Dumper::Styled(r.repeatedSourceText));
  d.Line("footnote.repeatedCitations.reserved",
         Dumper::Bool(r.reservedFlag1) + " " + Dumper::Styled(r.reservedText1) + " " +
             Dumper::Bool(r.reservedFlag2) + " " + Dumper::Styled(r.reservedText2));
  d.Substitutions("footnote.fieldSubstitutions", f.fieldSubstitutions);

  d.Line("punctuationLanguage", std::to_string(s.punctuationLanguage));
  d.Line("pageNumberFormat", std::to_string(s.pageNumberFormat));
  d.Line("journalNames", std::to_string(s.journalNames.format) + " stripPeriods " +
                             Dumper::Bool(s.journalNames.stripPeriods) + " articlesOnly " +
                             Dumper::Bool(s.journalNames.articlesOnly));
  d.Line("anonymousWorks", std::to_string(s.anonymousWorks.authorFormat) + " " +
                               Dumper::Styled(s.anonymousWorks.anonymousText));
  const CWindowRect& w = s.windowRect;
  d.Line("windowRect", std::to_string(w.top) + " " + std::to_string(w.left) + " " +
                           std::to_string(w.bottom) + " " + std::to_string(w.right));
  const ImageFmtRec& im = s.figuresAndTables;
  d.Line("figuresAndTables",
         std::to_string(im.figurePlacement) + " " + std::to_string(im.tablePlacement) + " " +
             std::to_string(im.figureCaption) + " " + std::to_string(im.tableCaption) + " " +
             Dumper::Bool(im.figureSeparateLines) + " " + Dumper::Bool(im.tableSeparateLines) +
             " " + Dumper::Bool(im.periodAfterLabel) + " " + Dumper::Bool(im.periodAfterCaption) +
             " " + std::to_string(im.separationBetween) + " " +
             std::to_string(im.separationFromText) + " " + Dumper::Bool(im.noPageBreak));
  d.Line("sections", std::to_string(s.sections.sectionFormatting) + " " +
                         Dumper::Bool(s.sections.asIfBothButNot));
  return d.Take();
}

}  // namespace Ovalith
