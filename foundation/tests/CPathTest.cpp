/*
 * Tests CPath, which holds a path as wide text, together with CSystemPath and CFSRefZadedozod,
 * which build on it. Names, parents and extensions come from the text alone, so those cases use
 * paths that need not exist; volumes, URLs, file types and existence also depend on the file
 * system and are tried in a TempDir. Text that cannot be converted empties the path in the
 * unchecked forms and is reported by the checked ones. The CSystemPathTest fixture redirects the
 * environment, so the user's own folders are not touched.
 */
#include "foundation/CPHelpers2.0/CPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/CPHelpers2.0/CException.h"
#include "foundation/CPHelpers2.0/CFSRefZadedozod.h"
#include "foundation/CPHelpers2.0/CFileType.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "pf/FileInfo.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

using Ovalith::CP::CException;
using Ovalith::CP::CFileType;
using Ovalith::CP::CFSRefZadedozod;
using Ovalith::CP::CSystemPath;
using Ovalith::CP::enc_ansi;
using Ovalith::CP::enc_utf8;
using Ovalith::CP::v20::CPath;

namespace {

// Starting from "sentinel" lets a test tell an item that was set to empty text from one that was
// not written at all.
std::wstring item(const CPath& p, CPath::pathItem i) {
  std::wstring out = L"sentinel";
  p.copy_unicode_item(i, out);
  return out;
}

std::wstring wide(const std::filesystem::path& p) {
  return CPath(p.string()).str();
}

}  // namespace

TEST(CPath, TheEmptyPathHasNoItems) {
  const CPath empty;
  EXPECT_FALSE(empty.exists());
  EXPECT_FALSE(empty.is_directory());
  // Goes through the items by number, so it relies on item_path being the first and item_url the
  // last.
  for (int i = CPath::item_path; i <= CPath::item_url; ++i)
    EXPECT_EQ(item(empty, static_cast<CPath::pathItem>(i)), L"") << i;
  CPath out(L"/kept");
  empty.get_item(CPath::item_name, out);
  EXPECT_TRUE(out.empty());
  out = L"/kept";
  // A URL is not a path, so this item leaves the output alone, while the name of the empty path
  // empties it.
  empty.get_item(CPath::item_url, out);
  EXPECT_EQ(out.str(), L"/kept");
}

TEST(CPath, ItemsOfPaths) {
  // Trailing and doubled separators do not count for the items, though item_path gives the text
  // unchanged. The extension follows the last dot of the name, so "b.tar.gz" gives "gz". A dot at
  // the start (".profile"), at the end ("b.") or in a folder ("/x.d/y") makes none.
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* parent;
    const wchar_t* extension;
    const wchar_t* dotExtension;
  } cases[] = {
      {L"/a/b.txt", L"b.txt", L"/a", L"txt", L".txt"},
      {L"/a/b/", L"b", L"/a", L"", L""},
      {L"/a/b", L"b", L"/a", L"", L""},
      {L"/a", L"a", L"/", L"", L""},
      {L"/a/b.tar.gz", L"b.tar.gz", L"/a", L"gz", L".gz"},
      {L"/a/.profile", L".profile", L"/a", L"", L""},
      {L"/a/b.", L"b.", L"/a", L"", L""},
      {L"/x.d/y", L"y", L"/x.d", L"", L""},
      {L"/a//b.TXT//", L"b.TXT", L"/a", L"TXT", L".TXT"},
      {L"/caf\u00E9/\U0001F600.pdf", L"\U0001F600.pdf", L"/caf\u00E9", L"pdf", L".pdf"},
  };
  for (const auto& c : cases) {
    const CPath p(c.path);
    EXPECT_EQ(item(p, CPath::item_path), c.path);
    EXPECT_EQ(item(p, CPath::item_name), c.name) << c.path;
    EXPECT_EQ(item(p, CPath::item_parent), c.parent) << c.path;
    EXPECT_EQ(item(p, CPath::item_extension), c.extension) << c.path;
    EXPECT_EQ(item(p, CPath::item_dot_extension), c.dotExtension) << c.path;
  }
  // An unknown item leaves the output as it was.
  EXPECT_EQ(item(CPath(L"/a"), static_cast<CPath::pathItem>(9)), L"sentinel");
}

