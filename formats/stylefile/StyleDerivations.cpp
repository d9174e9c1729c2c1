/*
 * Fills in members of a style from other members that were read earlier: field substitutions, the
 * Author (Year) template and separators, the short form's author and editor settings, and the
 * repeated-citation template. The Derive functions overwrite their targets in place, so they have
 * to run after their sources are read and not again over a value the file supplied. Edits of a
 * prefix share one pattern: ShowQuotes on a copy, a change to the text, then HideQuotes on the
 * result. DeriveRepeatedCitationTemplate sends the page items it picks through
 * FixSeparatingPunctuation.
 */
#include "formats/stylefile/StyleDerivations.h"

#include <algorithm>
#include <string_view>

#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleQuotes.h"

namespace Ovalith {

namespace {

using namespace StyleFields;

constexpr wchar_t kNoBreakSpace = 0x00A0;

struct PrefixPattern {
  const wchar_t* pattern;
  const wchar_t* replacement;
};

// Tried in this order; "^" separates the singular from the plural form.
constexpr PrefixPattern prefixPatterns[10] = {
    {L"Ed.^Eds.", L"Ed. and trans. by"},      {L"ed.^eds.", L"ed. and trans. by"},
    {L"ed.^eds", L"ed. and trans. by"},       {L"Edited", L"Edited and translated by"},
    {L"edited", L"edited and translated by"}, {L"Ed.", L"Ed. and trans. by"},
    {L"ed.", L"ed. and trans. by"},           {L"Translated", L"Translated and edited by"},
    {L"Trans.", L"Trans. and ed. by"},        {L"trans.", L"trans. and ed. by"},
};

const GroupList* ItemsOf(const TemplateMap& templates, std::int16_t key) {
  auto it = templates.find(key);
  return it == templates.end() ? nullptr : &it->second.groups;
}

bool Holds(const GroupList& items, std::int32_t fieldId) {
  return std::any_of(items.begin(), items.end(),
                     [&](const GroupRec& g) { return g.fieldId == fieldId; });
}

// The character classes of the "C" locale: ASCII white space and punctuation.
bool IsCSpace(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r');
}
bool IsCPunct(wchar_t c) {
  return c > L' ' && c < 0x7F &&
         !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'));
}

// The first occurrence of "&" replaced by "and", styles kept around it.
CStyledString AndForAmpersand(const CStyledString& text) {
  CStyledString out = text;
  const std::size_t at = out.text.find(L'&');
  if (at != std::wstring::npos)
    out.Replace(static_cast<int>(at), static_cast<int>(at) + 1, L"and", 3);
  return out;
}

}  // namespace

GroupRec MakeDefaultSubstitutionGroup(std::int32_t fieldId) {
  GroupRec item;
  item.fieldId = fieldId;
  item.linked = true;
  item.prefix = CStyledString(L", ");
  return item;
}

GroupList SubstituteField(const GroupList& items, std::int32_t sourceField,
                          std::int32_t targetField) {
  for (const GroupRec& item : items) {
    if (item.fieldId != sourceField) continue;
    // The copy keeps the source item's prefix, suffix and linked flag; only the field and the
    // style change. Later items with the source field are not looked at.
    GroupRec copy = item;
    copy.fieldId = targetField;
    copy.style = TextStyle{};
    return {copy};
  }
  return {MakeDefaultSubstitutionGroup(targetField)};
}

FieldSubstitutions MakeDefaultFieldSubstiutions(const TemplateMap& templates) {
  static const GroupList kNone;
  const GroupList* t0 = ItemsOf(templates, 0);
  const GroupList* t1 = ItemsOf(templates, 1);
  // The map may lack key 0 or 1. An empty list then stands in, and the substitutions built from it
  // fall back to their default items.
  const GroupList& first = t0 ? *t0 : kNone;
  const GroupList& second = t1 ? *t1 : kNone;

  FieldSubstitutions out;
  out.volumePagesGroups = SubstituteField(first, kPages, kDoi);
  out.pmcidGroups = SubstituteField(first, kPmcid, kNihmsid);
  out.doiGroups = SubstituteField(first, kDoi, kUrl);
  // An editor's wording is reused only when the template of key 1 has both a translator and an
  // editor. The first editor or secondary author item whose prefix matches a pattern becomes the
  // single item of the result. When no prefix matches, the result keeps its initial value, and the
  // default of the else branch is not used.
  if (Holds(second, kTranslator) && Holds(second, kEditor)) {
    for (const GroupRec& item : second) {
      if (item.fieldId != kEditor && item.fieldId != kSecondaryAuthor) continue;
      CStyledString prefix = item.prefix;
      ShowQuotes(prefix, item.prefixQuotes);
      bool matched = false;
      // The patterns with both singular and plural have to come before the short ones. With "Ed."
      // first, "(Ed.^Eds.)" would turn into "(Ed. and trans. by^Eds.)"; with "Ed.^Eds." first it
      // becomes "(Ed. and trans. by)".
      for (const PrefixPattern& p : prefixPatterns) {
        const std::size_t at = prefix.text.find(p.pattern);
        if (at == std::wstring::npos) continue;
        const std::wstring_view pattern(p.pattern);
        const std::wstring_view replacement(p.replacement);
        prefix.Replace(static_cast<int>(at), static_cast<int>(at + pattern.size()),
                       replacement.data(), static_cast<int>(replacement.size()));
        GroupRec copy = item;
        copy.prefix = prefix;
        HideQuotes(copy.prefix, copy.prefixQuotes);
        out.editorTranslatorGroups = {copy};
        matched = true;
        break;
      }
      if (matched) break;
    }
  } else {
    GroupRec item;
    item.fieldId = kTranslator;
    item.linked = true;
    item.prefix = CStyledString(L", edited and translated by ");
    out.editorTranslatorGroups = {item};
  }
  return out;
}

void DeriveAuthorYearTemplate(CitFmtRec& citation) {
  WtFmtRec& generic = citation.templates[kGenericTemplate];
  // Set before the copy so that both templates carry the type, even when the lookup above has just
  // created the entry.
  generic.refType = kGenericTemplate;
  WtFmtRec& authorYear = citation.authorYearTemplates[kGenericTemplate];
  authorYear = generic;

  GroupList& items = authorYear.groups;
  if (items.empty()) return;
  // The template already opens with a bare author, so the plain copy of the generic template
  // stands.
  if (items.front().fieldId == kAuthor && items.front().prefix.IsEmpty()) return;

  GroupRec lead;
  lead.fieldId = kAuthor;
  const wchar_t nbsp[] = {kNoBreakSpace, 0};
  lead.suffix = CStyledString(nbsp);
  auto author = std::find_if(items.begin(), items.end(),
                             [](const GroupRec& g) { return g.fieldId == kAuthor; });
  if (author != items.end()) {
    lead.style = author->style;
    if (!author->prefix.IsEmpty()) {
      CStyledString prefix = author->prefix;
      ShowQuotes(prefix, author->prefixQuotes);
      // The old prefix separated the author from what stood before it. With the author moved to
      // the front, it has to follow the name instead: Year, then Author with prefix ", " becomes
      // Author with the suffix no-break space plus ", ", then Year.
      lead.suffix = lead.suffix + prefix;
      HideQuotes(lead.suffix, lead.suffixQuotes);
    }
    // The style and prefix are taken before this point, because the erase ends the iterator's
    // validity.
    items.erase(author);
  }
  items.insert(items.begin(), lead);
}

void DeriveAuthorYearSeparators(CitFmtRec& citation) {
  const std::vector<AuthSeps>& rows = citation.authorFormat.separators;
  // A text without a separator row to come from keeps the value it had.
  if (!rows.empty()) citation.authorYearBeforeLast1 = AndForAmpersand(rows[0].beforeLast);
  if (rows.size() >= 2) citation.authorYearBeforeLast2 = AndForAmpersand(rows[1].beforeLast);
}

void DeriveShortFormAuthorFormat(FootFmtRec& footnote) {
  AuthFmt& shortForm = footnote.repeatedCitations.shortForm.authorFormat;
  shortForm = footnote.authorFormat;
  // This has to follow the assignment above, which would otherwise overwrite it with the full
  // format's value.
  shortForm.initialsFormat = 5;
}

void DeriveShortFormEditorFormat(FootFmtRec& footnote) {
  AuthFmt& shortForm = footnote.repeatedCitations.shortForm.editorFormat;
  shortForm = footnote.editorFormat;
  shortForm.initialsFormat = 5;
}

void DeriveShortFormSeparators(FootFmtRec& footnote) {
  // Copies three members and not the whole format, so the initialsFormat set by the two functions
  // above is kept.
  auto take = [](AuthFmt& to, const AuthFmt& from) {
    to.separators = from.separators;
    to.repeatedAuthorFormat = from.repeatedAuthorFormat;
    to.repeatedAuthorText = from.repeatedAuthorText;
  };
  ShortformFmtRec& shortForm = footnote.repeatedCitations.shortForm;
  take(shortForm.authorFormat, footnote.authorFormat);
  take(shortForm.editorFormat, footnote.editorFormat);
}

void DeriveRepeatedCitationTemplate(BibStyleRec& style) {
  const FootFmtRec& footnote = style.footnote;
  const TemplateMap* map = nullptr;
  // Format 0 takes the page items from the bibliography's generic template, and other values
  // except 1 take them from the footnote's own. Format 1 has no source, which leaves the
  // repeated-reference text alone in the result.
  if (footnote.footnoteFormat == 0)
    map = &style.bibliography.templates;
  else if (footnote.footnoteFormat != 1)
    map = &footnote.templates;
  const GroupList* items = map ? ItemsOf(*map, kGenericTemplate) : nullptr;

  RepeatRefsRec& repeated = style.footnote.repeatedCitations;
  GroupList result;
  GroupRec ibid;
  ibid.prefix = repeated.repeatedRefText;
  result.push_back(ibid);

  bool citedPages = false;
  bool pages = false;
  if (items) {
    for (const GroupRec& item : *items) {
      // Takes the first cited-pages item and the first pages item, in the order of the template;
      // further ones are skipped.
      const bool take = (item.fieldId == FieldIDs::kCitedPages && !citedPages) ||
                        (item.fieldId == kPages && !pages);
      if (!take) continue;
      (item.fieldId == kPages ? pages : citedPages) = true;
      GroupRec copy = item;
      copy.linked = true;
      FixSeparatingPunctuation(copy);
      result.push_back(copy);
    }
  }
  // The period closes a template that has page items; text standing alone is left as written.
  // "Ibid" with a pages item of prefix ": " gives "Ibid", then the pages after a comma and a
  // no-break space, then ".".
  if (result.size() > 1) {
    GroupRec period;
    period.linked = true;
    period.prefix = CStyledString(L".");
    result.push_back(period);
  }
  // An existing template is replaced without a test, so the caller has to check that it is empty.
  repeated.repeatedRefTemplate = std::move(result);
}

// Works through the prefix in two parts: leading spaces and punctuation are thrown away, and the
// tail from the first other character is kept behind a new lead. For prefix " (pp. " and suffix
// ")", the scan stops at the first "p", the tail is "pp. ", and the new prefix is a comma, a
// no-break space and "(pp. ".
void FixSeparatingPunctuation(GroupRec& item) {
  const bool parentheses = item.prefix.text.find(L'(') != std::wstring::npos ||
                           item.suffix.text.find(L')') != std::wstring::npos;
  const bool brackets = item.prefix.text.find(L'[') != std::wstring::npos ||
                        item.suffix.text.find(L']') != std::wstring::npos;

  CStyledString prefix = item.prefix;
  ShowQuotes(prefix, item.prefixQuotes);
  // Stays at the end when nothing stops the scan, so a prefix of ASCII spaces and punctuation
  // alone leaves an empty tail.
  int start = prefix.GetLength();
  for (int i = 0; i < prefix.GetLength(); ++i) {
    const wchar_t c = prefix.text[static_cast<std::size_t>(i)];
    // The backquote and the double quote are ASCII punctuation and would be skipped, so they are
    // named here to stop the scan and stay in the tail.
    if ((!IsCSpace(c) && !IsCPunct(c)) || c == L'`' || c == L'"' || c == 0x00A7) {
      start = i;
      break;
    }
  }
  const CStyledString tail = prefix.Mid(start, prefix.GetLength() - start);

  std::wstring lead = {L',', kNoBreakSpace};
  // A parenthesis further on, as in "p. (", is still in the tail, and adding another to the lead
  // would double it.
  if (parentheses && tail.text.find(L'(') == std::wstring::npos)
    lead += L'(';
  else if (brackets && tail.text.find(L'[') == std::wstring::npos)
    lead += L'[';
  item.prefix = CStyledString(lead.c_str()) + tail;
  HideQuotes(item.prefix, item.prefixQuotes);

  // The old suffix goes entirely, wording included: " pp.)" becomes ")". Parentheses win when the
  // item had both kinds.
  item.suffix = CStyledString(parentheses ? L")" : brackets ? L"]" : L"");
  // The entries belonged to the old suffix, and the new one holds no quotes.
  item.suffixQuotes.clear();
}

}  // namespace Ovalith
