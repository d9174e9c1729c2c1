/*
 * Reads the formatting response through a chain of nested element readers, each pushing a reader
 * for the child it recognises and XMLUnknown for others. Data flows from the manuscript root to
 * the two lists, then to single entries and their text, styles, indents or raw record. The readers
 * hold references into the caller's result and write there directly, so the result must outlive
 * the parse. Run starts are the exception: they are collected first and become lengths when the
 * style table reader is destroyed.
 */
#include "formats/wt/FormatResponseXml.h"

#include <cwchar>
#include <vector>

#include "formats/wt/WTXml.h"

namespace WT {

namespace formatxml {

// Exact, case-sensitive match; neither pointer may be null.
bool Named(const wchar_t* a, const wchar_t* b) {
  return std::wcscmp(a, b) == 0;
}

struct FontID {
  int id;
  const wchar_t* name;
  std::uint8_t charSet;
};
const FontID kFontIDs[] = {
    {20, L"Times New Roman", 0}, {21, L"Arial", 0},       {22, L"Courier New", 0},
    {23, L"Symbol", 2},          {11123, L"MS Serif", 0}, {11124, L"MS Sans Serif", 0},
    {11125, L"Wingdings", 2},
};

// A style run as the table gives it: the start offset in the length field
// until the table ends.
class StyleElementReader : public IXMLPersist {
 public:
  explicit StyleElementReader(CStyleRunElement& run) : run_(run) {}
  void OnAttribute(CXMLReader& /*reader*/, const wchar_t* name, const wchar_t* value) override {
    if (name == nullptr || value == nullptr) return;
    // Parsed before the name is known, so the number is simply dropped for an attribute not
    // handled below.
    const int n = ParseXMLInt(value, static_cast<int>(std::wcslen(value)));
    if (Named(name, L"start")) {
      run_.length = n;
    } else if (Named(name, L"face")) {
      auto face = static_cast<std::uint16_t>(n);
      // When bit 0x80 is set, bits 0x80 and 0x08 are cleared and the small caps flag is added:
      // 0x89 becomes 0x01 with kStyleSmallCaps. Without 0x80 the value passes through.
      if ((face & 0x80) != 0) face = static_cast<std::uint16_t>((face & ~0x88) | kStyleSmallCaps);
      run_.face = face;
    } else if (Named(name, L"font")) {
      // An id not in the table leaves the run's font name and charSet as they were.
      for (const FontID& f : kFontIDs) {
        if (f.id == n) {
          run_.SetFontName(f.name);
          run_.charSet = f.charSet;
        }
      }
    } else if (Named(name, L"size")) {
      run_.size = static_cast<std::uint16_t>(n);
    }
  }

 private:
  CStyleRunElement& run_;
};

// The style table of a display text; at its end the starts become lengths
// over the text read so far.
class StyleTableReader : public IXMLPersist {
 public:
  explicit StyleTableReader(CStyledString& text) : text_(text) { text_.runs.SetSize(0); }
  // The conversion waits for destruction because the last run's length depends on the text, which
  // must be read by then and still be alive.
  ~StyleTableReader() override { AdjustStyleRuns(); }

  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (!Named(name, L"style")) {
      reader.Push<XMLUnknown>();
      return;
    }
    // The child gets a reference into the vector, valid only until the next emplace_back; each
    // style element must be finished before its sibling begins.
    starts_.emplace_back();
    reader.Push<StyleElementReader>(starts_.back());
  }

 private:
  // Each run lasts until the next start, and the last until the end of the text. For 10 characters
  // with starts 3 and 7, a default run is put in front and the lengths become 3, 4 and 3. With no
  // starts, non-empty text gets one default run and empty text none.
  void AdjustStyleRuns() {
    CStyleRunArray& runs = text_.runs;
    runs.SetSize(0);
    const int length = text_.GetLength();
    if (starts_.empty()) {
      if (length > 0) {
        CStyleRunElement plain;
        plain.length = length;
        runs.Add(plain);
      }
      return;
    }
    // Without this run, the lengths would fall short of the text by the first start, and styles
    // would apply too early.
    if (starts_.front().length > 0) starts_.insert(starts_.begin(), CStyleRunElement{});
    for (std::size_t i = 0; i < starts_.size(); ++i) {
      CStyleRunElement run = starts_[i];
      // Subtracting in 64 bits avoids int overflow on extreme starts; a difference that does not
      // fit is stored as -1.
      const long long start = run.length;
      const long long next = i + 1 < starts_.size() ? starts_[i + 1].length : length;
      const long long len = next - start;
      run.length = (len > INT32_MAX || len < INT32_MIN) ? -1 : static_cast<int>(len);
      runs.Add(run);
    }
    text_.ValidateStyleRuns();
  }

