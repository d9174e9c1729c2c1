#include "pf/ae/Wire.h"

#include <cstring>

namespace pf::ae {

namespace {

constexpr char kMagic[4] = {'P', 'F', 'A', 'E'};
constexpr FourCC kKeyReplyWanted = fourcc("repq");
constexpr FourCC kKeyParams = fourcc("prms");
// The smallest encoded descriptor: type, form and an empty size or count.
constexpr std::size_t kMinDescriptor = 9;

void putU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::uint16_t getU16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    (static_cast<unsigned char>(p[1]) << 8));
}

Status encode(const Descriptor& d, std::string& out, int depth) {
  if (depth > Wire::kMaxDepth) return kErrNotADescriptor;
  putU32(out, d.type());
  out.push_back(static_cast<char>(d.form()));
  switch (d.form()) {
    case Descriptor::Form::Bytes:
      if (d.bytes().size() > Wire::kMaxPayload) return kErrNotADescriptor;
      putU32(out, static_cast<std::uint32_t>(d.bytes().size()));
      out += d.bytes();
      break;
    case Descriptor::Form::List:
      putU32(out, static_cast<std::uint32_t>(d.count()));
      for (auto& item : d.items())
        if (Status s = encode(item, out, depth + 1)) return s;
      break;
    case Descriptor::Form::Record:
      putU32(out, static_cast<std::uint32_t>(d.count()));
      for (std::size_t i = 0; i < d.count(); ++i) {
        putU32(out, d.keys()[i]);
        if (Status s = encode(d.items()[i], out, depth + 1)) return s;
      }
      break;
  }
  if (out.size() > Wire::kHeaderSize + Wire::kMaxPayload) return kErrNotADescriptor;
  return kNoErr;
}

// What encode writes for d: the frame is made in one piece, not grown to twice its size.
std::size_t encodedSize(const Descriptor& d) {
  std::size_t size = kMinDescriptor;
  switch (d.form()) {
    case Descriptor::Form::Bytes:
      size += d.bytes().size();
      break;
    case Descriptor::Form::List:
      for (auto& item : d.items())
        size += encodedSize(item);
      break;
    case Descriptor::Form::Record:
      for (auto& item : d.items())
        size += 4 + encodedSize(item);
      break;
  }
  return size;
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  std::size_t left() const { return b_.size() - pos_; }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = getU32(b_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = static_cast<std::uint8_t>(b_[pos_++]);
    return true;
  }
  bool bytes(std::size_t n, std::string& out) {
    if (left() < n) return false;
    out.assign(b_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view b_;
  std::size_t pos_ = 0;
};

bool decode(Reader& r, Descriptor& out, int depth) {
  if (depth > Wire::kMaxDepth) return false;
  std::uint32_t type = 0, n = 0;
  std::uint8_t form = 0;
  if (!r.u32(type) || !r.u8(form) || !r.u32(n)) return false;
  switch (form) {
    case 0: {
      std::string data;
      if (!r.bytes(n, data)) return false;
      out = Descriptor(type, std::move(data));
      return true;
    }
    case 1: {
      // Each item takes at least kMinDescriptor bytes: a count beyond that is a lie.
      if (n > r.left() / kMinDescriptor) return false;
      Descriptor l = Descriptor::list();
      for (std::uint32_t i = 0; i < n; ++i) {
        Descriptor item;
        if (!decode(r, item, depth + 1)) return false;
        l.append(std::move(item));
      }
      if (type != kTypeList) return false;
      out = std::move(l);
      return true;
    }
    case 2: {
      if (n > r.left() / (kMinDescriptor + 4)) return false;
      Descriptor rec = Descriptor::record(type);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t key = 0;
        Descriptor item;
        if (!r.u32(key) || !decode(r, item, depth + 1)) return false;
        rec.put(key, std::move(item));
      }
      out = std::move(rec);
      return true;
    }
    default:
      return false;
  }
}

std::optional<FourCC> codeOf(const Descriptor* d) {
  if (!d || d->type() != kTypeType || d->bytes().size() != 4) return std::nullopt;
  return d->toType();
}

}  // namespace

