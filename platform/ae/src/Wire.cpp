/*
 * Turns events and descriptors into framed bytes and back. A frame is a header with magic, version
 * and payload length, followed by one event record that holds the attributes, the target, the
 * reply flag and the parameters. EventWriter measures the event first and then writes it in
 * pieces, while EventReader rebuilds it from pieces of whatever size arrive. Both keep an explicit
 * stack of open descriptors, so they can stop in the middle of a value and resume. The
 * whole-buffer event calls run on the same two classes, and single descriptors use the recursive
 * encode and decode. Size and nesting limits are checked on both sides.
 */
#include "pf/ae/Wire.h"

#include <algorithm>
#include <cstring>

namespace pf::ae {

namespace {

constexpr char kMagic[4] = {'P', 'F', 'A', 'E'};
// Keys in the event record beside the attribute keys: the reply flag and the record of parameters.
constexpr FourCC kKeyReplyWanted = fourcc("repq");
constexpr FourCC kKeyParams = fourcc("prms");
// The smallest encoded descriptor: type, form and an empty size or count.
constexpr std::size_t kMinDescriptor = 9;

void putU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Least significant byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds the value from the highest byte down. The unsigned char cast matters: a byte above 0x7F
// in a signed char would otherwise spread its sign over the upper bits.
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

// Appends d to out depth first: type, form, size or count, then the contents. A failure can leave
// out partly written, so the caller must discard it.
Status encode(const Descriptor& d, std::string& out, int depth) {
  if (depth > Wire::kMaxDepth) return kErrNotADescriptor;
  putU32(out, d.type());
  out.push_back(static_cast<char>(d.form()));
  switch (d.form()) {
    case Descriptor::Form::Bytes:
      if (d.bytes().size() > Wire::kMaxPayload) return kErrMessageTooLarge;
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
  // Tested again after each nested descriptor, so a list of many small items stops soon after it
  // passes the limit. It counts whatever out held before the call too.
  if (out.size() > Wire::kHeaderSize + Wire::kMaxPayload) return kErrMessageTooLarge;
  return kNoErr;
}

// A cursor over received bytes. Each read checks the room first and moves only when it succeeds,
// so pos_ never passes the end and left() cannot wrap round.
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
  // A view, not a copy: the bytes must outlive the reader.
  std::string_view b_;
  std::size_t pos_ = 0;
};

// Reads one descriptor and, recursively, its contents; out is set only when the whole of it was
// good. n is a byte length for form 0 and an item count for forms 1 and 2.
bool decode(Reader& r, Descriptor& out, int depth) {
  // The input decides the nesting, so this is what bounds the recursion.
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
      // An entry is a key of 4 bytes and at least 9 of descriptor: with 130 bytes left, a count
      // above 10 is refused before the loop starts.
      if (n > r.left() / (kMinDescriptor + 4)) return false;
      Descriptor rec = Descriptor::record(type);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t key = 0;
        Descriptor item;
        if (!r.u32(key) || !decode(r, item, depth + 1)) return false;
        // put replaces an existing key, so with duplicates the last value wins and the record
        // holds fewer than n entries.
        rec.put(key, std::move(item));
      }
      out = std::move(rec);
      return true;
    }
    default:
      return false;
  }
}

// Demands the exact type and size rather than coercing, so a text of four letters does not pass
// for a code.
std::optional<FourCC> codeOf(const Descriptor* d) {
  if (!d || d->type() != kTypeType || d->bytes().size() != 4) return std::nullopt;
  return d->toType();
}

}  // namespace

// Needs at least kHeaderSize bytes and ignores what follows them, so a whole frame may be passed.
// The two bytes after the version are not looked at. length is already set when the answer is
// kErrMessageTooLarge.
Status Wire::readHeader(std::string_view header, std::uint32_t& length) {
  if (header.size() < kHeaderSize) return kErrNotADescriptor;
  if (std::memcmp(header.data(), kMagic, 4) != 0) return kErrNotADescriptor;
  if (getU16(header.data() + 4) != kVersion) return kErrNotADescriptor;
  length = getU32(header.data() + 8);
  if (length > kMaxPayload) return kErrMessageTooLarge;
  return kNoErr;
}

