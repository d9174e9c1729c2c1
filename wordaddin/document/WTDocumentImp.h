/*
 * Implements the document interface on top of one word processor document. Callers get a counted
 * pointer from Make and work through the interface, passing ranges and fields in and receiving
 * citations, variables and reference lists as counted objects. Two families stand out: the
 * citation walk, driven by a predicate and story helpers, and the settings, which have their own
 * cached specifications and are stored by name through the private variable functions. The
 * document pointer underlies both.
 */
#pragma once

#include <memory>
#include <optional>

#include "Ovalith/CBasePtr.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/IDocumentState.h"

namespace WT {

// The model of one open document. Its settings live in document variables (read once,
// with defaults when absent); its citation walk visits the main text, footnotes, endnotes
// and text frames in that order.
class WTDocumentImp : public IDocument {
 public:
  // Raises when the word processor no longer serves the document.
  explicit WTDocumentImp(pf::word::DocumentPtr document);

  // A new model with one reference for the caller.
  static Ovalith::CBasePtr<IDocument> Make(pf::word::DocumentPtr document);

  pf::word::DocumentPtr GetWordDocument() override;
  // 1 while the application still knows the document, else 0; a model can outlive its document.
  int IsValidDocument() override;
  std::shared_ptr<pf::word::Selection> GetSelection() override;
  CString GetDocName() override;
  // Fixed at construction and different for each model of this process, even for two models of one
  // document.
  std::int32_t GetDocID() override { return m_docID; }
  IDocumentState* GetDocState() override { return m_state.get(); }
  Ovalith::CBasePtr<IUnformatted> GetFirstUnformatted(const CString& openDelimiter,
                                                      const CString& closeDelimiter,
                                                      const pf::word::RangePtr& range) override;
  // 1 only for an add-in field whose code begins with the citation tag; the comparison is exact,
  // so an extra leading blank makes it fail.
  int IsOZCitationField(const pf::word::FieldPtr& field) override;
  // Gives the same answer as the test above; both have the signature that the walks take as
  // predicate.
  int IsConvertableCitationField(const pf::word::FieldPtr& field) override;
  Ovalith::CBasePtr<ICitation> GetFirstCitation(CitationFieldPredicate predicate) override;
  // Null for a null field and for one that is not a citation of the add-in.
  Ovalith::CBasePtr<ICitation> GetFieldCitation(const pf::word::FieldPtr& field) override;
  pf::word::FieldPtr FirstCitationField(CitationFieldPredicate predicate) override;
  // Resumes after the current field, which must not be null. Walk with the same predicate until
  // null comes back: changing it midway would judge the later fields by another rule.
  pf::word::FieldPtr NextCitationField(const pf::word::FieldPtr& current,
                                       CitationFieldPredicate predicate) override;
  void InsertCitation(const pf::word::RangePtr& range, const CStyledString& text,
                      const Citation& citation) override;
  void InsertCitationGroup(const pf::word::RangePtr& range, const CStyledString& text,
                           const std::vector<Citation>& group) override;

  int ReferenceListExists() override;
  Ovalith::CBasePtr<IReferenceList> GetReferenceList() override;
  pf::word::RangePtr GetReferenceListPlaceholderRange() override;
  int SectionReferenceListExists(const std::shared_ptr<pf::word::Section>& section) override;
  Ovalith::CBasePtr<IReferenceList> GetSectionReferenceList(
      const std::shared_ptr<pf::word::Section>& section) override;
  pf::word::RangePtr DeleteReferenceList(IReferenceList* list) override;

  Ovalith::CBasePtr<IDocumentVariable> GetDocumentVariable(const CString& name) override;