TEST(CPath, VolumeOfMissingPathsIsItsFirstComponent) {
  // What stands before the first slash or colon is taken: nothing for an absolute path, "Disk" for
  // the colon form, and the whole text when there is no separator.
  EXPECT_EQ(item(CPath(L"/no/such/place"), CPath::item_volume), L"");
  EXPECT_EQ(item(CPath(L"Disk:Folder:File"), CPath::item_volume), L"Disk");
  EXPECT_EQ(item(CPath(L"rel/x"), CPath::item_volume), L"rel");
  EXPECT_EQ(item(CPath(L"plain"), CPath::item_volume), L"plain");

  pf::test::TempDir dir;
  const auto file = dir.write("f.txt", "x");
  const std::string expected = pf::FileInfo::of(file.string())->volumeName();
  // Two empty names would compare equal below and prove nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(item(CPath(file.string()), CPath::item_volume), CPath(expected).str());
}

TEST(CPath, AppendPutsExactlyOneSeparator) {
  // An empty component still drops the trailing separator: "/a/" becomes "/a". An empty base stays
  // empty, so a path emptied by an error does not turn into a relative one at the next append.
  const struct {
    const wchar_t* base;
    const wchar_t* component;
    const wchar_t* result;
  } cases[] = {
      {L"/a/b", L"c", L"/a/b/c"}, {L"/a/b/", L"c", L"/a/b/c"}, {L"/", L"c", L"/c"},
      {L"/a", L"c/", L"/a/c"},    {L"/a", L"/c", L"/a/c"},     {L"/a/", L"", L"/a"},
      {L"/a", L"b c", L"/a/b c"}, {L"rel", L"x", L"rel/x"},    {L"", L"c", L""},
  };
  for (const auto& c : cases) {
    CPath p(c.base);
    p.append(c.component);
    EXPECT_EQ(p.str(), c.result) << c.base << " + " << c.component;
  }
  CPath chained(L"/a");
  // Narrow, wide and CPath components follow the same rule, whether through append or +=. Narrow
  // text is read as UTF-8, so C3 A9 becomes one character.
  chained.append("b").append(std::wstring(L"c")).append(CPath(L"d"));
  chained += "e";
  chained += L"f";
  chained += std::string("g\xC3\xA9");
  EXPECT_EQ(chained.str(), L"/a/b/c/d/e/f/g\u00E9");
}

TEST(CPath, BadComponentsNeverLeaveTheFolderNamed) {
  // The unchecked forms empty the path, so no later operation acts on /data.
  CPath p(L"/data");
  // The byte FF does not occur in UTF-8.
  p.append("bad\xFF");
  EXPECT_TRUE(p.empty());
  CPath q(L"/data");
  // The length keeps the embedded null, at which a system call would end the name: "/data/a" would
  // be meant instead.
  q.append(std::wstring(L"a\0b", 3));
  EXPECT_TRUE(q.empty());
  CPath r(L"/data");
  // Half of a surrogate pair has no UTF-8 form.
  r.append(std::wstring{L'x', wchar_t(0xD800)});
  EXPECT_TRUE(r.empty());
  // The checked form says so and keeps the path.
  CPath s(L"/data");
  EXPECT_FALSE(s.append_utf8("bad\xFF"));
  EXPECT_EQ(s.str(), L"/data");
  EXPECT_TRUE(s.append_utf8("ok"));
  EXPECT_EQ(s.str(), L"/data/ok");
  // A null pointer is no component at all.
  s.append(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.str(), L"/data/ok");
}

TEST(CPath, ConstructionFromNarrowText) {
  EXPECT_EQ(CPath("/caf\xC3\xA9").str(), L"/caf\u00E9");
  // C3 begins a two-byte sequence that is not finished here.
  EXPECT_TRUE(CPath("/bad\xC3").empty());
  EXPECT_TRUE(CPath(static_cast<const char*>(nullptr)).empty());
  EXPECT_FALSE(CPath::from_utf8("/bad\xC3"));
  EXPECT_EQ(CPath::from_utf8("/ok")->str(), L"/ok");
  CPath p(L"/kept");
  // Assigning null keeps the old path, whereas constructing from null gives an empty one.
  p = static_cast<const char*>(nullptr);
  EXPECT_EQ(p.str(), L"/kept");
  p = std::string("/x");
  EXPECT_EQ(p.str(), L"/x");

  // A Pascal string: the first byte is the length and there is no terminator. The 5 counts bytes,
  // so the result has four characters. The flag false means slashes separate the parts, not
  // colons.
  const unsigned char pascal[] = {5, '/', 'a', 0xC3, 0xA9, 'b'};
  EXPECT_EQ(CPath(pascal, false).str(), L"/a\u00E9b");
}

