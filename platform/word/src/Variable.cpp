/*
 * Reads, writes and removes one document variable, looked up by name on each call in the list that
 * the document state holds. The object keeps only the name and a share of the state, so it can
 * outlive the variable: after a removal valid() is false, value() and remove() throw, and
 * setValue() creates the variable anew.
 */
#include "pf/word/Variable.h"

#include "pf/word/ComError.h"
#include "platform/word/src/DocState.h"

namespace pf::word {

namespace {
std::u16string* find(detail::DocState& d, const std::u16string& name) {
  for (auto& [n, v] : d.data.variables)
    if (n == name) return &v;
  return nullptr;
}
}  // namespace

Variable::Variable(std::shared_ptr<detail::DocState> doc, std::u16string name)
    : doc_(std::move(doc)), name_(std::move(name)) {}

bool Variable::valid() const {
  return doc_->open && find(*doc_, name_);
}

std::u16string Variable::value() const {
  const std::u16string* v = doc_->open ? find(*doc_, name_) : nullptr;
  if (!v) throw com::Error(com::kObjectDeleted, "the variable does not exist");
  return *v;
}

void Variable::setValue(const std::u16string& value) {
  if (!doc_->open) throw com::Error(com::kObjectDeleted, "the document is closed");
  if (value.size() > kMaxValue) throw com::Error(com::kValueTooLong, "the value is too long");
  // Both checks come first, so a refused value begins no edit and does not mark the variables as
  // changed.
  doc_->beginEdit();
  if (std::u16string* v = find(*doc_, name_))
    *v = value;
  else
    doc_->data.variables.emplace_back(name_, value);
  doc_->data.variablesDirty = true;
}

void Variable::remove() {
  if (!valid()) throw com::Error(com::kObjectDeleted, "the variable does not exist");
  doc_->beginEdit();
  std::erase_if(doc_->data.variables, [&](const auto& p) { return p.first == name_; });
  doc_->data.variablesDirty = true;
}

}  // namespace pf::word
