// Package conversions killed part-way: the old package or the converted one is whole, and
// what the kill left is finished or removed when a package is opened again.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "app/library/Window/Document/PackageDocument.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/FileOps.h"
#include "pf/test/ScopedService.h"

namespace {

using namespace documenttest;
using pf::test::Ask;

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    bool side = false;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      side = side || (name.size() > std::strlen(suffix) && name.ends_with(suffix));
    if (!side) out.insert(name);
  }
  return out;
}

class PackageConversionKills : public DocumentControllerTest {
 protected:
  // A package of an older library whose data folder is large enough to be killed in.
  void makePristine() {
    fs::create_directories(pristine);
    ASSERT_TRUE(MakeOldLibrary(pristine / "Box.ozk", 6));
    std::string noise(64 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
      (void)home.write(
          fs::relative(pristine / "Box.Data/PDF" / std::to_string(i + 2) / "f.pdf", home.path()),
          noise);
  }
  void resetPapers() {
    fs::remove_all(papers);
    fs::create_directories(papers);
    fs::copy(pristine, package, fs::copy_options::recursive);
  }
  // The package's library is whole: the old one, or the converted one with its data folder.
  void expectWholePackage(const fs::path& folder, bool converted) {
    EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"Box.ozk", "Box.Data"}));
    EXPECT_EQ(Generation(folder / "Box.ozk"), converted ? 8 : 6);
    EXPECT_EQ(pf::test::readFile(folder / "Box.Data/PDF/1/a.pdf"), "attached");
    if (!converted) return;
    pf::Ref<pf::Document> doc = open(folder);
    ASSERT_TRUE(dynamic_cast<PackageDocument*>(doc.get()));
    EXPECT_EQ(dynamic_cast<LibraryDocument*>(doc.get())->recordCount(), 2);
    doc->close();
  }

  const fs::path pristine = home.path() / "Pristine" / "Box.ozkp";
  const fs::path papers = home.path() / "Papers";
  const fs::path package = papers / "Box.ozkp";
  const fs::path copy = papers / "Box-Converted.ozkp";
};

// Killed a dozen times at random points (REFLOOM_KILL_TRIALS sets how many for a longer
// run), alternately while converting into a new copy and while converting where it is.
TEST_F(PackageConversionKills, AKilledConversionLeavesOneWholePackageOnceOpenedAgain) {
  int trials = 12;
  if (const char* env = std::getenv("REFLOOM_KILL_TRIALS")) trials = std::max(1, std::atoi(env));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  makePristine();

  const auto convertInChild = [&](bool intoCopy) -> pid_t {
    const pid_t pid = ::fork();
    if (pid == 0) {
      bool ok = false;
      if (intoCopy) {
        agent.expect(Ask::savePanel()).choose(copy);
        ok = dc->convertPackage(S(package)).has_value();
      } else {
        ok = dc->convertPackageContents(S(package));
      }
      ::_exit(ok ? 0 : 1);
    }
    return pid;
  };
  // How long one conversion takes here, to kill within it.
  long span[2] = {1, 1};
  for (const bool intoCopy : {false, true}) {
    resetPapers();
    const auto start = std::chrono::steady_clock::now();
    const pid_t timed = convertInChild(intoCopy);
    ASSERT_GT(timed, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(timed, &status, 0), timed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    span[intoCopy] = std::max<long>(1, std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
  }

  for (int trial = 0; trial < trials; ++trial) {
    const bool intoCopy = trial % 2 == 0;
    SCOPED_TRACE("trial " + std::to_string(trial) + (intoCopy ? " into a copy" : " in place"));
    resetPapers();
    const pid_t pid = convertInChild(intoCopy);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(random() % static_cast<unsigned long>(span[intoCopy])));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    // Opened again: the old package asks to be converted (declined here); a package whose
    // conversion had begun to move in opens converted.
    const bool oldInPlace = Generation(package / "Box.ozk") == 6;
    if (oldInPlace) agent.expect(Ask::alert()).click("No");
    pf::Ref<pf::Document> doc = open(package);
    EXPECT_EQ(doc == nullptr, oldInPlace);
    if (doc) doc->close();
    EXPECT_EQ(agent.pending(), 0u);
    expectWholePackage(package, !oldInPlace);
    if (intoCopy) {
      EXPECT_TRUE(oldInPlace);
      // No hidden copy is left, and a converted copy is there whole or not at all.
      const std::set<std::string> left = entriesOf(papers);
      if (left.count("Box-Converted.ozkp")) {
        EXPECT_EQ(left, (std::set<std::string>{"Box.ozkp", "Box-Converted.ozkp"}));
        expectWholePackage(copy, true);
      } else {
        EXPECT_EQ(left, std::set<std::string>{"Box.ozkp"});
      }
    }
    if (HasFailure()) break;
  }
}

// Refuses to rename anything into one place.
class RefusingMovesTo : public pf::FileOps {
 public:
  explicit RefusingMovesTo(fs::path to) : to_(std::move(to)) {}
  int moveNoReplace(const std::string& a, const std::string& b) override {
    if (fs::path(b) == to_) return EIO;
    return pf::FileOps::moveNoReplace(a, b);
  }

 private:
  fs::path to_;
};

// A converted copy that cannot be renamed into its place says so and leaves nothing.
TEST_F(PackageConversionKills, ACopyThatCannotTakeItsPlaceLeavesNothing) {
  makePristine();
  resetPapers();
  RefusingMovesTo ops(copy);
  pf::test::ScopedService<pf::FileOps> use(ops);
  agent.expect(Ask::savePanel()).choose(copy);
  agent
      .expect(Ask::alert().message(
          "The library could not be converted. The original library has not been "
          "changed."))
      .reply(1);
  EXPECT_FALSE(dc->convertPackage(S(package)).has_value());
  EXPECT_EQ(entriesOf(papers), std::set<std::string>{"Box.ozkp"});
  expectWholePackage(package, false);
}

}  // namespace