  CStyledString& text_;
  std::vector<CStyleRunElement> starts_;
};

class ReferenceDataReader : public IXMLPersist {
 public:
  explicit ReferenceDataReader(CString& out) : out_(out) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (!Named(name, L"record")) {
      reader.Push<XMLUnknown>();
      return;
    }
    // Seeds the capture with an unclosed start tag; OnEndElem supplies the end tag and appends the
    // whole to the output, so several records would be joined.
    raw_ = L"<record";
    reader.Push<XMLRawCapture>(raw_);
  }
  void OnEndElem(CXMLReader& /*reader*/, const wchar_t* name) override {
    if (!Named(name, L"record")) return;
    raw_ += L"</record>";
    out_ += CString(std::wstring_view(raw_));
    raw_.clear();
  }

 private:
  CString& out_;
  std::wstring raw_;
};

// Text and styles both go to DisplayText, and the record to RecordXML. The entry's other fields
// keep their defaults.
class CitationEntryReader : public IXMLPersist {
 public:
  explicit CitationEntryReader(FormattedCitationResult& entry) : entry_(entry) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (Named(name, L"display-text")) {
      reader.Push<XMLStyledTextReader>(entry_.DisplayText, CStyleRunElement{});
    } else if (Named(name, L"reference-data")) {
      reader.Push<ReferenceDataReader>(entry_.RecordXML);
    } else if (Named(name, L"styles")) {
      reader.Push<StyleTableReader>(entry_.DisplayText);
    } else {
      reader.Push<XMLUnknown>();
    }
  }

 private:
  FormattedCitationResult& entry_;
};

class IndentsReader : public IXMLPersist {
 public:
  explicit IndentsReader(std::vector<int>& indents) : indents_(indents) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (!Named(name, L"indent")) {
      reader.Push<XMLUnknown>();
      return;
    }
    // The zero is added first so that the integer reader has an element to write into.
    indents_.push_back(0);
    reader.Push<XMLIntReader>(indents_.back());
  }

 private:
  std::vector<int>& indents_;
};

class ReferenceEntryReader : public IXMLPersist {
 public:
  explicit ReferenceEntryReader(RefListItem& entry) : entry_(entry) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (Named(name, L"display-text")) {
      reader.Push<XMLStyledTextReader>(entry_.Text, CStyleRunElement{});
    } else if (Named(name, L"indents")) {
      reader.Push<IndentsReader>(entry_.Indents);
    } else if (Named(name, L"styles")) {
      reader.Push<StyleTableReader>(entry_.Text);
    } else {
      reader.Push<XMLUnknown>();
    }
  }

 private:
  RefListItem& entry_;
};

class FormatResultLevel : public IXMLPersist {
 public:
  explicit FormatResultLevel(FormatResult& result) : result_(result) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (Named(name, L"citations")) {
      reader.Push<ListReader<FormattedCitationResult, CitationEntryReader>>(result_.Citations,
                                                                            L"citation");
    } else if (Named(name, L"reference-list")) {
      reader.Push<ListReader<RefListItem, ReferenceEntryReader>>(result_.RefList, L"reference");
    } else {
      reader.Push<XMLUnknown>();
    }
  }

 private:
  // T is the item type and R its reader, which must be constructible from a T&. The child name is
  // kept as a pointer, so it must outlive the reader.
  template <class T, class R>
  class ListReader : public IXMLPersist {
   public:
    ListReader(std::vector<T>& list, const wchar_t* child) : list_(list), child_(child) {}
    void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
      if (!Named(name, child_)) {
        reader.Push<XMLUnknown>();
        return;
      }
      // The item joins the list before its content is read, so an entry with no recognised
      // children still counts and keeps its position.
      list_.emplace_back();
      reader.Push<R>(list_.back());
    }

   private:
    std::vector<T>& list_;
    const wchar_t* child_;
  };

  FormatResult& result_;
};

// Accepts only manuscript as root; under another root the content is skipped and the result stays
// unchanged.
class FormatResultParent : public IXMLPersist {
 public:
  explicit FormatResultParent(FormatResult& result) : result_(result) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (Named(name, L"manuscript")) {
      reader.Push<FormatResultLevel>(result_);
    } else {
      reader.Push<XMLUnknown>();
    }
  }

 private:
  FormatResult& result_;
};

}  // namespace formatxml

// Nothing is rolled back on failure: entries read before an error can remain in the result, so
// check the return value before using them.
bool LoadXML(std::string_view text, FormatResult& result) {
  CXMLReader reader;
  return reader.LoadObject(text, std::make_unique<formatxml::FormatResultParent>(result));
}

}  // namespace WT
