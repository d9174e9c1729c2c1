// Our 16-bit expat must stay ours: a system library that parses XML with the
// ordinary expat (fontconfig, under cairo and poppler) must not reach it in
// our place, or its parses fail ("unknown encoding") and it loses its
// configuration.
#include <dlfcn.h>
#include <expat.h>
#include <gtest/gtest.h>

namespace {

TEST(ExpatIsolation, ASystemLibraryParsesWithItsOwnExpat) {
  // Our parser is in the process, as in the program.
  (void)&XML_ParserCreate;
  void* fc = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!fc) GTEST_SKIP() << "fontconfig is not installed";
  using Create = void* (*)();
  using Parse = int (*)(void*, const unsigned char*, int);
  using Destroy = void (*)(void*);
  auto create = reinterpret_cast<Create>(dlsym(fc, "FcConfigCreate"));
  auto parse = reinterpret_cast<Parse>(dlsym(fc, "FcConfigParseAndLoadFromMemory"));
  auto destroy = reinterpret_cast<Destroy>(dlsym(fc, "FcConfigDestroy"));
  ASSERT_TRUE(create && parse && destroy);
  void* config = create();
  ASSERT_NE(config, nullptr);
  const char* xml =
      "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir></fontconfig>\n";
  EXPECT_TRUE(parse(config, reinterpret_cast<const unsigned char*>(xml), 1));
  destroy(config);
  dlclose(fc);
}

}  // namespace
