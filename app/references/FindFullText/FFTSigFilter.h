#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/references/FindFullText/ScrapingRules.h"

// The URL a filter is matched against, and the same URL with a library proxy taken out of
// its host (only for the OpenURL service).
class FFTSigFilterAltUrlList {
 public:
  explicit FFTSigFilterAltUrlList(std::wstring url_) : url(std::move(url_)) {}
  FFTSigFilterAltUrlList(std::wstring url_, ScrapingRules::ServiceType service,
                         const ScrapingRules::DomainAccessRules& rules);
  virtual ~FFTSigFilterAltUrlList() = default;

  bool MakeAltUrl(const std::wstring& link, const ScrapingRules::DomainAccessRules& rules,
                  std::wstring& out) const;

  std::wstring url;
  std::wstring altUrl;
};

// Whether a signature or an OpenURL handler applies to a page, by its URL or its text;
// `exclude` inverts a filter's answer wherever it sits in a tree.
class FFTSigFilter {
 public:
  virtual ~FFTSigFilter() = default;

  bool IsMatch(const std::wstring& url, const std::string& search, const std::string& page,
               bool defaultAnswer) const;
  bool IsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
               const std::string& page, bool defaultAnswer) const;
  virtual std::unique_ptr<FFTSigFilter> MakeClone() const = 0;

  bool exclude = false;

 protected:
  virtual bool DoIsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
                         const std::string& page, bool defaultAnswer) const = 0;
};

class FFTUrlFilter : public FFTSigFilter {
 public:
  // Where the text must stand ("where" of a "url" filter).
  enum TypeCode : int {
    kExactHost = 1,
    kPartialHost = 2,
    kPartialPath = 3,
    kExactPathStart = 4,
    kExactPathEnd = 5,
    kAnywhere = 6,
  };
  FFTUrlFilter(bool exclude_, std::wstring text_, int typeCode_)
      : text(std::move(text_)), typeCode(typeCode_) {
    exclude = exclude_;
  }
  std::unique_ptr<FFTSigFilter> MakeClone() const override;

  std::wstring text;
  int typeCode;

 protected:
  bool DoIsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
                 const std::string& page, bool defaultAnswer) const override;
  virtual bool DoDoIsMatch(const std::wstring& url, bool defaultAnswer) const;
  // Only filters that pin the end of a host are tried on the host without the proxy.
  virtual bool TryAltUrlMatch(const FFTSigFilterAltUrlList& alternatives) const;
};

class FFTContentFilter : public FFTSigFilter {
 public:
  FFTContentFilter(bool exclude_, std::string text_, bool caseSensitive_)
      : text(std::move(text_)), caseSensitive(caseSensitive_) {
    exclude = exclude_;
  }
  std::unique_ptr<FFTSigFilter> MakeClone() const override;

  std::string text;  // UTF-8
  bool caseSensitive;

 protected:
  bool DoIsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
                 const std::string& page, bool defaultAnswer) const override;
};

class FFTCompoundFilter : public FFTSigFilter {
 public:
  using FilterList = std::vector<std::unique_ptr<FFTSigFilter>>;
  void AddFilter(std::unique_ptr<FFTSigFilter> filter) { filters.push_back(std::move(filter)); }

  FilterList filters;

 protected:
  void CloneInto(FFTCompoundFilter& copy) const;
};

class FFTCompoundOrFilter : public FFTCompoundFilter {
 public:
  std::unique_ptr<FFTSigFilter> MakeClone() const override;

 protected:
  bool DoIsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
                 const std::string& page, bool defaultAnswer) const override;
};

class FFTCompoundAndFilter : public FFTCompoundFilter {
 public:
  std::unique_ptr<FFTSigFilter> MakeClone() const override;

 protected:
  bool DoIsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
                 const std::string& page, bool defaultAnswer) const override;
};