// Nothing is normalised: a trailing slash, case, and a composed or decomposed accent all make
// paths unequal. Inequality therefore does not prove that two paths name different files.
TEST(CPath, EqualityIsExact) {
  EXPECT_NE(CPath(L"/a/b"), CPath(L"/a/b/"));
  EXPECT_NE(CPath(L"/a/B"), CPath(L"/a/b"));
  EXPECT_NE(CPath(L"/\u00E9"), CPath(L"/e\u0301"));
  EXPECT_EQ(CPath(L"/a/b"), CPath("/a/b"));
}

TEST(CPath, AsItemReplacesThePath) {
  CPath p(L"/a/b.txt");
  // As with get_item, asking for the URL changes nothing.
  p.as_item(CPath::item_url);
  EXPECT_EQ(p.str(), L"/a/b.txt");
  p.as_item(CPath::item_path);
  EXPECT_EQ(p.str(), L"/a/b.txt");
  p.as_item(CPath::item_parent);
  EXPECT_EQ(p.str(), L"/a");
  EXPECT_EQ(CPath(L"/a/b.txt").as_item(CPath::item_extension).str(), L"txt");
}

TEST(CPath, UrlsAreEscapedAndMarkFolders) {
  pf::test::TempDir dir;
  const auto folder = dir / "with space";
  std::filesystem::create_directory(folder);
  const auto file = dir.write("caf\xC3\xA9 #1.txt", "x");

  // The closing slash marks a folder and depends on what is on disk, so the folder has to be
  // created first.
  const std::wstring folderUrl = item(CPath(folder.string()), CPath::item_url);
  EXPECT_EQ(folderUrl, L"file://" + wide(dir.path()) + L"/with%20space/");
  const std::wstring fileUrl = item(CPath(file.string()), CPath::item_url);
  // The accented letter is escaped as its two UTF-8 bytes. The "#" becomes %23, as it would
  // otherwise begin a fragment.
  EXPECT_EQ(fileUrl, L"file://" + wide(dir.path()) + L"/caf%C3%A9%20%231.txt");

  // Python reads the URL back to the same path.
  std::string url;
  ASSERT_EQ(CPath(file.string()).copy_ansi_item_checked(CPath::item_url, url, enc_utf8),
            Ovalith::CP::conversion_status::ok);
  EXPECT_EQ(pf::test::pythonOutput("import urllib.parse as u; print(u.unquote(u.urlparse(\"" + url +
                                   "\").path))"),
            file.string());
  // A missing path is no folder.
  EXPECT_EQ(item(CPath(L"/no such"), CPath::item_url), L"file:///no%20such");
}

TEST(CPath, ExistenceAndFolders) {
  pf::test::TempDir dir;
  const auto file = dir.write("f", "x");
  EXPECT_TRUE(CPath(file.string()).exists());
  EXPECT_FALSE(CPath(file.string()).is_directory());
  EXPECT_TRUE(CPath(dir.path().string()).is_directory());
  EXPECT_FALSE(CPath((dir / "missing").string()).exists());
  // A path that cannot be written as UTF-8 counts as not existing; no exception is thrown.
  EXPECT_FALSE(CPath(std::wstring{L'/', wchar_t(0xDC00)}).exists());
}

