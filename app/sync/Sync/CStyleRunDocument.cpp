#include "app/sync/Sync/CStyleRunDocument.h"

#include <cwchar>

#include "foundation/Common/CStyleRunElement.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace {

using Ovalith::_xml_node;

bool isElement(const _xml_node* node, const wchar_t* name) {
  return node && node->kind == Ovalith::xml_element && node->u.elem.name &&
         std::wcscmp(node->u.elem.name, name) == 0;
}

std::int64_t numberAttribute(const _xml_node* node, const wchar_t* name) {
  const wchar_t* text = Ovalith::xmliter_attr(node, name);
  return text ? static_cast<std::int64_t>(std::wcstoll(text, nullptr, 10)) : 0;
}

CStyleRunDocument::Run readRun(const _xml_node* node) {
  CStyleRunDocument::Run run;
  run.start = numberAttribute(node, L"start");
  run.length = numberAttribute(node, L"length");
  run.size = static_cast<std::uint16_t>(numberAttribute(node, L"size"));
  if (Ovalith::xmliter_attr(node, L"bold")) run.flags |= kStyleBold;
  if (Ovalith::xmliter_attr(node, L"italic")) run.flags |= kStyleItalic;
  if (Ovalith::xmliter_attr(node, L"underline")) run.flags |= kStyleUnderline;
  if (Ovalith::xmliter_attr(node, L"smallcaps")) run.flags |= kStyleSmallCaps;
  if (const wchar_t* position = Ovalith::xmliter_attr(node, L"position"))
    run.flags |= std::wcscmp(position, L"sub") == 0 ? kStyleSubscript : kStyleSuperscript;
  return run;
}

const std::vector<CStyleRunDocument::Run> kNoRuns;

}  // namespace

bool CStyleRunDocument::Parse(const std::string& utf8) {
  m_fields.clear();
  Ovalith::_xml_doc* doc =
      Ovalith::xmltree_createbuffer(Ovalith::XML_OPT_ATTRIBUTES, utf8.data(), utf8.size());
  if (!doc) return false;
  const _xml_node* root = doc->root;
  if (isElement(root, L"fields")) {
    for (const _xml_node* field = root->firstChild; field; field = field->next) {
      if (!isElement(field, L"field")) continue;
      const wchar_t* id = Ovalith::xmliter_attr(field, L"id");
      if (!id) continue;
      std::vector<Run>& runs = m_fields[id];
      for (const _xml_node* group = field->firstChild; group; group = group->next) {
        if (!isElement(group, L"runs")) continue;
        for (const _xml_node* run = group->firstChild; run; run = run->next)
          if (isElement(run, L"run")) runs.push_back(readRun(run));
      }
    }
  }
  Ovalith::xmltree_destroy(doc);
  return true;
}

const std::vector<CStyleRunDocument::Run>& CStyleRunDocument::RunsOf(
    const std::wstring& name) const {
  auto it = m_fields.find(name);
  return it == m_fields.end() ? kNoRuns : it->second;
}
