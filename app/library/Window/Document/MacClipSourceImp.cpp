/*
 * Carries clip data between a pasteboard and vectors of 64-bit integers in which some entries are
 * really addresses. Get and Put sort by clip type; the group and drag-source forms are read and
 * written through the same two word helpers, so both directions agree on the layout. Reading
 * treats the bytes as untrusted in form: lengths are checked before use, and a drag source is
 * accepted when its token resolves in the registry. The public calls are noexcept, so exceptions
 * are caught and logged and turned into a false or null result.
 */
#include "app/library/Window/Document/MacClipSourceImp.h"

#include <cstring>
#include <string>

#include "HVServices/IStringImp.h"
#include "app/core/Controllers/IWideStringListImp.h"
#include "app/library/DragSourceRegistry.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

using namespace Controller::ClipKind;

// The lowest byte goes first whatever the machine's own order is: 258 is written as 2, 1 and then
// six zero bytes.
void appendWord(pf::Value::Data& bytes, std::uint64_t word) {
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

// The word at offset, advancing it; false past the end.
bool readWord(const pf::Value::Data& bytes, std::size_t& offset, std::uint64_t& word) {
  // The size is tested before the subtraction because bytes.size() - 8 is unsigned and would wrap
  // to a huge number for short data. With 16 bytes the offsets 0 to 8 are accepted and 9 is
  // refused.
  if (bytes.size() < 8 || offset > bytes.size() - 8) return false;
  word = 0;
  for (int i = 0; i < 8; ++i)
    word |= static_cast<std::uint64_t>(bytes[offset + static_cast<std::size_t>(i)]) << (8 * i);
  offset += 8;
  return true;
}

// Turns a pointer into a vector entry. It takes no reference, so the caller has to add the one
// that the reader will own.
template <class T>
std::int64_t addressOf(T* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

}  // namespace

MacClipSourceImp* MacClipSourceImp::CreateInstance(pf::Pasteboard* pasteboard) noexcept {
  try {
    return new MacClipSourceImp(pasteboard);
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

// Both drag-source types share one pasteboard type, which lets IsAvailable answer for the query
// type; Get and Put have no case for the query and answer false.
std::string MacClipSourceImp::PasteboardType(std::int64_t type) {
  switch (type) {
    case kFileNames:
      return pf::Pasteboard::kFileNamesType;
    case kGroup:
      return "Refloom.Group";
    case kGroupSet:
      return "Refloom.GroupSet";
    case kDragSource:
    case kDragSourceQuery:
      return RecordListCachedDataType();
    default:
      return {};
  }
}

bool MacClipSourceImp::Get(std::int64_t type, std::vector<std::int64_t>* data) noexcept {
  try {
    if (!data || !m_pasteboard) return false;
    switch (type) {
      case kGroup:
      case kGroupSet:
        return GetGroup(type, *data);
      case kDragSource:
        return GetDragSource(*data);
      case kFileNames:
        return GetFileNames(*data);
      default:
        return false;
    }
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

// Reads back what Put wrote for a group: the number, then the texts. The entries added are the
// number followed by the addresses of string objects, each carrying a reference that the reader
// must release.
bool MacClipSourceImp::GetGroup(std::int64_t type, std::vector<std::int64_t>& data) {
  const std::optional<pf::Value::Data> bytes = m_pasteboard->dataForType(PasteboardType(type));
  if (!bytes) return false;
  std::size_t offset = 0;
  std::uint64_t number = 0;
  if (!readWord(*bytes, offset, number)) return false;
  // Read everything before handing anything out, so that a short read adds nothing.
  std::vector<std::string> texts;
  const int count = type == kGroup ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    std::uint64_t length = 0;
    // A successful readWord leaves the offset at or before the end, so the subtraction cannot
    // wrap. If 10 bytes remain and the length says 11, the whole read fails.
    if (!readWord(*bytes, offset, length) || length > bytes->size() - offset) return false;
    texts.emplace_back(reinterpret_cast<const char*>(bytes->data() + offset),
                       static_cast<std::size_t>(length));
    offset += static_cast<std::size_t>(length);
  }
  data.push_back(static_cast<std::int64_t>(number));
  for (const std::string& text : texts) {
    HVServices::IStringImp* made = HVServices::IStringImp::CreateInstance(text.c_str());
    if (!made) return false;
    made->AddRef();  // the reader's reference
    data.push_back(addressOf(made));
  }
  return true;
}

bool MacClipSourceImp::GetDragSource(std::vector<std::int64_t>& data) {
  const std::string type = PasteboardType(kDragSource);
  if (type.empty()) return false;
  const std::optional<pf::Value::Data> bytes = m_pasteboard->dataForType(type);
  if (!bytes) return false;
  std::size_t offset = 0;
  DragSourceRegistry::Token token{0, 0};
  if (!readWord(*bytes, offset, token.first) || !readWord(*bytes, offset, token.second))
    return false;
  // The bytes are a token: only a drag this process registered gives objects.
  std::int64_t controller = 0, view = 0;
  // A token that does not resolve ends the read before either entry is added to the vector.
  if (!DragSourceRegistry::Resolve(token, controller, view)) return false;
  data.push_back(controller);
  data.push_back(view);
  return true;
}

bool MacClipSourceImp::GetFileNames(std::vector<std::int64_t>& data) {
  const std::optional<pf::Value> names =
      m_pasteboard->propertyListForType(PasteboardType(kFileNames));
  if (!names || !names->isArray()) return false;
  HVServices::IWideStringListImp* list = HVServices::IWideStringListImp::CreateInstance();
  if (!list) return false;
  list->AddRef();  // the reader's reference
  // Entries that are not strings are skipped, so the list can be shorter than the array on the
  // pasteboard, or even empty, while the call still answers true.
  for (const pf::Value& name : names->arrayValue())
    if (name.isString()) list->push_back(pf::utf8ToWideReplacing(name.stringValue()).c_str());
  data.push_back(addressOf(list));
  return true;
}

// Writes a group, a group set or a drag source; other types are refused. For groups the entries
// after the number must be addresses of std::string objects, which are read here and stay the
// caller's. Get hands back string objects of another class, so its output cannot be passed
// straight to Put.
bool MacClipSourceImp::Put(std::int64_t type, std::vector<std::int64_t>* data) noexcept {
  try {
    if (!data || !m_pasteboard) return false;
    if (type == kGroup || type == kGroupSet) {
      // A group needs its number and two texts, a group set its number and one. Entries beyond
      // that are ignored.
      const std::size_t needed = type == kGroup ? 3 : 2;
      if (data->size() < needed) return false;
      pf::Value::Data bytes;
      appendWord(bytes, static_cast<std::uint64_t>((*data)[0]));
      for (std::size_t i = 1; i < needed; ++i) {
        const auto* text =
            reinterpret_cast<const std::string*>(static_cast<std::intptr_t>((*data)[i]));
        if (!text) return false;
        appendWord(bytes, text->size());
        bytes.insert(bytes.end(), text->begin(), text->end());
      }
      // A group replaces whatever the pasteboard held.
      const std::string pbType = PasteboardType(type);
      // The types are declared once all the bytes are built, so a null text found above leaves the
      // previous contents of the pasteboard alone.
      m_pasteboard->declareTypes({pbType}, nullptr);
      return m_pasteboard->setData(bytes, pbType);
    }
    if (type == kDragSource) {
      const std::string pbType = PasteboardType(kDragSource);
      // Both tests come before the registration, so no token is registered for a drag that could
      // not be put on the pasteboard.
      if (data->size() < 2 || pbType.empty()) return false;
      const DragSourceRegistry::Token token = DragSourceRegistry::Register((*data)[0], (*data)[1]);
      pf::Value::Data bytes;
      appendWord(bytes, token.first);
      appendWord(bytes, token.second);
      // Added to what the dragging view declared.
      return m_pasteboard->setData(bytes, pbType);
    }
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool MacClipSourceImp::IsAvailable(std::int64_t type) noexcept {
  try {
    const std::string pbType = PasteboardType(type);
    return m_pasteboard && !pbType.empty() && m_pasteboard->hasType(pbType);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}
