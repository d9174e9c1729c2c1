// The add-in's settings of a document, kept in its document variables as the XML of each
// value.

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "formats/link/AddinEventHandler.h"
#include "formats/link/IServer.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/WTXml.h"
#include "foundation/Common/CPrefString.h"
#include "pf/TextConversion.h"
#include "pf/word/Application.h"
#include "pf/word/Style.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/CEmbeddedLibraryRecord.h"
#include "wordaddin/document/RetractedReferenceKeys.h"
#include "wordaddin/document/WTDocumentImp.h"

namespace WT {

namespace {

constexpr const wchar_t* kLayoutVariable = L"OZ.Layout";
constexpr const wchar_t* kInstantFormatVariable = L"OZ.InstantFormat";
// The library key map keeps the variable both forms once shared; the list of libraries
// used has one of its own, so that writing either no longer erases the other.
constexpr const wchar_t* kLibraryKeysVariable = L"OZ.Libraries";
constexpr const wchar_t* kLibrariesUsedVariable = L"OZ.LibrariesUsed";
constexpr const wchar_t* kHeadingStylesVariable = L"OZ.CategoryHeadingStyles";
constexpr const wchar_t* kDefaultGroupsVariable = L"OZ.DefaultReferenceGroups";
constexpr const wchar_t* kCustomGroupsVariable = L"OZ.ReferenceGroups";

// The last bibliography title the user set, carried to the next document.
Common::CPrefString& LayoutDefaultsPref() {
  static Common::CPrefString pref(L"Penwise", L"DefaultLayout", L"");
  return pref;
}

// The nearest half line, for spacings that the word processor gives in points.
double NearestHalfLine(double points) {
  // Doubling before rounding gives steps of a half: 20 points, at 12 to the line, are 1.67 lines,
  // doubled 3.33, rounded 3, halved 1.5.
  return std::round(WordApp().pointsToLines(points) * 2.0) / 2.0;
}

bool EndsWithDot(const std::wstring& name) {
  // Something has to stand before the ending, so a bare ".dot" gives false and cutting four
  // characters off a match leaves at least one.
  if (name.size() < 5) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (auto& c : tail)
    c = static_cast<wchar_t>(std::towlower(c));
  return tail == L".dot";
}

// Starting values that GetDefaultCategoryHeadingStyles puts in place before it reads the stored
// XML.
CategoryHeadingStyles DefaultHeadingStyles() {
  CategoryHeadingStyles styles;
  styles.title.alignment = 1;
  styles.heading.alignment = 1;
  return styles;
}

}  // namespace

std::string WTDocumentImp::ReadVariable(const wchar_t* name) {
  return pf::wideToUtf8Replacing(GetDocumentVariable(name)->GetValue().View());
}

void WTDocumentImp::WriteVariable(const wchar_t* name, const std::string& xml) {
  GetDocumentVariable(name)->SetValue(
      CString(pf::utf8ToWideReplacing(pf::utf8OrCp1252ToUtf8(xml))));
}

bool WTDocumentImp::VariableExists(const wchar_t* name) {
  return GetDocumentVariable(name)->Exists();
}

void WTDocumentImp::DeleteVariable(const wchar_t* name) {
  GetDocumentVariable(name)->Delete();
}

bool WTDocumentImp::HasLayoutSpec() {
  return VariableExists(kLayoutVariable);
}
// The instant formatting variable doubles as the mark of a Penwise document:
// UpdateInstantFormatSpec creates it, while reading the settings does not.
bool WTDocumentImp::IsPenwiseDocument() {
  return VariableExists(kInstantFormatVariable);
}
bool WTDocumentImp::HasDefaultCategoryHeadingStyles() {
  return VariableExists(kHeadingStylesVariable);
}
bool WTDocumentImp::HasRetractedReferences() {
  return VariableExists(RetractedReferenceKeys::kBaseName);
}
bool WTDocumentImp::HasDefaultReferenceGroups() {
  return VariableExists(kDefaultGroupsVariable);
}
bool WTDocumentImp::HasCustomReferenceGroups() {
  return VariableExists(kCustomGroupsVariable);
}

// Stored values count only when the variable exists and the font size is above 1. While the
// variable does not exist, the defaults are worked out again on each call into the same cached
// object, so changes to those fields made through the returned reference do not last until
// UpdateLayoutSpec has written them.
LayoutSpec& WTDocumentImp::GetLayoutSpec() {
  const bool exists = HasLayoutSpec();
  bool keep = false;
  if (!m_layout) {
    m_layout = std::make_unique<LayoutSpec>();
    const bool parsed = LoadXML(ReadVariable(kLayoutVariable), *m_layout);
    keep = parsed && exists && m_layout->FontSize > 1;
  } else {
    // A failed parse matters on the first call only: the size has been clamped to at least 2
    // since, so later calls keep the defaults it led to.
    keep = exists && m_layout->FontSize > 1;
  }
  if (!keep) WorkOutLayoutDefaults(*m_layout);
  LayoutSpec& layout = *m_layout;
  // The limits hold for stored and worked-out values alike: a stored size of 100 becomes 72.
  // Indents are in twentieths of a point, so 11520 is 576 points.
  layout.FontSize = std::clamp(layout.FontSize, 2, 72);
  layout.HangingIndent = std::clamp(layout.HangingIndent, -11520, 11520);
  layout.FirstLineIndent = std::clamp(layout.FirstLineIndent, 0, 11520);
  return layout;
}

// Overwrites only part of the layout. Style, font name and size are set in each case, the
// paragraph values only when a placeholder is found; fields not touched here keep what the caller
// passed in.
void WTDocumentImp::WorkOutLayoutDefaults(LayoutSpec& layout) {
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  layout.Style = GetDefaultOutputStyle();
  LayoutDefaultsSpec defaults;
  if (LoadXML(pf::wideToUtf8Replacing(static_cast<const wchar_t*>(LayoutDefaultsPref())), defaults))
    layout.ReflistTitle = defaults.ReflistTitle;

  // The place whose style supplies the font: the start of the reference list's field code, else
  // the placeholder, else the end of the main text.
  pf::word::RangePtr at;
  bool placeholder = false;
  if (ReferenceListExists()) {
    at = GetReferenceList()->GetField()->code();
    at->collapse(pf::word::Collapse::Start);
  } else if ((at = GetReferenceListPlaceholderRange())) {
    placeholder = true;
  } else {
    at = m_document->storyRange(pf::word::StoryType::MainText);
    at->collapse(pf::word::Collapse::End);
  }
  const pf::word::Font styleFont = at->style()->font();

  if (placeholder) {
    // The template's name is tried as a style name: "Numbered (2).dot" loses its ending, then
    // everything from " (" on, and "Numbered" is validated. Without a server, or when validation
    // fails, the default output style stays.
    std::wstring name = pf::utf16ToWideReplacing(m_document->attachedTemplateName());
    if (EndsWithDot(name)) name.resize(name.size() - 4);
    if (auto cut = name.find(L" ("); cut != std::wstring::npos) name.resize(cut);
    if (server && server->ValidateStyle(CString(name))) layout.Style = CString(name);
    layout.ReflistTitle = CStyledString();
    layout.StartingRefnum = 1;
    const pf::word::ParagraphFormat format = at->paragraphFormat();
    // The cast cuts the fraction before the points become twentieths, so 36.5 gives 720. The word
    // processor measures the first line from the left indent, hence the sum: 36 and -36 points
    // give a hanging indent of 720 and a first line indent of 0.
    layout.HangingIndent = 20 * static_cast<int>(format.leftIndent());
    layout.FirstLineIndent = 20 * static_cast<int>(format.firstLineIndent()) + layout.HangingIndent;
    // Spacings read to the nearest half line: one and a half lines stay one and a half.
    const double lines = NearestHalfLine(format.lineSpacing());
    // One, one and a half and two lines become 0, 1 and 2; other spacings are treated as one line.
    layout.LineSpacing = lines == 1.0 ? 0 : lines == 1.5 ? 1 : lines == 2.0 ? 2 : 0;
    if (format.spaceAfter() == 0) {
      layout.SpaceAfter = 0;
    } else {
      // These values run one higher than those of LineSpacing because 0 already means no space: 12
      // points give 1, 18 give 2. Six points round to half a line, match nothing and give 0.
      const double after = NearestHalfLine(format.spaceAfter());
      layout.SpaceAfter = after == 1.0 ? 1 : after == 1.5 ? 2 : after == 2.0 ? 3 : 0;
    }
  }
  layout.FontName = FromWord(styleFont.name());
  // The size is a whole number, so 10.5 becomes 10.
  layout.FontSize = static_cast<int>(styleFont.size());
}

// The document gets the whole layout, the preference only the list title, which
// WorkOutLayoutDefaults reads for a document that has no layout yet.
void WTDocumentImp::UpdateLayoutSpec(const LayoutSpec& layout) {
  if (!m_layout) m_layout = std::make_unique<LayoutSpec>();
  *m_layout = layout;
  WriteVariable(kLayoutVariable, StoreXML(*m_layout));
  LayoutDefaultsSpec defaults;
  defaults.ReflistTitle = m_layout->ReflistTitle;
  LayoutDefaultsPref() = pf::utf8ToWideReplacing(StoreXML(defaults));
}

// Loaded once, then cached. The user's preferences stand in when the stored XML does not load, but
// they are not written to the document here.
InstantFormatSpec& WTDocumentImp::GetInstantFormatSpec() {
  if (!m_instantFormat) {
    m_instantFormat = std::make_unique<InstantFormatSpec>();
    if (!LoadXML(ReadVariable(kInstantFormatVariable), *m_instantFormat)) {
      OZPrefs prefs;
      m_instantFormat->Enabled = prefs.EnableInstantFormatting ? 1 : 0;
      m_instantFormat->ScanUnformatted = prefs.ScanUnformatted ? 1 : 0;
      m_instantFormat->ScanChanges = prefs.ScanChanges ? 1 : 0;
    }
  }
  return *m_instantFormat;
}

// The cache and the variable both hold the new settings before OnChangeScanTasks is called.
void WTDocumentImp::UpdateInstantFormatSpec(const InstantFormatSpec& spec) {
  if (!m_instantFormat) m_instantFormat = std::make_unique<InstantFormatSpec>();
  *m_instantFormat = spec;
  WriteVariable(kInstantFormatVariable, StoreXML(*m_instantFormat));
  m_state->OnChangeScanTasks();
}

// Writes the current settings back unchanged, only to create the variable that IsPenwiseDocument
// looks for.
void WTDocumentImp::SetPenwiseDocument() {
  if (IsPenwiseDocument()) return;
  const InstantFormatSpec copy = GetInstantFormatSpec();
  UpdateInstantFormatSpec(copy);
}

bool WTDocumentImp::InstantFormattingEnabled() {
  const InstantFormatSpec& spec = GetInstantFormatSpec();
  return spec.Enabled != 0 && spec.Suspended == 0;
}

// Works on a copy because GetInstantFormatSpec returns the cached object itself. Returning early
// when already suspended spares a write to the document and a call of OnChangeScanTasks.
void WTDocumentImp::SuspendBackgroundScanning() {
  InstantFormatSpec copy = GetInstantFormatSpec();
  if (copy.Suspended != 0) return;
  copy.Suspended = 1;
  UpdateInstantFormatSpec(copy);
}

void WTDocumentImp::ResumeBackgroundScanning() {
  InstantFormatSpec copy = GetInstantFormatSpec();
  if (copy.Suspended == 0) return;
  copy.Suspended = 0;
  UpdateInstantFormatSpec(copy);
}

// Enabled is the main switch and Suspended a stop laid over it; a server id of 1 rules the scan
// out whatever the settings say.
bool WTDocumentImp::ScanUnformattedEnabled() {
  const InstantFormatSpec& spec = GetInstantFormatSpec();
  return GetActiveServerID() != 1 && spec.Enabled != 0 && spec.ScanUnformatted != 0 &&
         spec.Suspended == 0;
}

bool WTDocumentImp::ScanChangesEnabled() {
  const InstantFormatSpec& spec = GetInstantFormatSpec();
  return GetActiveServerID() != 1 && spec.Enabled != 0 && spec.ScanChanges != 0 &&
         spec.Suspended == 0;
}

// OnDocumentChange resumes or suspends the background tasks by this answer. A pending format or a
// protected document holds them back even when a scan is enabled.
bool WTDocumentImp::NeedsBackgroundTask() {
  return IsPenwiseDocument() && m_state->m_pendingFormat == 0 &&
         m_document->protectionType() == pf::word::Protection::None &&
         (ScanUnformattedEnabled() || ScanChangesEnabled());
}

// The choice between the two variables is made on the first load only; after that the cached list
// is returned and neither is read.
LibrariesUsedSpec& WTDocumentImp::GetLibrariesSpec() {
  if (!m_libraries) {
    m_libraries = std::make_unique<LibrariesUsedSpec>();
    // Documents written before the list had its own variable kept it in the shared one.
    const wchar_t* from =
        VariableExists(kLibrariesUsedVariable) ? kLibrariesUsedVariable : kLibraryKeysVariable;
    LoadXML(ReadVariable(from), *m_libraries);
  }
  return *m_libraries;
}

void WTDocumentImp::UpdateLibrariesSpec(const LibrariesUsedSpec& spec) {
  if (!m_libraries) m_libraries = std::make_unique<LibrariesUsedSpec>();
  m_libraries->Libraries.clear();
  m_libraries->Libraries.insert(m_libraries->Libraries.end(), spec.Libraries.begin(),
                                spec.Libraries.end());
  WriteVariable(kLibrariesUsedVariable, StoreXML(*m_libraries));
}

LibraryKeysSpec& WTDocumentImp::GetLibraryKeyMap() {
  if (!m_libraryKeys) {
    m_libraryKeys = std::make_unique<LibraryKeysSpec>();
    LoadXML(ReadVariable(kLibraryKeysVariable), *m_libraryKeys);
  }
  return *m_libraryKeys;
}

// The move has to come before the last write, which replaces the shared variable with the key map
// and would lose a list still kept there.
void WTDocumentImp::UpdateLibraryKeyMap(const LibraryKeyMap& keys) {
  // An older document's list of libraries in the shared variable moves to its own first.
  if (!VariableExists(kLibrariesUsedVariable)) {
    LibrariesUsedSpec older;
    LoadXML(ReadVariable(kLibraryKeysVariable), older);
    if (!older.Libraries.empty()) WriteVariable(kLibrariesUsedVariable, StoreXML(older));
  }
  if (!m_libraryKeys) m_libraryKeys = std::make_unique<LibraryKeysSpec>();
  m_libraryKeys->Keys = keys;
  WriteVariable(kLibraryKeysVariable, StoreXML(*m_libraryKeys));
}

CategoryHeadingStyles& WTDocumentImp::GetDefaultCategoryHeadingStyles() {
  if (!m_headingStyles) {
    m_headingStyles = std::make_unique<DefaultCategoryHeadingStylesSpec>();
    // Set before the XML is read, so that a document with no stored styles starts from these.
    m_headingStyles->Styles = DefaultHeadingStyles();
    LoadXML(ReadVariable(kHeadingStylesVariable), *m_headingStyles);
  }
  return m_headingStyles->Styles;
}

void WTDocumentImp::DeleteDefaultCategoryHeadingStyles() {
  DeleteVariable(kHeadingStylesVariable);
}

void WTDocumentImp::UpdateDefaultCategoryHeadingStyles(const CategoryHeadingStyles& styles) {
  if (!m_headingStyles) m_headingStyles = std::make_unique<DefaultCategoryHeadingStylesSpec>();
  m_headingStyles->Styles = styles;
  WriteVariable(kHeadingStylesVariable, StoreXML(*m_headingStyles));
}

// Returns the cached list itself; a change made through the reference reaches the document only
// when UpdateDefaultReferenceGroups writes it.
std::vector<ReferenceGroup>& WTDocumentImp::GetDefaultReferenceGroups() {
  if (!m_defaultGroups) {
    m_defaultGroups = std::make_unique<ReferenceGroupsSpec>();
    LoadXML(ReadVariable(kDefaultGroupsVariable), *m_defaultGroups);
  }
  return m_defaultGroups->Groups;
}

void WTDocumentImp::DeleteDefaultReferenceGroups() {
  DeleteVariable(kDefaultGroupsVariable);
}

void WTDocumentImp::UpdateDefaultReferenceGroups(const std::vector<ReferenceGroup>& groups) {
  if (!m_defaultGroups) m_defaultGroups = std::make_unique<ReferenceGroupsSpec>();
  m_defaultGroups->Groups = groups;
  WriteVariable(kDefaultGroupsVariable, StoreXML(*m_defaultGroups));
}

// Has a variable and a cache apart from the default groups, so either list can change without the
// other.
std::vector<ReferenceGroup>& WTDocumentImp::GetCustomReferenceGroups() {
  if (!m_customGroups) {
    m_customGroups = std::make_unique<ReferenceGroupsSpec>();
    LoadXML(ReadVariable(kCustomGroupsVariable), *m_customGroups);
  }
  return m_customGroups->Groups;
}

void WTDocumentImp::UpdateCustomReferenceGroups(const std::vector<ReferenceGroup>& groups) {
  if (!m_customGroups) m_customGroups = std::make_unique<ReferenceGroupsSpec>();
  m_customGroups->Groups = groups;
  WriteVariable(kCustomGroupsVariable, StoreXML(*m_customGroups));
}

// Joins the pieces in key order and parses them together, since one piece may be a cut-off part of
// the XML. Returning false at the first missing variable ends the walk.
std::vector<RetractedReference>& WTDocumentImp::GetRetractedReferences() {
  if (!m_retracted) {
    m_retracted = std::make_unique<RetractedReferencesSpec>();
    std::wstring joined;
    RetractedReferenceKeys::for_each_retracted_reference_key([&](const CString& name) {
      auto variable = GetDocumentVariable(name);
      if (!variable->Exists()) return false;
      joined += variable->GetValue().View();
      return true;
    });
    LoadXML(pf::wideToUtf8Replacing(joined), *m_retracted);
  }
  return m_retracted->References;
}

// Spreads the XML over several variables, each holding at most kPieceLength UTF-16 units. With a
// limit of 10, a text of 25 units gives pieces of 10, 10 and 5; a fourth piece left by a longer
// value is then deleted, and the walk ends at the first variable that does not exist.
void WTDocumentImp::UpdateRetractedReferences(const std::vector<RetractedReference>& references) {
  if (!m_retracted) m_retracted = std::make_unique<RetractedReferencesSpec>();
  m_retracted->References = references;
  const std::u16string text = pf::utf8ToUtf16Replacing(StoreXML(*m_retracted));
  std::size_t at = 0;
  RetractedReferenceKeys::for_each_retracted_reference_key([&](const CString& name) {
    auto variable = GetDocumentVariable(name);
    if (at < text.size()) {
      std::size_t n = std::min(text.size() - at, RetractedReferenceKeys::kPieceLength);
      // A piece never ends between the two halves of a surrogate pair.
      if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] < 0xDC00) --n;
      variable->SetValue(FromWord(std::u16string_view(text).substr(at, n)));
      // Advances by what was really written, so a surrogate held back from this piece starts the
      // next one.
      at += n;
      return true;
    }
    // Pieces of a longer earlier value go.
    if (!variable->Exists()) return false;
    // A piece left behind would be joined to the end of the new XML by GetRetractedReferences.
    variable->Delete();
    return true;
  });
}

