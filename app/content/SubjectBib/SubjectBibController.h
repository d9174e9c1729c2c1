#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/SubjectBib/TermCriteria.h"
#include "app/core/CAppLifespanSingleton.h"
#include "app/styles/Output/PrintStream.h"
#include "formats/stylefile/BibStyleRec.h"

class ISBOutputFacilitator;
class CStyledString;

namespace Refloom {
class IParsedRecord;
}

// What a long gathering shows the user: a step per reference, and whether to go on.
class SubjectBibProgress {
 public:
  virtual ~SubjectBibProgress() = default;
  virtual void beginProgress(std::int64_t maximum) = 0;
  // False once the user cancelled.
  virtual bool incrementProgress() = 0;
  virtual void endProgress() = 0;
};

// The settings that shape a subject bibliography's output, and the layout style and output
// style it is formatted in: what the layout dialog edits, and what its Cancel puts back.
struct SubjectBibSettings {
  std::wstring m_title = L"REFERENCE LIST:";
  std::wstring m_orderFields = L" ";
  // The "recordlist_sort" of each term's references.
  std::string m_referenceSort;
  std::int16_t m_biblioOrder = 1;
  bool m_editedWorksAfterOriginal = false;
  std::wstring m_termsPrefix = L"^p";
  std::wstring m_termsSuffix = L"^p^p";
  std::int16_t m_listOrder = 1;
  std::int16_t m_startingNumber = 1;
  bool m_listAscending = true;
  bool m_termsOnly = false;
  bool m_useNumbers = true;
  bool m_repeatingTerms = false;
  bool m_recycleNumbering = true;
  bool m_termCounts = true;
  bool m_listOfRecords = false;
  bool m_recsSameLine = true;
  bool m_termsAscending = true;
  bool m_termsNumeric = false;
  bool m_termsBold = true;
  bool m_termsItalic = false;
  bool m_termsUnderline = false;
  bool m_termsUpperCase = false;
  bool m_termCountsBold = false;
  bool m_termCountsItalic = false;
  bool m_termCountsUnderline = false;
  bool m_recIDsBold = false;
  bool m_recIDsItalic = false;
  bool m_recIDsUnderline = false;
  std::int64_t m_currentTab = 0;
  bool m_layoutModified = false;
  std::wstring m_fontName = L"Arial";
  std::wstring m_fontSize = L"10";
  std::int16_t m_pageNumberLocation = 1;
  std::int16_t m_pageNumberAlignment = 1;
  bool m_numberPages = true;
  std::int64_t m_firstPageNumber = 1;
  bool m_firstPageSpecial = true;
  std::int16_t m_hangingIndent = 0;
  Ovalith::BibStyleRec m_layoutStyle;
  std::int64_t m_leftMargin = 1440;
  std::int64_t m_rightMargin = 1440;
  std::int64_t m_topMargin = 1440;
  std::int64_t m_bottomMargin = 1440;

 protected:
  // The output style's name; during an output the layout style file's path, the name
  // kept in the saved name meanwhile.
  std::wstring m_outputStyle;
  std::wstring m_savedOutputStyle;
};

// The subject bibliography: its settings (the preferences "SBC_…" of section "Preferences"),
// the layout style its references are formatted in, the chosen fields, the gathered terms
// and the references it covers; and the steps that write it, which an
// IncrementalSubjectBibliography drives one term at a time into an output facilitator. One
// for the application. Its settings are public: the dialogs and the window read and set
// them between a run's Load and Save.
class SubjectBibController : public CAppLifespanSingleton, public SubjectBibSettings {
 public:
  static constexpr const wchar_t* kSection = L"Preferences";
  static constexpr const char* kLayoutStyleFileName = "OZSubjectBibStyle.ozs";
  // The page layout's font name holds at most this many characters.
  static constexpr std::size_t kFontNameCapacity = 255;
  // Margins the layout accepts, in twips (22 inches).
  static constexpr std::int64_t kMaxMargin = 31680;

  static SubjectBibController& GetInstance();

  SubjectBibController();
  ~SubjectBibController() override;