Status Wire::encodeDescriptor(const Descriptor& d, std::string& out) {
  return encode(d, out, 1);
}

// The bytes must be exactly one descriptor, since anything left over is an error. out keeps its
// old value on failure.
Status Wire::decodeDescriptor(std::string_view bytes, Descriptor& out) {
  Reader r(bytes);
  Descriptor d;
  if (!decode(r, d, 1) || r.left() != 0) return kErrNotADescriptor;
  out = std::move(d);
  return kNoErr;
}

namespace {

// What encode writes for d; false for nesting deeper than kMaxDepth.
bool measure(const Descriptor& d, int depth, std::size_t& size) {
  if (depth > Wire::kMaxDepth) return false;
  // Adds to size rather than setting it. A record with one two-byte value counts 9 + 4 + 9 + 2 =
  // 24.
  size += kMinDescriptor;
  switch (d.form()) {
    case Descriptor::Form::Bytes:
      size += d.bytes().size();
      break;
    case Descriptor::Form::List:
      for (auto& item : d.items())
        if (!measure(item, depth + 1, size)) return false;
      break;
    case Descriptor::Form::Record:
      for (auto& item : d.items()) {
        size += 4;
        if (!measure(item, depth + 1, size)) return false;
      }
      break;
  }
  return true;
}

}  // namespace

// Prepares the frame without writing any of it. items_ points into attributes_ and into the event
// itself, so the event must stay alive and unchanged until the last call of next. Call next only
// after kNoErr.
Status Wire::EventWriter::start(const Event& event, bool replyWanted) {
  attributes_ = {Descriptor::fromType(event.eventClass()), Descriptor::fromType(event.eventID()),
                 Descriptor::fromShort(event.returnID()),
                 Descriptor::fromLong(event.transactionID()), Descriptor::fromBool(replyWanted)};
  // In the order the decoder has always read: the attributes, the target after the
  // transaction, the parameters last.
  items_ = {{{kAttrEventClass, &attributes_[0]},
             {kAttrEventID, &attributes_[1]},
             {kAttrReturnID, &attributes_[2]},
             {kAttrTransactionID, &attributes_[3]},
             {kAttrAddress, &event.target()},
             {kKeyReplyWanted, &attributes_[4]},
             {kKeyParams, &event.params()}}};
  // The event record's own heading; each entry below adds its key and its value.
  std::size_t payload = kMinDescriptor;
  for (const auto& [key, value] : items_) {
    payload += 4;
    // The event record is level 1, so its values start at level 2, the same count the reader
    // makes.
    if (!measure(*value, 2, payload)) {
      payloadSize_ = frameSize_ = written_ = 0;
      return kErrNotADescriptor;
    }
  }
  // Kept even when the payload is over the limit, so that eventPayloadSize can still tell how
  // large it is.
  payloadSize_ = payload;
  frameSize_ = 0;
  written_ = 0;
  // Refused before any of it is written or any room is taken for it.
  if (payload > kMaxPayload) return kErrMessageTooLarge;
  frameSize_ = kHeaderSize + payload;
  nextItem_ = 0;
  levels_.clear();
  return kNoErr;
}

