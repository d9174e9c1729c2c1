#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/src/format/FormatRecord.h"
#include "engine/src/format/FormatRequest.h"
#include "engine/src/format/FormattedItem.h"
#include "engine/src/format/ListEntryCache.h"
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
  // order or in the bibliography's. With a cache, a list in its own order reuses the
  // entries kept from lists before and keeps its own.
  bool RunList(const FormatRequest& request, const std::vector<std::string>& keys,
               std::vector<FormattedItem>& out, std::string& error);
  // Entries kept between jobs, for as long as their records are as they were read.
  void SetListCache(ListEntryCache* cache) { m_listCache = cache; }
  // Reads references into the job (through Preload) all in one go; RunList reads through
  // it, when set, the references it needs.
  using Reader =
      std::function<bool(FormatJob& job, const std::vector<std::string>& keys, std::string& error)>;
  void SetReader(Reader reader) { m_reader = std::move(reader); }

  // Reads these references now (a run reads those it has not yet met); false with a
  // message when one cannot be read.
  bool Preload(const std::vector<std::string>& keys, std::string& error);

  // The style in effect when the request names none.
  void SetCurrentStyle(std::wstring name) { m_currentStyle = std::move(name); }

 private:
  const FormatRecord* Record(const std::string& key, std::string& error);
  bool Read(const std::vector<std::string>& keys, std::string& error);
  // The list may be formatted through the cache: in its own order, each reference once,
  // in a style whose entries can be kept.
  bool CachesList(const FormatRequest& request, const std::vector<std::string>& keys,
                  const std::shared_ptr<const CompiledStyle>& style);
  bool RunCachedList(const std::shared_ptr<const CompiledStyle>& style,
                     const FormatRequest& request, const std::vector<std::string>& keys,
                     std::vector<FormattedItem>& out, std::string& error);

  StyleStore& m_styles;
  RecordLoader m_loader;
  std::wstring m_currentStyle;
  std::unordered_map<std::string, std::unique_ptr<FormatRecord>> m_records;
  ListEntryCache* m_listCache = nullptr;
  Reader m_reader;
};

}  // namespace OZ::Format