  // --- terms (gathering and ordering)
  // Rebuilds the terms from the references of the run (or every reference of the first
  // open library); Cancel keeps what was gathered so far. An engine failure (reported)
  // leaves the previous terms and passes on as its code.
  virtual void GatherTerms(SubjectBibProgress* progress);
  // Marks exactly the terms at those indexes.
  virtual void SelectTerms(const std::vector<std::int64_t>& indexes);
  // 0 by term, 1 by record count; the same key again reverses the order.
  virtual void ToggleSortTerms(std::int16_t key);
  virtual void AddFieldTerms(Refloom::IParsedRecord& record, HVServices::FieldID field,
                             const std::string& key, TermVector& terms);
  static void ClearTerms(TermVector& terms);

  // --- settings
  virtual void Load();
  virtual void Save();
  virtual void ResetDefaults();
  virtual bool AllDefaultSettings();
  // Takes the named style as the layout style, keeping the subject layout parts when
  // asked; nothing when no style has the name.
  void SetOutputStyle(const std::wstring& name, bool keepSubjectLayout);
  // The output style's name, also while an output formats with the layout style's file.
  std::wstring GetOutputStyle() const;
  void SetSBStyle(const Ovalith::BibStyleRec& style, bool keepSubjectLayout);
  void GetPageLayout(PrintStream::PageLayout& layout) const;
  // The layout style's file in the user's application support folder.
  static std::filesystem::path LayoutStyleFile();

  // --- output steps
  virtual void ParseFormatSymbolics(std::wstring& text) const;
  virtual void BeginSubjectBibliography(ISBOutputFacilitator& facilitator);
  virtual void EndSubjectBibliography(ISBOutputFacilitator& facilitator);
  virtual void ProcessSubject(const termCriteria& term, std::int64_t& number,
                              ISBOutputFacilitator& facilitator);
  virtual void BeginTerm(const termCriteria& term, ISBOutputFacilitator& facilitator);
  virtual void EndTerm(const termCriteria& term, ISBOutputFacilitator& facilitator);
  virtual void ProcessTerm(const termCriteria& term, std::int64_t& number,
                           ISBOutputFacilitator& facilitator);
  void ResetOutputStyle();
  void UpdateSortSpec();
  // Orders the references of these terms once, by the reference sort, so that each term's
  // list takes its order from that one sort rather than from a sort of its own.
  void RankReferences(const std::vector<const termCriteria*>& terms);
  // The heading of a term as BeginTerm writes it.
  CStyledString TermHeading(const termCriteria& term) const;
  // The output style name as formatting takes it: during an output the layout file.
  const std::wstring& outputStyleName() const { return m_outputStyle; }
  // The settings as they are, and put back as they were (a dialog's Cancel).
  SubjectBibSettings settings() const { return *this; }
  void restoreSettings(const SubjectBibSettings& kept) {
    static_cast<SubjectBibSettings&>(*this) = kept;
  }

  // The fields whose terms are gathered, in the fields dialog's order.
  std::vector<HVServices::FieldID> m_fields;
  bool m_authorsSeparate = true;
  bool m_othersSeparate = false;
  bool m_useSelectedOnly = false;
  // Null until the first gathering.
  std::unique_ptr<TermVector> m_terms;
  std::int16_t m_termSortKey = 0;
  bool m_termSortAscending = true;
  Ovalith::CBasePtr<HVServices::IRecordList> m_recordList;
  bool m_useRecordList = false;
  std::vector<HVServices::FieldID> m_gatheredFields;

  // The font size setting as a number (its leading digits; 0 without any).
  int FontSizeValue() const;

 private:
  // The library of the run's first reference, whose engine indexes its names.
  Ovalith::CBasePtr<HVServices::IDatabase> TransformLibrary() const;
  std::wstring ReferenceTypeName(const std::wstring& number);

  // Each reference's place in the reference sort, for the output in progress.
  std::unordered_map<std::string, std::size_t> m_referenceRanks;
  // What one gathering reads once: the library names are indexed by, the names of the
  // reference types met.
  Ovalith::CBasePtr<HVServices::IDatabase> m_transformLibrary;
  std::map<std::wstring, std::wstring> m_typeNames;
};