// Appends the next piece to out and remembers in levels_ where it stopped. The budget is a soft
// limit: headings and keys are written whole and may run a few bytes over, while byte values are
// cut to fit.
void Wire::EventWriter::next(std::string& out, std::size_t budget) {
  const std::size_t start = out.size();
  // First call only: the frame header and the heading of the event record go out together,
  // whatever the budget.
  if (written_ == 0 && frameSize_ > 0) {
    out.append(kMagic, 4);
    putU16(out, kVersion);
    putU16(out, 0);
    putU32(out, static_cast<std::uint32_t>(frameSize_ - kHeaderSize));
    putU32(out, kTypeEvent);
    out.push_back(static_cast<char>(Descriptor::Form::Record));
    putU32(out, static_cast<std::uint32_t>(items_.size()));
  }
  while (out.size() - start < budget) {
    // No value is open: write the next entry's key and open its value, or stop after the last
    // entry.
    if (levels_.empty()) {
      if (nextItem_ == items_.size()) break;
      putU32(out, items_[nextItem_].first);
      levels_.push_back({items_[nextItem_].second, 0, false});
      ++nextItem_;
      continue;
    }
    // By index: a child pushed below may move the levels.
    const std::size_t at = levels_.size() - 1;
    const Descriptor& d = *levels_[at].d;
    if (!levels_[at].begun) {
      putU32(out, d.type());
      out.push_back(static_cast<char>(d.form()));
      putU32(out, static_cast<std::uint32_t>(d.form() == Descriptor::Form::Bytes ? d.bytes().size()
                                                                                 : d.count()));
      levels_[at].begun = true;
      continue;
    }
    std::size_t& next = levels_[at].next;
    if (d.form() == Descriptor::Form::Bytes) {
      const std::size_t room = budget - (out.size() - start);
      // With a budget of 100, 30 bytes already written and a value of 500, 70 bytes go now and
      // next becomes 70; the following call goes on from there. An empty value copies nothing and
      // closes at once.
      const std::size_t n = std::min(room, d.bytes().size() - next);
      out.append(d.bytes(), next, n);
      next += n;
      if (next == d.bytes().size()) levels_.pop_back();
      continue;
    }
    if (next == d.count()) {
      levels_.pop_back();
      continue;
    }
    if (d.form() == Descriptor::Form::Record) putU32(out, d.keys()[next]);
    const Descriptor* child = &d.items()[next];
    // Advanced before the push, because next refers into levels_ and the push may move it.
    ++next;
    levels_.push_back({child, 0, false});
  }
  // Reaches frameSize_ with the last byte, even if finished levels are still on the stack.
  written_ += out.size() - start;
}

// The status is dropped on purpose: an event nested too deeply gives 0, one that is too large
// gives its real size.
std::size_t Wire::eventPayloadSize(const Event& event) {
  EventWriter writer;
  (void)writer.start(event, false);
  return writer.payloadSize();
}

Status Wire::encodeEvent(const Event& event, bool replyWanted, std::string& frame) {
  // Written item by item rather than gathered first: the parameters are not copied.
  EventWriter writer;
  if (Status s = writer.start(event, replyWanted)) return s;
  std::string out;
  out.reserve(writer.frameSize());
  // The budget is the whole frame, header included, so one call writes everything.
  writer.next(out, writer.frameSize());
  frame = std::move(out);
  return kNoErr;
}

namespace {

// Checks the decoded record and builds the event from it. rec is not const because the parameters
// are moved out of it.
Status eventOf(Descriptor& rec, Event& event, bool& replyWanted) {
  if (!rec.isRecord() || rec.type() != kTypeEvent) return kErrNotADescriptor;
  auto cls = codeOf(rec.find(kAttrEventClass));
  auto id = codeOf(rec.find(kAttrEventID));
  const Descriptor* rtid = rec.find(kAttrReturnID);
  const Descriptor* tran = rec.find(kAttrTransactionID);
  const Descriptor* addr = rec.find(kAttrAddress);
  const Descriptor* repq = rec.find(kKeyReplyWanted);
  Descriptor* prms = rec.find(kKeyParams);
  // Presence, type and exact size are all settled here, so the optional reads below can be
  // dereferenced. The target may be of any type; it only has to be there.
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
  // The outputs are set last, so a refused record leaves them alone.
  event = std::move(e);
  replyWanted = *repq->toBool();
  return kNoErr;
}

}  // namespace

// One feed with the whole payload, so a message is judged by the same rules whether it comes at
// once or in pieces.
Status Wire::decodeEvent(std::string_view payload, Event& event, bool& replyWanted) {
  if (payload.size() > kMaxPayload) return kErrMessageTooLarge;
  EventReader reader;
  reader.start(static_cast<std::uint32_t>(payload.size()));
  std::size_t used = 0;
  if (Status s = reader.feed(payload, used)) return s;
  return reader.finish(event, replyWanted);
}

// Clears everything from an earlier message, finished or broken off, so one reader can serve many
// messages in turn.
void Wire::EventReader::start(std::uint32_t length) {
  length_ = left_ = length;
  head_.clear();
  open_.clear();
  top_.reset();
}