TEST(CPath, HfsPathsBecomePosixPaths) {
  pf::test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  // Root:tmp:refloom-test.XXXX:sub
  std::string hfs = pf::FileInfo::startupVolumeName();
  // relative_path() leaves out the root, which the volume name already stands for.
  for (const auto& part : (dir / "sub").relative_path())
    hfs += ":" + part.string();
  // The length has to fit one byte, so the colon path may not exceed 255 bytes.
  std::string pascal(1, static_cast<char>(hfs.size()));
  pascal += hfs;
  const CPath p(reinterpret_cast<const unsigned char*>(pascal.data()), true);
  EXPECT_EQ(p.str(), wide(dir / "sub"));
  EXPECT_TRUE(p.is_directory());

  // In the colon form a slash is an ordinary character of a name. It changes places with the
  // colon, so "a/b" becomes "a:b", and the closing colon is dropped.
  const std::string withSlash = pf::FileInfo::startupVolumeName() + ":a/b:";
  std::string pascal2(1, static_cast<char>(withSlash.size()));
  pascal2 += withSlash;
  EXPECT_EQ(CPath(reinterpret_cast<const unsigned char*>(pascal2.data()), true).str(), L"/a:b");

  // "NoSuchVol:" has 10 characters. A volume that is not known gives the empty path, not a guess.
  const unsigned char unknown[] = {10, 'N', 'o', 'S', 'u', 'c', 'h', 'V', 'o', 'l', ':'};
  EXPECT_TRUE(CPath(unknown, true).empty());
}

TEST(CPath, FileTypeFromExtensionThenFromTheItem) {
  pf::test::TempDir dir;
  // The starting value differs from the expected types, so it shows when get_filetype wrote
  // nothing.
  auto typeOf = [](const std::string& path) {
    CFileType t(0x01010101u);
    CPath(path).get_filetype(t);
    return t.get_type();
  };
  // A known extension decides without the item having to exist. Failing that, the type code stored
  // with the item counts. An unknown extension without such a code gives the unknown type.
  EXPECT_EQ(typeOf("/missing/x.PDF"), 0x50444620u);
  EXPECT_EQ(typeOf("/missing/x.xyz"), CFileType::kUnknownType);
  EXPECT_EQ(typeOf("/missing/x"), 0x01010101u);  // nothing to go on: left alone

  const auto plain = dir.write("noext", "x");
  EXPECT_EQ(typeOf(plain.string()), 0x01010101u);
  ASSERT_TRUE(pf::FileInfo::setTypeCode(plain.string(), 0x54455854));  // TEXT
  EXPECT_EQ(typeOf(plain.string()), 0x54455854u);
  const auto strange = dir.write("a.xyz", "x");
  EXPECT_EQ(typeOf(strange.string()), CFileType::kUnknownType);
  ASSERT_TRUE(pf::FileInfo::setTypeCode(strange.string(), 0x4F5A4B58));  // its own code wins
  EXPECT_EQ(typeOf(strange.string()), 0x4F5A4B58u);
}

TEST(CPath, AnsiItemsAreForDisplay) {
  const CPath p(L"/a\u4E2Db");
  std::string out;
  p.copy_ansi_item(CPath::item_path, out, enc_ansi);
  EXPECT_EQ(out, "/a");  // cut at the first character 1252 lacks
  std::string checked = "kept";
  // The checked form writes nothing when a character does not fit, while the unchecked one above
  // gives the part before it.
  EXPECT_EQ(p.copy_ansi_item_checked(CPath::item_path, checked, enc_ansi),
            Ovalith::CP::conversion_status::unrepresentable);
  EXPECT_EQ(checked, "kept");
  p.copy_ansi_item(CPath::item_path, out, enc_utf8);
  EXPECT_EQ(out,
            "/a\xE4\xB8\xAD"
            "b");
}

class CSystemPathTest : public ::testing::Test {
 protected:
  // Points the variables into the temporary folder. dir_ is declared before env_, so the old
  // values are back before the folder is deleted.
  void SetUp() override {
    env_.set("HOME", (dir_ / "home").string());
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.set("XDG_DATA_HOME", (dir_ / "data").string());
    env_.set("TMPDIR", dir_.path().string());
  }
  pf::test::TempDir dir_;
  // Also undoes what the tests set on these variables themselves.
  pf::test::ScopedEnv env_;
};

