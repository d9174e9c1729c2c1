#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/references/FindFullText/ScrapingRules.h"

// Paces the downloads of all running searches: at most one task at a time works on a
// publisher domain (any domain the rules do not leave unrestricted), and a domain rests a
// while after a task used it. Counts the downloads it held back. Main thread only.
class CFullTextDomainAccessMgr {
 public:
  // Seconds since 1970; tests drive their own clock.
  using Clock = std::function<double()>;
  explicit CFullTextDomainAccessMgr(Clock clock = {});

  struct ControlledAccessRec {
    long taskId = 0;
    ScrapingRules::QueryFrequency frequency;
    double lastActivity = 0;
    double releaseTime = 0;  // 0 while held
  };
  struct BlockedAccessRec {
    std::wstring domain;
    long timesBlocked = 1;
    double firstBlocked = 0;
    double lastBlocked = 0;
  };

  void Clear();
  // The rules of the active full-text rules, copied whole.
  void SetRules(const ScrapingRules::DomainAccessRules& domainRules);

  bool CanObtainAccess(const std::wstring& url, long taskId, std::wstring& domainKey,
                       std::wstring& hostKey, bool noStats);
  bool ObtainAccess(const std::wstring& url, long taskId, std::wstring& domainKey, bool noStats);
  bool RenewAccess(const std::wstring& domainKey, long taskId);
  bool ReleaseAccess(std::wstring& domainKey, long taskId);
  // Drops lapsed grants; each idle step.
  void Refresh();
  // Appends the held-back downloads as "blocked-link" elements (UTF-8) and forgets them.
  void GenerateLogStats(std::string& out);

  bool GetDomainAndHostKeys(const std::wstring& url, std::wstring& domainKey, std::wstring& hostKey,
                            bool useKnownKeys) const;
  std::wstring MakeDomainKey(const std::wstring& hostKey, bool useKnownKeys) const;
  static bool HostKeyMatchesDomain(const std::wstring& hostKey, const std::wstring& domain);
  bool IsUnrestrictedDomain(const std::wstring& hostKey) const;

  const std::map<std::wstring, ControlledAccessRec>& Grants() const { return m_grants; }

 private:
  double Now() const;

  std::map<std::wstring, ControlledAccessRec> m_grants;
  ScrapingRules::DomainAccessRules m_rules;
  std::map<std::wstring, BlockedAccessRec> m_blocked;
  Clock m_clock;
};
