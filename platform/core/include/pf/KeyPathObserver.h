#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pf/KeyObservable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"

namespace pf {

// Follows a dotted key path ("libraryRecordProxy.libraryRecord.recordEdited")
// from a root object: every link of the path is observed, and when one
// changes the path is bound again to the objects it now leads through, so the
// handler hears of the last key's changes whichever objects hold it. The
// handler gets the path's new value. Objects along the path are held weakly.
class KeyPathObserver : public Object {
 public:
  using Handler = std::function<void(const Value&)>;

  KeyPathObserver(Object* root, const std::string& keyPath, Handler handler);
  ~KeyPathObserver() override;

  // The path's present value: null when a link is missing.
  Value value() const;
  // Stops observing.
  void invalidate();

 private:
  void bind();
  void changed();

  Weak<Object> root_;
  std::vector<std::string> keys_;
  Handler handler_;
  std::vector<Ref<KeyObservation>> links_;
};

}  // namespace pf
