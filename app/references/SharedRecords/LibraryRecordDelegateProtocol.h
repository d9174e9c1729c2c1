#pragma once

namespace pf {
class Object;
}

// What a view that shows a shared record does when the record changes; each
// operation gets the object that caused the change.
class LibraryRecordDelegateProtocol {
 public:
  virtual ~LibraryRecordDelegateProtocol() = default;
  // The working copy changed: redisplay, unless the view is the sender.
  virtual void notifyLibraryRecordChanged(pf::Object* sender) = 0;
  // A refresh is about to compare the working copy with the library: write the
  // open field editors into the working copy.
  virtual void notifyLibraryRecordCommitChanges(pf::Object* sender) = 0;
  // The working copy was reverted: drop the undo history and redisplay,
  // unless the view is the sender.
  virtual void notifyLibraryRecordReverted(pf::Object* sender) = 0;
};
