/*
 * Exercises the wire form of link calls and replies on events built in memory, with no transport
 * or second process. Byte strings are turned into descriptors and back, calls are assembled by
 * MakeCall and read through the accessors, and results are written to a reply and fetched again.
 * By-reference results depend on the call that asked for them, so that test builds the call first
 * and derives the reply from it. The last test covers the table that maps live objects to the ids
 * calls name them by.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/RuntimeObjects.h"

namespace {

using pf::ae::Descriptor;
namespace L = WT::Link;

// Copies the first two bytes in the host's byte order. The descriptor must be non-null and hold at
// least two bytes, as neither is checked.
std::uint16_t Short(const Descriptor* d) {
  std::uint16_t v = 0;
  std::memcpy(&v, d->bytes().data(), 2);
  return v;
}

TEST(LinkFormat, ByteArraysTravelInPieces) {
  // An array of 16-bit elements: 4095 bytes fill 4096.
  EXPECT_TRUE(L::ArrayDescriptor(std::string(4095, 'a')).isList());
  // 4094 is already even and stays below 4096, so it fits in one descriptor.
  EXPECT_FALSE(L::ArrayDescriptor(std::string(4094, 'a')).isList());
  const Descriptor big = L::ArrayDescriptor(std::string(4096, 'b'));
  ASSERT_TRUE(big.isList());
  // 4096 bytes split into 4095 and 1. The one-byte piece keeps its size, so no padding is added
  // inside a list and the exact length survives.
  ASSERT_EQ(big.count(), 2u);
  EXPECT_EQ(big.nth(1)->bytes().size(), 4095u);
  EXPECT_EQ(big.nth(2)->bytes().size(), 1u);
  // An odd count is padded to the 16-bit array's even size.
  EXPECT_EQ(L::ArrayDescriptor("abcde").bytes(), std::string("abcde\0", 6));

  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += static_cast<char>('a' + i % 26);
  // Split the same way, 10000 bytes make pieces of 4095, 4095 and 1810. The repeating alphabet
  // would show a piece lost or joined out of order.
  EXPECT_EQ(L::ArrayBytes(L::ArrayDescriptor(text)), text);
  // The second argument caps the total size: 10000 bytes against 100 give no value rather than a
  // shortened one.
  EXPECT_FALSE(L::ArrayBytes(L::ArrayDescriptor(text), 100));
  Descriptor mixed = Descriptor::list();
  mixed.append(Descriptor(L::kTypeArray, "x"));
  mixed.append(Descriptor::fromLong(1));
  // One item of another type spoils the whole list, and the "x" before it is not returned alone.
  EXPECT_FALSE(L::ArrayBytes(mixed));
}

TEST(LinkFormat, CallLayout) {
  WT::SearchSpec search;
  search.Text = L"Smith";
  const std::string archive = L::ArchiveBytesOf(search);
  const pf::ae::Event call = L::MakeCall(
      1234, L::kServer, 0, 1,
      {L::ArchiveArgument(archive), L::DispatchByRefArgument(0, 77), L::DispatchArgument(5)});
  EXPECT_EQ(call.eventClass(), L::kEventClass);
  EXPECT_EQ(call.eventID(), L::kServer);
  EXPECT_TRUE(L::ValidateCompatibleInterfaceVersion(call));
  EXPECT_EQ(call.param(L::kVersion)->bytes().size(), 38u);
  EXPECT_EQ(L::ObjectIDOf(call), 0u);
  EXPECT_EQ(L::DispatchIDOf(call), 1);
  EXPECT_EQ(call.param(L::kArgumentCount)->toLong(), 3);
  const Descriptor* arg1 = L::ArgumentOf(call, 1);
  ASSERT_NE(arg1, nullptr);
  // An archive argument names two types: the outer one says variant, the inner one says byte
  // array.
  EXPECT_EQ(Short(arg1->nth(1)), L::kVtVariant);
  EXPECT_EQ(Short(arg1->nth(2)), L::kVtByteArray);
  const Descriptor* arg2 = L::ArgumentOf(call, 2);
  // By reference is a flag combined with the base type, so both have to be compared together.
  EXPECT_EQ(Short(arg2->nth(1)), L::kVtDispatch | L::kVtByRef);
  EXPECT_EQ(arg2->nth(3)->type(), pf::ae::kTypeUnsigned64);

  WT::SearchSpec back;
  ASSERT_TRUE(L::LoadArchiveBytes(*L::GetVariantBytes(call, 1), back));
  EXPECT_EQ(back.Text, search.Text);
  EXPECT_EQ(L::GetSInt32Value(call, 3), 5);
  // Asking past the last argument gives null, not an error.
  EXPECT_FALSE(L::ArgumentOf(call, 4));

  const pf::ae::Event none = L::MakeCall(1, L::kServer, 0, 19, {});
  // The count is written even for a call without arguments.
  EXPECT_EQ(none.param(L::kArgumentCount)->toLong(), 0);
  EXPECT_FALSE(none.hasParam(L::ArgumentKeyword(1)));
  // True travels as 1 in two bytes, not as the -1 that OLE Automation uses for VARIANT_TRUE. A
  // Boolean result, checked in the Replies test, takes one byte.
  EXPECT_EQ(Short(L::BoolArgument(true).nth(2)), 1);
  EXPECT_EQ(L::BoolArgument(true).nth(2)->bytes().size(), 2u);
}

TEST(LinkFormat, ByRefResultsGoOnlyToTheCallersSlot) {
  const pf::ae::Event call =
      L::MakeCall(1, L::kServer, 0, 6, {L::ArchiveByRefArgument("", 42), L::LongArgument(3)});
  pf::ae::Event reply = pf::ae::Event::replyTo(call);
  std::vector<WT::Citation> citations(2);
  citations[0].Author = L"Smith";
  EXPECT_TRUE(L::AddResultBytes(1, call, reply, L::ArchiveBytesOf(citations)));
  // The second argument was passed by value, so there is no slot to fill and the result is
  // refused.
  EXPECT_FALSE(L::AddResultBytes(2, call, reply, "x"));  // not by reference

  std::vector<WT::Citation> back;
  // Reading back needs both the argument's position and the token the caller put in the call, here
  // 1 and 42.
  ASSERT_TRUE(L::LoadArchiveBytes(*L::GetByRefBytes(reply, 1, 42), back));
  EXPECT_EQ(back, citations);
  EXPECT_FALSE(L::GetByRefBytes(reply, 1, 43));  // another caller's token
  EXPECT_FALSE(L::GetByRefBytes(reply, 2, 42));
}

TEST(LinkFormat, Replies) {
  pf::ae::Event reply;
  L::SetResult(reply, true);
  EXPECT_EQ(reply.param(L::kResult)->bytes().size(), 1u);
  EXPECT_EQ(L::GetResultBool(reply), true);
  // The same reply is used throughout: a later result replaces the earlier one, even of another
  // type.
  L::SetResult(reply, std::int32_t{-7});
  EXPECT_EQ(L::GetResultLong(reply), -7);
  L::SetResultText(reply, "Annotated");
  EXPECT_EQ(L::GetResultText(reply), "Annotated");
  L::AddErrorMessage(reply, "bad");
  EXPECT_EQ(reply.param(L::kException)->nth(1)->toText(), "bad");
}

TEST(RuntimeObjectsTest, IdsAreNeverUsedTwice) {
  L::RuntimeObjects objects;
  int a = 0, b = 0;
  const std::int32_t first = objects.RegisterObject(&a);
  const std::int32_t second = objects.RegisterObject(&b);
  EXPECT_NE(first, second);
  EXPECT_EQ(objects.ObjectFromID(first), &a);
  // Registering an object again gives it a new id and retires the old one, so a caller still
  // holding the first id finds nothing.
  const std::int32_t again = objects.RegisterObject(&a);
  EXPECT_NE(again, first);
  EXPECT_EQ(objects.ObjectFromID(first), nullptr);
  EXPECT_EQ(objects.IDFromObject(&a), again);
  objects.RevokeObject(&b);
  EXPECT_EQ(objects.ObjectFromID(second), nullptr);
  EXPECT_EQ(objects.IDFromObject(&b), -1);
  // Revoking an object that is no longer registered has to be harmless.
  objects.RevokeObject(&b);
}

}  // namespace
