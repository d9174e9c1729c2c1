#pragma once

#include <string>
#include <string_view>

namespace SyncTestService {

// What the full-text tests vary in a rules document served beside the loopback pages.
struct FullTextRulesParts {
  std::string_view services = R"(<service order="1" type="DOI"/>)";
  std::string_view domainAccess =
      R"(<restricted-domains generic-query-delay="0" same-task-query-delay="0" query-delay-override="60000"/>
  <unrestricted-domains><host-filter text="127.0.0.1"/></unrestricted-domains>)";
  std::string_view doiExtra;  // inside <doi>, after its query address
  // A resolver whose answers are "<answer kind='full text'>" with "<link href>"s.
  std::string_view openUrl =
      R"x(<getopenurl-result-format percent-encoded-chars=":/" query-start-tag="?" query-end-tag="#"/>
  <resolvers><resolver order="1" type="xml" name="loopback resolver">
   <query-adjustments><query-adjustment order="1"><filter type="url" where="anywhere" text="rft_id="/>
    <query-adjustment-item order="1" search-string="rft_id=" insert-after-string="info:"/></query-adjustment></query-adjustments>
   <responses><response order="1" priority="pdf" test-query="string(/answer/@kind)" test-result="full text" links-query="//link/@href">
    <filter type="content" text="&lt;answer"/></response></responses>
  </resolver></resolvers>
  <excluded-resolvers><host-filter text="old.resolver.example"/></excluded-resolvers>)x";
  std::string_view signatures;
  // Where the PubMed queries go ("http://pubmed.example" reaches nothing).
  std::string pubmedOrigin = "http://pubmed.example";
};

// A signature that takes the ".pdf" links of a landing page under "/landing/".
inline std::string FullTextPdfSignature(std::string_view sessionEnd = {}) {
  std::string attrs;
  if (!sessionEnd.empty()) attrs = " session-end-type=\"" + std::string(sessionEnd) + "\"";
  return R"(<signature order="1" name="publisher pdf" type="pdf")" + attrs + R"(>
   <filter type="url" where="exactPathStart" text="/landing/"/>
   <scraping-rule type="element-attribute" element="a" attribute="href">
    <scraping-rule-tag type="attribute" text="href"/><scraping-rule-tag type="attribute" text=".pdf"/>
   </scraping-rule>
  </signature>)";
}

// A signature that takes an abstract page's links as a found address.
inline constexpr std::string_view kFullTextAbstractSignature =
    R"(<signature order="2" name="abstract" type="html" role="abstract" linkable-abstract="true">
   <filter type="content" text="abstract"/>
   <scraping-rule type="element-attribute" element="a" attribute="href">
    <scraping-rule-tag type="attribute" text="href"/>
   </scraping-rule>
  </signature>)";

// A whole rules document: DOI lookups at origin + "/doi/", PubMed's ELink and ESearch at
// pubmedOrigin + "/elink" and "/esearch".
inline std::string FullTextRulesDocument(const std::string& origin,
                                         const FullTextRulesParts& parts) {
  return R"xml(<fulltext-rules>
 <services>)xml" +
         std::string(parts.services) + R"xml(</services>
 <domain-access>)xml" +
         std::string(parts.domainAccess) + R"xml(</domain-access>
 <openurl>)xml" +
         std::string(parts.openUrl) + R"xml(</openurl>
 <doi><query-url prefix=")xml" +
         origin + R"xml(/doi/"/>)xml" + std::string(parts.doiExtra) + R"xml(</doi>
 <pubmed><batch-query max-records="5"/><elink><query-url prefix=")xml" +
         parts.pubmedOrigin + R"xml(/elink?id=" subquery-connector=","/>
  <elink-response><elink-linktype query="eLinkResult.LinkSet.IdUrlList"><elink-element type="url" name="Url"/>
   <elink-element type="attribute" name="Attribute"/><elink-element type="idurlset" name="IdUrlSet"/>
   <elink-element type="id" name="Id"/><elink-element type="objurl" name="ObjUrl"/>
   <elink-attribute type="pdf" text="full-text pdf"/><elink-attribute type="fulltext" text="full-text online"/>
   <elink-attribute type="preference" text="publisher"/></elink-linktype></elink-response></elink>
  <esearch><query><query-url prefix=")xml" +
         parts.pubmedOrigin +
         R"xml(/esearch?term=" subquery-connector="+OR+"/><boolean-and text="a"/><boolean-or text="o"/>
   <paren-open text="("/><paren-close text=")"/><fieldtag-pmid text="p"/><fieldtag-firstauthor text="f"/>
   <fieldtag-year text="y"/><fieldtag-journal text="j"/><fieldtag-volume text="v"/><fieldtag-issue text="i"/>
   <fieldtag-startpage text="s"/></query>
   <response><query-count query="eSearchResult.Count"/><query-pmid query="eSearchResult.IdList.Id"/></response></esearch></pubmed>
 <signatures>
  )xml" + std::string(parts.signatures) +
         R"xml(
 </signatures>
</fulltext-rules>)xml";
}

}  // namespace SyncTestService
