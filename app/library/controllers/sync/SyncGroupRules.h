#pragma once

#include <cstdint>
#include <string>

class CGetRecordData;
class SyncLibrary;

namespace HVServices {
class IGroup;
}

// The rules of smart and combined groups on the wire. A group's rule travels in a small XML
// rules document; the groups and group sets a combined group names go there by their server
// GUIDs, since local ids mean nothing in another library, and come back by the receiving
// library's own ids. Used by the group sender and by the groups applied from the server.
class SyncGroupRules {
 public:
  explicit SyncGroupRules(SyncLibrary& library) : m_library(library) {}

  // The rules document a local group is sent with; false for no such group or one whose
  // kind cannot be read.
  bool Spec(const std::string& groupId, std::string& spec);
  // Sets the server item's rules on the group; true when one was set. Only the two rule
  // properties come from the server.
  bool SetRules(const CGetRecordData& item, HVServices::IGroup* group);

  // The rule property's name for a group kind; empty for a kind without a rule.
  static std::string RuleName(std::int32_t kind);

 private:
  // "NAME;rule text", empty for a group without a rule.
  bool rule(HVServices::IGroup* group, std::string& text);
  bool document(HVServices::IGroup* group, std::string& spec);
  // Local ids of the groups and sets a combined group names, by their GUIDs where they
  // have one.
  void toGuids(HVServices::IGroup* group, std::string& spec);
  // The other way for a rule from the server.
  void toLocalIds(const std::string& name, std::string& value);

  SyncLibrary& m_library;
};