// Each turn of the loop continues the innermost open descriptor: more of its bytes, its next key,
// or the heading of a new child. used tells how much was taken; the rest is the caller's. kNoErr
// means only that nothing is wrong so far, and finish tells whether the event is complete.
Status Wire::EventReader::feed(std::string_view bytes, std::size_t& used) {
  used = 0;
  // Never goes beyond the announced payload, so the start of a following frame stays unread.
  auto take = [&](std::size_t n) {
    const std::size_t k = std::min({n, bytes.size() - used, left_});
    const std::string_view got = bytes.substr(used, k);
    used += k;
    left_ -= k;
    return got;
  };
  // Gathers exactly n bytes of a heading or key into head_; false while they are not all in.
  auto gather = [&](std::size_t n) {
    if (head_.size() < n) head_.append(take(n - head_.size()));
    return head_.size() == n;
  };
  while (used < bytes.size() && left_ > 0) {
    if (top_) return kErrNotADescriptor;  // bytes after the event
    Open* parent = open_.empty() ? nullptr : &open_.back();
    if (parent && parent->bytes) {
      const std::string_view got = take(parent->left);
      parent->data.append(got);
      parent->left -= static_cast<std::uint32_t>(got.size());
    } else if (parent && parent->d.form() == Descriptor::Form::Record && !parent->keyed) {
      // A partly received key stays in head_ for the next feed; the continue ends the loop, as the
      // input is used up.
      if (!gather(4)) continue;
      parent->key = getU32(head_.data());
      parent->keyed = true;
      head_.clear();
      continue;
    } else {
      if (!gather(kMinDescriptor)) continue;
      const std::uint32_t type = getU32(head_.data());
      const auto form = static_cast<std::uint8_t>(head_[4]);
      const std::uint32_t n = getU32(head_.data() + 5);
      head_.clear();
      // open_ holds the ancestors, so its size plus one is the new descriptor's level.
      if (static_cast<int>(open_.size()) + 1 > kMaxDepth) return kErrNotADescriptor;
      Open child{Descriptor(), n, 0, false, false, type, std::string()};
      switch (form) {
        case 0:
          // left_ counts the rest of the payload, not of this piece, so a value that could never
          // fit is refused at its heading.
          if (n > left_) return kErrNotADescriptor;
          child.bytes = true;
          // Room at once for a piece; a larger one grows as it comes, so that a heading alone
          // cannot take memory.
          child.data.reserve(std::min<std::size_t>(n, std::size_t{1} << 20));
          break;
        case 1:
          // Each item takes at least kMinDescriptor bytes: a count beyond that is a lie.
          if (type != kTypeList || n > left_ / kMinDescriptor) return kErrNotADescriptor;
          child.d = Descriptor::list();
          break;
        case 2:
          if (n > left_ / (kMinDescriptor + 4)) return kErrNotADescriptor;
          child.d = Descriptor::record(type);
          break;
        default:
          return kErrNotADescriptor;
      }
      open_.push_back(std::move(child));
    }
    // Close what is whole, innermost first.
    while (!open_.empty() && open_.back().left == 0) {
      Open whole = std::move(open_.back());
      open_.pop_back();
      Descriptor d =
          whole.bytes ? Descriptor(whole.type, std::move(whole.data)) : std::move(whole.d);
      if (open_.empty()) {
        top_ = std::move(d);
        break;
      }
      Open& into = open_.back();
      if (into.d.form() == Descriptor::Form::List) {
        into.d.append(std::move(d));
      } else {
        into.d.put(into.key, std::move(d));
        // The next bytes in this record are a key again.
        into.keyed = false;
      }
      --into.left;
    }
  }
  // The payload ended inside the event, or goes on after it.
  if ((left_ == 0 && !top_) || (top_ && left_ > 0)) return kErrNotADescriptor;
  return kNoErr;
}

// Succeeds once per message: the record is moved out and top_ is cleared, so a second call fails.
Status Wire::EventReader::finish(Event& event, bool& replyWanted) {
  if (left_ != 0 || !top_) return kErrNotADescriptor;
  Descriptor rec = std::move(*top_);
  top_.reset();
  return eventOf(rec, event, replyWanted);
}

}  // namespace pf::ae
