#include "engine/src/format/FormatRequest.h"

#include <cwchar>

#include "engine/src/storage/TextCodec.h"
#include "foundation/XML-Lite/CXMLTree.h"

namespace OZ::Format {

namespace {

using Ovalith::CXMLTree;

// Calls `each` with every child element of an element, in document order.
template <class Each>
void Children(const Ovalith::CElement& parent, Each each) {
  CXMLTree::iterator child;
  child = parent.iter();
  if (!child.reset(Ovalith::iter_children)) return;
  const Ovalith::_xml_node* previous = nullptr;
  for (child._get_next(1); !(child == CXMLTree::kEnd); child._get_next(1)) {
    if (child->iter().start == previous) continue;
    previous = child->iter().start;
    each(child.element());
  }
}

std::wstring Attribute(const Ovalith::CElement& e, const wchar_t* name) {
  std::wstring value;
  e.attributes().get(name, value);
  return value;
}

bool ReadCites(const Ovalith::CElement& e, CitationRequest& group, std::string& error) {
  bool ok = true;
  Children(e, [&](const Ovalith::CElement& cite) {
    if (cite.name() != L"cite") return;
    CiteRequest request;
    request.key = Store::TextCodec::toUtf8(Attribute(cite, L"key"));
    request.pages = Attribute(cite, L"pages");
    request.prefix = Attribute(cite, L"prefix");
    request.suffix = Attribute(cite, L"suffix");
    if (request.key.empty()) {
      error = "A cite of the format request has no key.";
      ok = false;
      return;
    }
    group.cites.push_back(std::move(request));
  });
  return ok;
}

// A number of the request: digits only, within the range of an id.
bool ReadId(const std::wstring& text, std::int32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  out = static_cast<std::int32_t>(std::wcstol(text.c_str(), nullptr, 10));
  return true;
}

bool ReadSample(const Ovalith::CElement& e, SampleRecord& sample, std::string& error) {
  sample.key = Store::TextCodec::toUtf8(Attribute(e, L"key"));
  if (sample.key.empty()) {
    error = "A sample of the format request has no key.";
    return false;
  }
  const std::wstring type = Attribute(e, L"type");
  if (!type.empty() && !ReadId(type, sample.refType)) {
    error = "A sample of the format request has a reference type that is not a number.";
    return false;
  }
  bool ok = true;
  Children(e, [&](const Ovalith::CElement& field) {
    if (!ok || field.name() != L"field") return;
    std::int32_t id = 0;
    if (!ReadId(Attribute(field, L"id"), id)) {
      error = "A sample's field of the format request has no field id.";
      ok = false;
      return;
    }
    std::wstring& text = sample.fields[id];
    if (!text.empty()) text += L'\r';
    text += field.content();
  });
  return ok;
}

}  // namespace

bool FormatRequest::Parse(std::string_view xml, FormatRequest& out, std::string& error) {
  error.clear();
  if (xml.empty()) {
    error = "The format request is empty.";
    return false;
  }
  CXMLTree tree(xml.data(), xml.size(), Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
  auto root = tree.begin(Ovalith::iter_elements);
  if (root == tree.end()) {
    error = "The format request is not well-formed XML.";
    return false;
  }
  FormatRequest request;
  if (root->name() == L"format_reflist") {
    request.listRequest = true;
  } else if (root->name() != L"format_request") {
    error = "The format request's root is neither \"format_request\" nor \"format_reflist\".";
    return false;
  }
  bool ok = true;
  Children(root.element(), [&](const Ovalith::CElement& e) {
    if (!ok) return;
    const std::wstring& name = e.name();
    if (name == L"style") {
      request.style = e.content();
    } else if (name == L"starting-refnum") {
      wchar_t* end = nullptr;
      const long long n = std::wcstoll(e.content().c_str(), &end, 10);
      if (end && *end == L'\0' && n > 0 && n < (1LL << 40)) request.startingNumber = n;
    } else if (name == L"progress-message") {
      request.progressMessage = Store::TextCodec::toUtf8(e.content());
    } else if (name == L"order") {
      request.bibliographyOrder = e.content() == L"bibliography";
    } else if (name == L"citation" || name == L"footnote") {
      CitationRequest group;
      group.footnote = name == L"footnote";
      group.authorYear = Attribute(e, L"author-year") == L"1";
      ok = ReadCites(e, group, error);
      request.citations.push_back(std::move(group));
    } else if (name == L"sample") {
      SampleRecord sample;
      ok = ReadSample(e, sample, error);
      request.samples.push_back(std::move(sample));
    } else if (name == L"bibliography") {
      request.bibliography = true;
      Children(e, [&](const Ovalith::CElement& ref) {
        const std::wstring key = Attribute(ref, L"key");
        if (ref.name() == L"ref" && !key.empty())
          request.bibliographyKeys.push_back(Store::TextCodec::toUtf8(key));
      });
    }
  });
  if (!ok) return false;
  out = std::move(request);
  return true;
}

}  // namespace OZ::Format