TEST_F(CSystemPathTest, UserFoldersFollowTheBaseDirectoriesAndAreCreated) {
  // Apart from the temporary folder itself, none of these exists beforehand, so is_directory()
  // below shows that the constructor made them.
  const struct {
    CSystemPath::pathType type;
    std::filesystem::path expected;
  } cases[] = {
      {CSystemPath::sys_user_preferences, dir_ / "config"},
      {CSystemPath::sys_user_app_support, dir_ / "data"},
      {CSystemPath::sys_user_documents, dir_ / "home/Documents"},
      {CSystemPath::sys_documents, dir_ / "home/Documents"},
      {CSystemPath::sys_desktop, dir_ / "home/Desktop"},
      {CSystemPath::sys_temp, dir_.path()},
  };
  for (const auto& c : cases) {
    const CSystemPath p(c.type);
    EXPECT_EQ(p.str(), wide(c.expected)) << c.type;
    EXPECT_TRUE(p.is_directory()) << c.type;
  }
  // A relative XDG value is ignored in favour of the home fallback.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(CSystemPath(CSystemPath::sys_user_preferences).str(), wide(dir_ / "home/.config"));
}

TEST_F(CSystemPathTest, BundleTypesAndStrangers) {
  char exe[4096];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const std::filesystem::path program(std::string(exe, static_cast<size_t>(n)));
  // The bundle is two levels above the program and the application folder three: /opt/app/bin/prog
  // would give /opt/app and /opt.
  EXPECT_EQ(CSystemPath(CSystemPath::sys_app_bundle).str(),
            wide(program.parent_path().parent_path()));
  EXPECT_EQ(CSystemPath(CSystemPath::sys_app_folder).str(),
            wide(program.parent_path().parent_path().parent_path()));
  // A value outside the known types gives the empty path and does not throw.
  EXPECT_TRUE(CSystemPath(static_cast<CSystemPath::pathType>(11)).empty());
  // A folder that cannot be made (its place is a file) gives the empty path.
  setenv("XDG_DATA_HOME", dir_.write("file", "x").c_str(), 1);
  EXPECT_TRUE(CSystemPath(CSystemPath::sys_user_app_support).empty());
  // Callers append their own names.
  CSystemPath support(CSystemPath::sys_user_preferences);
  support.append("Refloom");
  EXPECT_EQ(support.str(), wide(dir_ / "config/Refloom"));
}

TEST(CFSRefZadedozod, BridgesPathsAndReferences) {
  pf::test::TempDir dir;
  const auto file = dir.write("f.txt", "x");
  CFSRefZadedozod fromPath{CPath(file.string())};
  const pf::FileInfo& ref = fromPath;
  EXPECT_EQ(ref, *pf::FileInfo::of(file.string()));
  EXPECT_EQ(fromPath.status(), 0);

  CFSRefZadedozod fromRef(ref);
  const CPath& back = fromRef;
  // The path made from a reference has its links resolved, so it is compared with the canonical
  // one; the temporary folder itself may lie behind a link.
  EXPECT_EQ(back.str(), wide(std::filesystem::canonical(file)));

  Ovalith::CP::legacy_file_spec spec;
  ASSERT_TRUE(fromRef.get_fsspec(spec));
  EXPECT_EQ(spec.name, L"f.txt");
  // The parent is given as the node number of the folder, not as a path.
  EXPECT_EQ(spec.parent, pf::FileInfo::of(dir.path().string())->node());

  CFSRefZadedozod missing{CPath((dir / "missing").string())};
  // _make_FSRef reports failure by null and leaves the reason in status(). The conversion operator
  // has no such way out and throws below.
  EXPECT_EQ(missing._make_FSRef(), nullptr);
  EXPECT_EQ(missing.status(), CFSRefZadedozod::kNotFound);
  try {
    (void)static_cast<const pf::FileInfo&>(missing);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.code(), 0);
  }
  // The empty path and one without a UTF-8 form have statuses of their own, so a caller can tell
  // them from a missing file.
  CFSRefZadedozod none{CPath()};
  EXPECT_EQ(none._make_FSRef(), nullptr);
  EXPECT_EQ(none.status(), CFSRefZadedozod::kNoPath);
  CFSRefZadedozod unencodable{CPath(std::wstring{L'/', wchar_t(0xD800)})};
  EXPECT_EQ(unencodable._make_FSRef(), nullptr);
  EXPECT_EQ(unencodable.status(), CFSRefZadedozod::kNoUtf8);
}