Status Wire::readHeader(std::string_view header, std::uint32_t& length) {
  if (header.size() < kHeaderSize) return kErrNotADescriptor;
  if (std::memcmp(header.data(), kMagic, 4) != 0) return kErrNotADescriptor;
  if (getU16(header.data() + 4) != kVersion) return kErrNotADescriptor;
  length = getU32(header.data() + 8);
  if (length > kMaxPayload) return kErrNotADescriptor;
  return kNoErr;
}

Status Wire::encodeDescriptor(const Descriptor& d, std::string& out) {
  return encode(d, out, 1);
}

Status Wire::decodeDescriptor(std::string_view bytes, Descriptor& out) {
  Reader r(bytes);
  Descriptor d;
  if (!decode(r, d, 1) || r.left() != 0) return kErrNotADescriptor;
  out = std::move(d);
  return kNoErr;
}

Status Wire::encodeEvent(const Event& event, bool replyWanted, std::string& frame) {
  // The event as a record of its attributes and parameters, written item by item rather than
  // gathered first: the parameters are not copied.
  const std::pair<FourCC, Descriptor> attributes[] = {
      {kAttrEventClass, Descriptor::fromType(event.eventClass())},
      {kAttrEventID, Descriptor::fromType(event.eventID())},
      {kAttrReturnID, Descriptor::fromShort(event.returnID())},
      {kAttrTransactionID, Descriptor::fromLong(event.transactionID())},
      {kKeyReplyWanted, Descriptor::fromBool(replyWanted)}};
  std::size_t size = kHeaderSize + kMinDescriptor + 4 + encodedSize(event.target()) + 4 +
                     encodedSize(event.params());
  for (const auto& [key, value] : attributes)
    size += 4 + encodedSize(value);

  std::string out;
  out.reserve(size);
  out.append(kMagic, 4);
  putU16(out, kVersion);
  putU16(out, 0);
  putU32(out, 0);  // length, filled in below
  putU32(out, kTypeEvent);
  out.push_back(static_cast<char>(Descriptor::Form::Record));
  putU32(out, 7);
  auto item = [&](FourCC key, const Descriptor& value) {
    putU32(out, key);
    return encode(value, out, 2);
  };
  // In the order the decoder has always read: the attributes, the target after the
  // transaction, the parameters last.
  for (int i = 0; i < 4; ++i)
    if (Status s = item(attributes[i].first, attributes[i].second)) return s;
  if (Status s = item(kAttrAddress, event.target())) return s;
  if (Status s = item(attributes[4].first, attributes[4].second)) return s;
  if (Status s = item(kKeyParams, event.params())) return s;
  std::size_t length = out.size() - kHeaderSize;
  if (length > kMaxPayload) return kErrNotADescriptor;
  for (int i = 0; i < 4; ++i)
    out[8 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  frame = std::move(out);
  return kNoErr;
}

Status Wire::decodeEvent(std::string_view payload, Event& event, bool& replyWanted) {
  Descriptor rec;
  if (Status s = decodeDescriptor(payload, rec)) return s;
  if (!rec.isRecord() || rec.type() != kTypeEvent) return kErrNotADescriptor;
  auto cls = codeOf(rec.find(kAttrEventClass));
  auto id = codeOf(rec.find(kAttrEventID));
  const Descriptor* rtid = rec.find(kAttrReturnID);
  const Descriptor* tran = rec.find(kAttrTransactionID);
  const Descriptor* addr = rec.find(kAttrAddress);
  const Descriptor* repq = rec.find(kKeyReplyWanted);
  Descriptor* prms = rec.find(kKeyParams);
  if (!cls || !id || !rtid || rtid->type() != kTypeShort || rtid->bytes().size() != 2 || !tran ||
      tran->type() != kTypeLong || tran->bytes().size() != 4 || !addr || !repq ||
      repq->type() != kTypeBool || repq->bytes().size() != 1 || !prms || !prms->isRecord())
    return kErrNotADescriptor;
  std::int16_t returnID = *rtid->toShort();
  // A decoded event keeps the return id it carries, even the "generate one" value.
  Event e(*cls, *id, *addr, returnID == kAutoGenerateReturnID ? std::int16_t{0} : returnID,
          *tran->toLong());
  // Moved, not copied: a parameter may be many megabytes.
  e.setParams(std::move(*prms));
  event = std::move(e);
  replyWanted = *repq->toBool();
  return kNoErr;
}

}  // namespace pf::ae
