#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/format/CitationRequest.h"
#include "foundation/Common/CStyledString.h"

namespace OZ::Format {

// What a caller asks the formatter for. Two XML forms (UTF-8) are read:
//
//   <format_request>                        service 2
//     <style>APA 7th</style>                a name, or a path (ends in ".ozs" or holds "/")
//     <starting-refnum>1</starting-refnum>
//     <citation author-year="1">            a citation group of the text
//       <cite key="1:12" pages="45" prefix="see " suffix=", ch. 2"/> ...
//     </citation>
//     <footnote> <cite key="1:7"/> ... </footnote>
//     <bibliography> <ref key="1:9"/> ... </bibliography>   the cited references and these
//     <sample key="sample:1" type="0">      a reference the request carries (a preview's)
//       <field id="4">Lindqvist, Maren</field> <field id="4">...</field>  one line each
//     </sample>
//   </format_request>
//
//   <format_reflist>                        extension 113, with a record list
//     <style>...</style> <starting-refnum>...</starting-refnum>
//     <progress-message>...</progress-message>
//     <order>bibliography</order>           sorted as the style's bibliography; else listed
//   </format_reflist>
//
// A category of the writer's own: its heading and the references that go under it.
struct BibliographyCategory {
  CStyledString heading;
  std::int32_t alignment = 0;     // 0 natural, 1 centred
  std::vector<std::string> keys;  // record keys
};

// A reference a request carries itself, named by its key in the cites and the bibliography:
// its reference type and its fields by field id (a field given more than once holds one
// line per element, as the name lists do).
struct SampleRecord {
  std::string key;
  std::int32_t refType = 0;
  std::map<std::int32_t, std::wstring> fields;
};

// Citations and notes keep their order: the formatter shortens later citations.
struct FormatRequest {
  std::wstring style;  // empty: the application's current style
  std::int64_t startingNumber = 1;
  std::vector<CitationRequest> citations;
  bool bibliography = false;
  std::vector<std::string> bibliographyKeys;  // references added to the cited ones
  bool listRequest = false;                   // the "format_reflist" form
  bool bibliographyOrder = false;             // a record list in bibliography order
  std::string progressMessage;
  // The writer's categories, in place of the style's; references in none of them follow.
  std::vector<BibliographyCategory> categories;
  std::vector<SampleRecord> samples;

  static bool Parse(std::string_view xml, FormatRequest& out, std::string& error);
};

}  // namespace OZ::Format
