#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "app/content/SubjectBib/SubjectBibDataSource.h"
#include "app/library/Window/Document/CustomPrintingView.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/styles/Output/PrintStream.h"
#include "pf/Ref.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"
#include "pf/ui/View.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}

// The subject bibliography as a source whose progress window follows it a term a step;
// Cancel there ends the output.
class CProgressiveDS : public CDataSource {
 public:
  // The progress runs over the terms that will be written.
  CProgressiveDS(std::size_t terms, pf::print::PrintInfo* printInfo = nullptr);

 protected:
  void beginProgress() override;
  bool incrementProgress() override;
  void endProgress() override;

 private:
  pf::Ref<OZProgressWindowController> m_progress;
};

// A formatted stream into attributed text, in the fonts and faces it is given: what the
// print view lays out in pages.
class CAttributedTextStream : public PrintStream::IStream {
 public:
  void Open(const PrintStream::PageLayout& layout) override;
  void Write(const wchar_t* text, std::size_t length) override;
  void Close() override {}
  void SetFont(const PrintStream::Font& font) override;
  void SetParagraph(const PrintStream::Paragraph&) override {}

  const pf::AttributedString& text() const { return *m_text; }

 private:
  pf::Ref<pf::AttributedString> m_text = pf::make<pf::AttributedString>();
  pf::AttributedString::Attributes m_attributes;
  pf::Ref<pf::Font> m_defaultFont;
};

// The subject bibliography laid out for the page as the settings say: the text, its page
// numbers (header or footer, left, centre or right, from the first number, none on a
// first page set apart) and its margins in the print settings given.
struct SubjectBibPrintout {
  pf::Ref<CustomPrintingView> view;
  pf::print::PrintInfo info;
  // The output was cancelled or failed (told): there is nothing to print.
  bool complete = false;
};
SubjectBibPrintout MakeSubjectBibPrintout();

// The pages of a PDF as they will print, in a modal window with Print and Close.
class SubjectBibPreviewController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SubjectBibliographyPreview";

  // Shows the pages of the file; the printout prints from the window's Print button.
  static void run(const std::filesystem::path& pdf, SubjectBibPrintout& printout,
                  const pf::String& title);

  void onPrint(pf::Object* sender);
  void onClose(pf::Object* sender);
  std::size_t pageCount() const { return m_pages; }
  std::string secretIdentity() const { return "Subject Bibliography"; }

  pf::Weak<pf::View> pagesView;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  bool showPages(const std::filesystem::path& pdf, const std::filesystem::path& folder);

  SubjectBibPrintout* m_printout = nullptr;
  pf::String m_title;
  std::size_t m_pages = 0;
};
