/*
 * Runs a table of paths through stringByEnsuringPathExtension_extensionsToRemove and compares each
 * result with the expected path, then checks the helpers that split a path.
 */
#include <gtest/gtest.h>

#include "app/library/OZPathExtensions.h"

namespace {

TEST(OZPathExtensions, EnsuringAnExtensionRemovesOneListedExtensionFirst) {
  struct Case {
    const char16_t* path;
    const char16_t* extension;
    // Matched without regard to case, and at most one is taken off: with both listed,
    // /a/Refs.ozk.ozkp loses .ozkp and gains .ozk, giving /a/Refs.ozk.ozk. An empty list strips
    // nothing, so Refs.ozk becomes Refs.ozk.ozkp.
    std::vector<pf::String> remove;
    const char16_t* expected;
  };
  const std::vector<pf::String> both = {pf::String(u"ozk"), pf::String(u"ozkp")};
  for (const Case& c : std::vector<Case>{
           {u"/a/Refs", u"ozk", both, u"/a/Refs.ozk"},
           {u"/a/Refs.ozk", u"ozk", both, u"/a/Refs.ozk"},
           {u"/a/Refs.OZK", u"ozk", both, u"/a/Refs.OZK"},
           {u"/a/Refs.ozk", u"ozkp", both, u"/a/Refs.ozkp"},
           {u"/a/Refs.OZKP", u"ozk", {pf::String(u"ozkp")}, u"/a/Refs.ozk"},
           {u"/a/Refs.txt", u"ozk", both, u"/a/Refs.txt.ozk"},
           {u"/a/Refs.ozk.ozkp", u"ozk", both, u"/a/Refs.ozk.ozk"},
           {u"/a.ozkp/Refs", u"ozk", both, u"/a.ozkp/Refs.ozk"},
           {u"/a/.ozk", u"ozk", both, u"/a/.ozk.ozk"},
           {u"Refs.ozk", u"ozkp", {}, u"Refs.ozk.ozkp"},
       }) {
    EXPECT_EQ(Refloom::stringByEnsuringPathExtension_extensionsToRemove(
                  pf::String(c.path), pf::String(c.extension), c.remove),
              pf::String(c.expected))
        << pf::String(c.path).displayUtf8();
  }
  EXPECT_EQ(Refloom::lastPathComponent(pf::String(u"/a/b.ozkp")), pf::String(u"b.ozkp"));
  // The dot belongs to the folder a.b, so c has no extension.
  EXPECT_EQ(Refloom::pathExtension(pf::String(u"/a.b/c")), pf::String());
  EXPECT_EQ(Refloom::stringByDeletingPathExtension(pf::String(u"/a/b.c.d")), pf::String(u"/a/b.c"));
}

}  // namespace
