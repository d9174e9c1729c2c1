#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/format/FormatRecord.h"
#include "engine/src/format/FormatRequest.h"
#include "engine/src/format/FormattedItem.h"
#include "engine/src/format/StyleStore.h"

namespace OZ::Format {

// One formatting job: the style, the references, then the citations and notes in order
// and the bibliography, as formatted items.
class FormatJob {
 public:
  // Reads the reference a record key names; null with a message when it cannot.
  using RecordLoader =
      std::function<std::unique_ptr<FormatRecord>(const std::string& key, std::string& error)>;

  FormatJob(StyleStore& styles, RecordLoader loader)
      : m_styles(styles), m_loader(std::move(loader)) {}

  // A request of service 2 (citations, notes, a bibliography).
  bool Run(const FormatRequest& request, std::vector<FormattedItem>& out, std::string& error);
  // A record list (extension 113): one bibliography entry per record, in the list's
  // order or in the bibliography's.
  bool RunList(const FormatRequest& request, const std::vector<std::string>& keys,
               std::vector<FormattedItem>& out, std::string& error);

  // Reads these references now (a run reads those it has not yet met); false with a
  // message when one cannot be read.
  bool Preload(const std::vector<std::string>& keys, std::string& error);

  // The style in effect when the request names none.
  void SetCurrentStyle(std::wstring name) { m_currentStyle = std::move(name); }

 private:
  const FormatRecord* Record(const std::string& key, std::string& error);

  StyleStore& m_styles;
  RecordLoader m_loader;
  std::wstring m_currentStyle;
  std::map<std::string, std::unique_ptr<FormatRecord>> m_records;
};

}  // namespace OZ::Format