// Relies on the pieces standing without a gap, as UpdateRetractedReferences leaves them, because
// the first missing one ends the walk.
void WTDocumentImp::DeleteRetractedReferences() {
  RetractedReferenceKeys::for_each_retracted_reference_key([&](const CString& name) {
    auto variable = GetDocumentVariable(name);
    if (!variable->Exists()) return false;
    variable->Delete();
    return true;
  });
}

// Calls fn for each reference that no stored one duplicates, until fn returns false. Both sides
// are turned into CEmbeddedLibraryRecord, so author, year, title and type decide, not the XML
// text. The given references are not compared with one another: a new one listed twice is passed
// twice.
void WTDocumentImp::ForNewRetractedReferences(
    const std::vector<RetractedReference>& references,
    const std::function<bool(const RetractedReference&)>& fn) {
  std::vector<CEmbeddedLibraryRecord> stored;
  if (HasRetractedReferences())
    for (const auto& r : GetRetractedReferences())
      stored.emplace_back(pf::wideToUtf8Replacing(r.citation.MDL.View()));
  for (const auto& r : references) {
    const CEmbeddedLibraryRecord record(pf::wideToUtf8Replacing(r.citation.MDL.View()));
    const bool known = std::any_of(stored.begin(), stored.end(),
                                   [&](const auto& s) { return s.IsDuplicate(record); });
    if (known) continue;
    if (!fn(r)) return;
  }
}

// One new reference settles the answer, so the callback returns false to end the walk there.
bool WTDocumentImp::HasNewRetractedReferences(const std::vector<RetractedReference>& references) {
  bool found = false;
  ForNewRetractedReferences(references, [&](const RetractedReference&) {
    found = true;
    return false;
  });
  return found;
}

// Gathers the new references first and leaves the document unwritten when there are none.
// UpdateRetractedReferences replaces the whole list, so it is given the earlier entries with the
// new ones behind them.
void WTDocumentImp::AddNewRetractedReferences(const std::vector<RetractedReference>& references) {
  std::vector<RetractedReference> fresh;
  ForNewRetractedReferences(references, [&](const RetractedReference& r) {
    fresh.push_back(r);
    return true;
  });
  if (fresh.empty()) return;
  std::vector<RetractedReference> all = GetRetractedReferences();
  all.insert(all.end(), fresh.begin(), fresh.end());
  UpdateRetractedReferences(all);
}

}  // namespace WT
