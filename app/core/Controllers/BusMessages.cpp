/*
 * Turns message structs into flat vectors of integers and back, pointers travelling as words. Slot
 * order is the contract: each Pack and its Unpack must change together. Unpack checks the length
 * before indexing fixed slots. Relayed requests carry two extra trailing values, which the
 * receiver or the sender takes off.
 */
#include "app/core/Controllers/BusMessages.h"

#include "app/core/Controllers/DialogIds.h"

namespace Controller {

ParameterVector ResolveDuplicatesMsg::Pack() const {
  return {DialogId::kResolveDuplicates, Wire::Word(pair), Wire::Word(title), Wire::Word(differing)};
}

std::optional<ResolveDuplicatesMsg> ResolveDuplicatesMsg::Unpack(const ParameterVector* v) {
  // Several messages share the kShowDialog code, so the dialog id in slot 0 tells this layout from
  // the others.
  if (!v || v->size() < 4 || (*v)[0] != DialogId::kResolveDuplicates) return std::nullopt;
  ResolveDuplicatesMsg m{Wire::Pointer<HVServices::IRecordList>((*v)[1]),
                         Wire::Pointer<const std::wstring>((*v)[2]),
                         Wire::Pointer<const std::vector<HVServices::FieldID>>((*v)[3])};
  if (!m.pair || !m.title || !m.differing) return std::nullopt;
  return m;
}

ParameterVector RecordUpdateMsg::Pack() const {
  return {DialogId::kRecordUpdate, Wire::Word(pair), Wire::Word(differing), current, total};
}

std::optional<RecordUpdateMsg> RecordUpdateMsg::Unpack(const ParameterVector* v) {
  // Only the two pointers are checked afterwards; current and total pass through as sent.
  if (!v || v->size() < 5 || (*v)[0] != DialogId::kRecordUpdate) return std::nullopt;
  RecordUpdateMsg m{Wire::Pointer<HVServices::IRecordList>((*v)[1]),
                    Wire::Pointer<const std::vector<HVServices::FieldID>>((*v)[2]), (*v)[3],
                    (*v)[4]};
  if (!m.pair || !m.differing) return std::nullopt;
  return m;
}

ParameterVector ProgressMsg::Pack() const {
  // The length depends on the operation: kSet sends its value in the minimum slot, and operations
  // without values send one word.
  switch (operation) {
    case kBegin:
      return {kBegin, minimum, maximum, Wire::Word(title)};
    case kSet:
      return {kSet, minimum};
    default:
      return {operation};
  }
}

std::optional<ProgressMsg> ProgressMsg::Unpack(const ParameterVector* v) {
  if (!v || v->empty()) return std::nullopt;
  ProgressMsg m;
  m.operation = static_cast<Operation>((*v)[0]);
  // Only the operation is guaranteed, so the other slots are read through Wire::At rather than by
  // direct index.
  m.minimum = Wire::At(*v, 1);
  m.maximum = Wire::At(*v, 2);
  m.title = Wire::Pointer<const std::wstring>(Wire::At(*v, 3));
  return m;
}

ParameterVector RemotePasswordMsg::Pack() const {
  return {Wire::Word(connection), needsUser ? 1 : 0,    needsPassword ? 1 : 0, needsGroup ? 1 : 0,
          Wire::Word(user),       Wire::Word(password), Wire::Word(group)};
}

std::optional<RemotePasswordMsg> RemotePasswordMsg::Unpack(const ParameterVector* v) {
  // The last three slots point to the sender's own strings, which a handler can write to directly.
  if (!v || v->size() < 7) return std::nullopt;
  return RemotePasswordMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                           (*v)[1] != 0,
                           (*v)[2] != 0,
                           (*v)[3] != 0,
                           Wire::Pointer<std::wstring>((*v)[4]),
                           Wire::Pointer<std::wstring>((*v)[5]),
                           Wire::Pointer<std::wstring>((*v)[6])};
}

// Here before is the vector's size ahead of Wrap. Matching both values avoids erasing anything
// else if the envelope was already unwrapped, and values appended behind it survive: with before
// 1, {a, 1, code, x} becomes {a, x}.
void RelayMsg::Remove(ParameterVector& v, std::size_t before) const {
  if (v.size() >= before + 2 && v[before] == (defer ? 1 : 0) && v[before + 1] == code)
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(before),
            v.begin() + static_cast<std::ptrdiff_t>(before + 2));
}

std::optional<RelayMsg> RelayMsg::Unwrap(ParameterVector* v) {
  if (!v || v->size() < 2) return std::nullopt;
  RelayMsg m;
  // Wrap pushes the flag and then the code, so they come off in reverse.
  m.code = v->back();
  v->pop_back();
  m.defer = v->back() != 0;
  v->pop_back();
  return m;
}

DisplayedGroupMsg DisplayedGroupMsg::Read(const ParameterVector& v) {
  // The sender comes first, then the answer.
  DisplayedGroupMsg m;
  // The sender is not counted: four values give 3, while a lone sender or an empty vector gives 0.
  // IsTrash and IsOnlineSearch test this count before trusting the fields.
  m.answered = v.size() > 1 ? static_cast<std::int64_t>(v.size()) - 1 : 0;
  m.set = Wire::At(v, 1);
  m.group = Wire::At(v, 2);
  m.controller = Wire::At(v, 3);
  return m;
}

}  // namespace Controller
