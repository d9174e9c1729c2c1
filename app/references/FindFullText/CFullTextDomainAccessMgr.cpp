/*
 * Grants tasks timed access to domains and keeps a tally of refused URLs. A URL is reduced to a
 * host key and then a domain key, under which ObtainAccess stores a grant in m_grants. The task
 * passes that key to RenewAccess while it works and to ReleaseAccess when done; the released grant
 * stays in the map as the rest period until Refresh erases it. An empty domain key means that no
 * grant is involved.
 */
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"

#include <chrono>
#include <cmath>

#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/FullTextText.h"
#include "pf/XmlEscaping.h"

CFullTextDomainAccessMgr::CFullTextDomainAccessMgr(Clock clock) : m_clock(std::move(clock)) {}

double CFullTextDomainAccessMgr::Now() const {
  if (m_clock) return m_clock();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The rules go too, so SetRules has to be called again before pacing by rule resumes; the clock
// stays.
void CFullTextDomainAccessMgr::Clear() {
  m_grants.clear();
  m_rules.Clear();
  m_blocked.clear();
}

void CFullTextDomainAccessMgr::SetRules(const ScrapingRules::DomainAccessRules& domainRules) {
  m_rules = domainRules;
}

bool CFullTextDomainAccessMgr::HostKeyMatchesDomain(const std::wstring& hostKey,
                                                    const std::wstring& domain) {
  if (domain.empty()) return false;
  const std::size_t at = hostKey.rfind(domain);
  if (at == std::wstring::npos) return false;
  return at == 0 || (at + domain.size() == hostKey.size() && hostKey[at - 1] == L'.');
}

bool CFullTextDomainAccessMgr::IsUnrestrictedDomain(const std::wstring& hostKey) const {
  for (const std::wstring& host : m_rules.unrestrictedHosts)
    if (HostKeyMatchesDomain(hostKey, host)) return true;
  return false;
}

std::wstring CFullTextDomainAccessMgr::MakeDomainKey(const std::wstring& hostKey,
                                                     bool useKnownKeys) const {
  if (useKnownKeys)
    for (const std::wstring& known : m_rules.knownDomainKeys)
      if (HostKeyMatchesDomain(hostKey, known)) return known;
  const std::size_t last = hostKey.rfind(L'.');
  // A dot at position 0 must stop here, since last - 1 would wrap round and restart the search
  // from the end.
  if (last == std::wstring::npos || last == 0) return hostKey;
  const std::size_t secondLast = hostKey.rfind(L'.', last - 1);
  if (secondLast == std::wstring::npos) return hostKey;
  return hostKey.substr(secondLast + 1);
}

bool CFullTextDomainAccessMgr::GetDomainAndHostKeys(const std::wstring& url,
                                                    std::wstring& domainKey, std::wstring& hostKey,
                                                    bool useKnownKeys) const {
  domainKey.clear();
  hostKey.clear();
  std::wstring host;
  if (!CFindFullTextEngine::GetHostFromUrl(url, host, false)) return false;
  m_rules.MakeHostKey(host, hostKey);
  domainKey = MakeDomainKey(hostKey, useKnownKeys);
  return !domainKey.empty() && !hostKey.empty();
}

bool CFullTextDomainAccessMgr::CanObtainAccess(const std::wstring& url, long taskId,
                                               std::wstring& domainKey, std::wstring& hostKey,
                                               bool noStats) {
  // A URL that yields no keys cannot be paced, so it is let through with an empty domain key.
  if (!GetDomainAndHostKeys(url, domainKey, hostKey, true)) return true;
  if (IsUnrestrictedDomain(hostKey)) {
    domainKey.clear();
    return true;
  }
  const auto grant = m_grants.find(domainKey);
  if (grant == m_grants.end()) return true;
  const double now = Now();
  const ControlledAccessRec& rec = grant->second;
  // A released grant lets its own task back in after sameTaskDelay; other tasks wait until Refresh
  // erases it. While it is held, releaseTime is 0 and even the holder is refused a second access.
  if (rec.taskId == taskId && rec.releaseTime != 0 &&
      now - rec.releaseTime > rec.frequency.sameTaskDelay)
    return true;
  if (!noStats) {
    auto blocked = m_blocked.find(url);
    if (blocked != m_blocked.end()) {
      ++blocked->second.timesBlocked;
      blocked->second.lastBlocked = now;
    } else {
      m_blocked.emplace(url, BlockedAccessRec{domainKey, 1, now, now});
    }
  }
  domainKey.clear();
  return false;
}

bool CFullTextDomainAccessMgr::ObtainAccess(const std::wstring& url, long taskId,
                                            std::wstring& domainKey, bool noStats) {
  std::wstring hostKey;
  if (!CanObtainAccess(url, taskId, domainKey, hostKey, noStats)) return false;
  if (domainKey.empty()) return true;
  ControlledAccessRec rec;
  rec.taskId = taskId;
  rec.frequency = m_rules.defaultFrequency;
  // The first matching rule sets both the pace and the key. The caller gets the rule's domain back
  // in domainKey and must use that for renewing and releasing.
  for (const auto& rule : m_rules.restrictedRules) {
    if (HostKeyMatchesDomain(hostKey, rule.domain)) {
      domainKey = rule.domain;
      rec.frequency = rule.frequency;
      break;
    }
  }
  rec.lastActivity = Now();
  m_grants[domainKey] = rec;
  return true;
}

bool CFullTextDomainAccessMgr::RenewAccess(const std::wstring& domainKey, long taskId) {
  const auto grant = m_grants.find(domainKey);
  if (grant != m_grants.end() && grant->second.taskId == taskId) {
    grant->second.lastActivity = Now();
    return true;
  }
  // An empty key stands for access that needed no grant, so renewing it succeeds.
  return domainKey.empty();
}

bool CFullTextDomainAccessMgr::ReleaseAccess(std::wstring& domainKey, long taskId) {
  const auto grant = m_grants.find(domainKey);
  bool released = domainKey.empty();
  if (grant != m_grants.end() && grant->second.taskId == taskId) {
    grant->second.lastActivity = grant->second.releaseTime = Now();
    released = true;
  }
  domainKey.clear();
  return released;
}

void CFullTextDomainAccessMgr::Refresh() {
  const double now = Now();
  for (auto it = m_grants.begin(); it != m_grants.end();) {
    const ControlledAccessRec& rec = it->second;
    // With a genericDelay of 10 and a delayOverride of 60, a grant released at 100 goes at the
    // first refresh after 110. One still held but idle since 100 goes after 160, so a task that
    // never releases cannot block a domain for good.
    const bool rested = rec.releaseTime != 0 && now - rec.releaseTime > rec.frequency.genericDelay;
    const bool lapsed = now - rec.lastActivity > rec.frequency.delayOverride;
    it = rested || lapsed ? m_grants.erase(it) : std::next(it);
  }
}

void CFullTextDomainAccessMgr::GenerateLogStats(std::string& out) {
  for (const auto& [url, rec] : m_blocked) {
    out.append("<blocked-link times-blocked=\"")
        .append(std::to_string(rec.timesBlocked))
        .append("\" total-ticks=\"")
        .append(std::to_string(static_cast<long>(std::trunc(rec.lastBlocked - rec.firstBlocked))))
        .append("\" domain=\"")
        .append(pf::xmlEscaped(fulltext::ToUtf8(rec.domain)))
        .append("\">")
        .append(pf::xmlEscaped(fulltext::ToUtf8(url)))
        .append("</blocked-link>");
  }
  m_blocked.clear();
}
