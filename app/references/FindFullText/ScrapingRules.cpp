#include "app/references/FindFullText/ScrapingRules.h"

using LinkRuleTags = ScrapingRules::LinkSignature::LinkRuleTags;

LinkRuleTags::LinkRuleTags() = default;
LinkRuleTags::LinkRuleTags(const LinkRuleTags&) = default;
LinkRuleTags& LinkRuleTags::operator=(const LinkRuleTags&) = default;
LinkRuleTags::~LinkRuleTags() = default;

void LinkRuleTags::Clear() {
  tags.clear();
  containers.clear();
}

void ScrapingRules::ToLower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void ScrapingRules::ToLower(std::wstring& text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
}