  LayoutSpec& GetLayoutSpec() override;
  void UpdateLayoutSpec(const LayoutSpec& layout) override;
  InstantFormatSpec& GetInstantFormatSpec() override;
  void UpdateInstantFormatSpec(const InstantFormatSpec& spec) override;
  LibrariesUsedSpec& GetLibrariesSpec() override;
  void UpdateLibrariesSpec(const LibrariesUsedSpec& spec) override;
  LibraryKeysSpec& GetLibraryKeyMap() override;
  void UpdateLibraryKeyMap(const LibraryKeyMap& keys) override;
  bool HasDefaultCategoryHeadingStyles() override;
  CategoryHeadingStyles& GetDefaultCategoryHeadingStyles() override;
  void DeleteDefaultCategoryHeadingStyles() override;
  void UpdateDefaultCategoryHeadingStyles(const CategoryHeadingStyles& styles) override;
  bool HasRetractedReferences() override;
  std::vector<RetractedReference>& GetRetractedReferences() override;
  void DeleteRetractedReferences() override;
  void UpdateRetractedReferences(const std::vector<RetractedReference>& references) override;
  bool HasNewRetractedReferences(const std::vector<RetractedReference>& references) override;
  void AddNewRetractedReferences(const std::vector<RetractedReference>& references) override;
  bool HasDefaultReferenceGroups() override;
  std::vector<ReferenceGroup>& GetDefaultReferenceGroups() override;
  void DeleteDefaultReferenceGroups() override;
  void UpdateDefaultReferenceGroups(const std::vector<ReferenceGroup>& groups) override;
  bool HasCustomReferenceGroups() override;
  std::vector<ReferenceGroup>& GetCustomReferenceGroups() override;
  void UpdateCustomReferenceGroups(const std::vector<ReferenceGroup>& groups) override;
  bool IsPenwiseDocument() override;
  void SetPenwiseDocument() override;
  bool HasLayoutSpec() override;
  bool InstantFormattingEnabled() override;
  void SuspendBackgroundScanning() override;
  void ResumeBackgroundScanning() override;
  bool ScanUnformattedEnabled() override;
  bool ScanChangesEnabled() override;
  bool NeedsBackgroundTask() override;

  int RangeInReferenceList(const pf::word::RangePtr& range) override;
  // Also runs in the constructor, where the call resolves to this class's version even within a
  // derived object.
  void DoHideFieldCodesPref() override;
  pf::word::RangePtr FirstStoryRange() override;
  // Takes a range of the current story, not null; null comes back after the last story.
  pf::word::RangePtr NextStoryRange(const pf::word::RangePtr& story) override;
  pf::word::FieldPtr InsertFigureList(const pf::word::RangePtr& range, const std::u16string& code,
                                      unsigned titleID) override;
  pf::word::FieldPtr GetFigureListField(int figureType) override;
  // The state must be taken before the range is touched, since it decides whether the range is
  // emptied first and whether the caret moves.
  void InsertFormatted(const pf::word::RangePtr& range, const CStyledString& text,
                       const std::vector<Citation>& group, const stInsertState& state) override;
  void InsertUnformatted(const pf::word::RangePtr& range, const CStyledString& text,
                         const std::vector<Citation>& group) override;
  std::shared_ptr<pf::word::Bookmark> GetRefListBookmark(int section, int index) override;
  void ForNewRetractedReferences(const std::vector<RetractedReference>& references,
                                 const std::function<bool(const RetractedReference&)>& fn) override;

 protected:
  // Protected, so outside code cannot delete a model directly or put one on the stack; the object
  // Make creates is of a class derived from this one.
  ~WTDocumentImp() override;

 private:
  // Story walks.
  pf::word::RangePtr StoryOfType(int type);
  // Starts with the given story itself; a null story gives null.
  pf::word::FieldPtr FirstAcceptedField(pf::word::RangePtr story, CitationFieldPredicate predicate);
  // Bibliography fields.
  bool IsOZRefListField(const pf::word::FieldPtr& field);
  bool IsValidReferenceListField(const pf::word::FieldPtr& field);
  bool IsSectionRefListField(const pf::word::FieldPtr& field);
  pf::word::FieldPtr LastMainTextField();
  // Settings: the variable's text as UTF-8, and storing a value's XML.
  std::string ReadVariable(const wchar_t* name);
  void WriteVariable(const wchar_t* name, const std::string& xml);
  bool VariableExists(const wchar_t* name);
  void DeleteVariable(const wchar_t* name);
  void WorkOutLayoutDefaults(LayoutSpec& layout);

  pf::word::DocumentPtr m_document;
  std::int32_t m_docID;
  // Each setting has its own pointer, so null can stand for not read yet, apart from a value read
  // as defaults.
  std::unique_ptr<LayoutSpec> m_layout;
  std::unique_ptr<InstantFormatSpec> m_instantFormat;
  std::unique_ptr<LibrariesUsedSpec> m_libraries;
  std::unique_ptr<LibraryKeysSpec> m_libraryKeys;
  std::unique_ptr<DefaultCategoryHeadingStylesSpec> m_headingStyles;
  std::unique_ptr<RetractedReferencesSpec> m_retracted;
  std::unique_ptr<ReferenceGroupsSpec> m_defaultGroups;
  std::unique_ptr<ReferenceGroupsSpec> m_customGroups;
  // Declared last and so released first, while the document pointer and the settings still exist.
  Ovalith::CBasePtr<IDocumentState> m_state;
};

}  // namespace WT
