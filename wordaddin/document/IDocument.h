#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Ovalith/IBase.h"
#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/RecordKey.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"
#include "pf/word/Section.h"
#include "pf/word/Selection.h"
#include "wordaddin/document/ICitation.h"
#include "wordaddin/document/IDocumentVariable.h"
#include "wordaddin/document/IReferenceList.h"
#include "wordaddin/document/IUnformatted.h"

namespace WT {

class IDocument;
class IDocumentState;
class RevisionTrackingSuppression;
struct stInsertState;

// Which fields a citation walk takes: IsOZCitationField or IsConvertableCitationField.
using CitationFieldPredicate = int (IDocument::*)(const pf::word::FieldPtr& field);

// The add-in's model of one open document, and the only way the commands, the background
// formatting and the dialogs reach it. Operations that give out an object give a new
// reference (CBasePtr) unless said otherwise. The static functions are the registry: one
// model per open document.
class IDocument : public Ovalith::IBase {
 public:
  // Shared by the nested stDisableRevisionTracking scopes of this document.
  std::shared_ptr<RevisionTrackingSuppression> m_revisionSuppression;

  // The word processor's objects, stories and citation fields.
  virtual pf::word::DocumentPtr GetWordDocument() = 0;
  // 0 once the word processor has closed the document.
  virtual int IsValidDocument() = 0;
  virtual std::shared_ptr<pf::word::Selection> GetSelection() = 0;
  virtual CString GetDocName() = 0;
  // A number of this model alone, for the application's document lists.
  virtual std::int32_t GetDocID() = 0;
  // The formatting state (no new reference).
  virtual IDocumentState* GetDocState() = 0;
  virtual Ovalith::CBasePtr<IUnformatted> GetFirstUnformatted(const CString& openDelimiter,
                                                              const CString& closeDelimiter,
                                                              const pf::word::RangePtr& range) = 0;
  virtual int IsOZCitationField(const pf::word::FieldPtr& field) = 0;
  virtual int IsConvertableCitationField(const pf::word::FieldPtr& field) = 0;
  virtual Ovalith::CBasePtr<ICitation> GetFirstCitation(CitationFieldPredicate predicate) = 0;
  virtual Ovalith::CBasePtr<ICitation> GetFieldCitation(const pf::word::FieldPtr& field) = 0;
  virtual pf::word::FieldPtr FirstCitationField(CitationFieldPredicate predicate) = 0;
  virtual pf::word::FieldPtr NextCitationField(const pf::word::FieldPtr& current,
                                               CitationFieldPredicate predicate) = 0;
  virtual void InsertCitation(const pf::word::RangePtr& range, const CStyledString& text,
                              const Citation& citation) = 0;
  virtual void InsertCitationGroup(const pf::word::RangePtr& range, const CStyledString& text,
                                   const std::vector<Citation>& group) = 0;

  // The bibliography.
  virtual int ReferenceListExists() = 0;
  // Creates the field when there is none; never null.
  virtual Ovalith::CBasePtr<IReferenceList> GetReferenceList() = 0;
  virtual pf::word::RangePtr GetReferenceListPlaceholderRange() = 0;
  virtual int SectionReferenceListExists(const std::shared_ptr<pf::word::Section>& section) = 0;
  virtual Ovalith::CBasePtr<IReferenceList> GetSectionReferenceList(
      const std::shared_ptr<pf::word::Section>& section) = 0;
  // Deletes the list's field; answers a range where it stood.
  virtual pf::word::RangePtr DeleteReferenceList(IReferenceList* list) = 0;

  virtual Ovalith::CBasePtr<IDocumentVariable> GetDocumentVariable(const CString& name) = 0;

  // The add-in's settings kept in document variables. A Get reads its variable once per
  // model; an Update replaces the kept value and rewrites the variable.
  virtual LayoutSpec& GetLayoutSpec() = 0;
  virtual void UpdateLayoutSpec(const LayoutSpec& layout) = 0;
  virtual InstantFormatSpec& GetInstantFormatSpec() = 0;
  virtual void UpdateInstantFormatSpec(const InstantFormatSpec& spec) = 0;
  virtual LibrariesUsedSpec& GetLibrariesSpec() = 0;
  virtual void UpdateLibrariesSpec(const LibrariesUsedSpec& spec) = 0;
  virtual LibraryKeysSpec& GetLibraryKeyMap() = 0;
  virtual void UpdateLibraryKeyMap(const LibraryKeyMap& keys) = 0;
  virtual bool HasDefaultCategoryHeadingStyles() = 0;
  virtual CategoryHeadingStyles& GetDefaultCategoryHeadingStyles() = 0;
  virtual void DeleteDefaultCategoryHeadingStyles() = 0;
  virtual void UpdateDefaultCategoryHeadingStyles(const CategoryHeadingStyles& styles) = 0;
  virtual bool HasRetractedReferences() = 0;
  virtual std::vector<RetractedReference>& GetRetractedReferences() = 0;
  virtual void DeleteRetractedReferences() = 0;
  virtual void UpdateRetractedReferences(const std::vector<RetractedReference>& references) = 0;
  virtual bool HasNewRetractedReferences(const std::vector<RetractedReference>& references) = 0;
  virtual void AddNewRetractedReferences(const std::vector<RetractedReference>& references) = 0;
  virtual bool HasDefaultReferenceGroups() = 0;
  virtual std::vector<ReferenceGroup>& GetDefaultReferenceGroups() = 0;
  virtual void DeleteDefaultReferenceGroups() = 0;
  virtual void UpdateDefaultReferenceGroups(const std::vector<ReferenceGroup>& groups) = 0;
  virtual bool HasCustomReferenceGroups() = 0;
  virtual std::vector<ReferenceGroup>& GetCustomReferenceGroups() = 0;
  virtual void UpdateCustomReferenceGroups(const std::vector<ReferenceGroup>& groups) = 0;
  virtual bool IsPenwiseDocument() = 0;
  virtual void SetPenwiseDocument() = 0;
  virtual bool HasLayoutSpec() = 0;
  virtual bool InstantFormattingEnabled() = 0;
  virtual void SuspendBackgroundScanning() = 0;
  virtual void ResumeBackgroundScanning() = 0;
  virtual bool ScanUnformattedEnabled() = 0;
  virtual bool ScanChangesEnabled() = 0;
  virtual bool NeedsBackgroundTask() = 0;

  virtual int RangeInReferenceList(const pf::word::RangePtr& range) = 0;
  virtual void DoHideFieldCodesPref() = 0;
  // The stories a citation walk visits: main text, footnotes, endnotes, text frames.
  virtual pf::word::RangePtr FirstStoryRange() = 0;
  virtual pf::word::RangePtr NextStoryRange(const pf::word::RangePtr& story) = 0;
  // A list field with the code and, for a title id other than 0, that title.
  virtual pf::word::FieldPtr InsertFigureList(const pf::word::RangePtr& range,
                                              const std::u16string& code, unsigned titleID) = 0;
  // The list field of a figure type, made from a placeholder when there is one; else null.
  virtual pf::word::FieldPtr GetFigureListField(int figureType) = 0;
  virtual void InsertFormatted(const pf::word::RangePtr& range, const CStyledString& text,
                               const std::vector<Citation>& group, const stInsertState& state) = 0;
  virtual void InsertUnformatted(const pf::word::RangePtr& range, const CStyledString& text,
                                 const std::vector<Citation>& group) = 0;
  // The bookmark of a bibliography entry (section 0: the document's bibliography).
  virtual std::shared_ptr<pf::word::Bookmark> GetRefListBookmark(int section, int index) = 0;
  // Calls fn with each reference of the list that the document does not hold yet, until
  // fn answers false.
  virtual void ForNewRetractedReferences(
      const std::vector<RetractedReference>& references,
      const std::function<bool(const RetractedReference&)>& fn) = 0;

  // The registry.
  static pf::word::DocumentPtr GetActiveWordDocument();
  static Ovalith::CBasePtr<IDocument> GetActiveDocument();
  // Raises when no open document has the name.
  static Ovalith::CBasePtr<IDocument> GetDocument(const CString& name);
  static Ovalith::CBasePtr<IDocument> GetDocument(const pf::word::DocumentPtr& document);
  static void OnAppQuit();
  static void OnDocumentChange();

 protected:
  ~IDocument() override;
};

}  // namespace WT
