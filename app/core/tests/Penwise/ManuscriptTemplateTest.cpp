// The script that asks the word processor for a document from a manuscript template, and
// the placeholder document that starts it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/core/Penwise/ManuscriptTemplate.h"

namespace {

struct ScriptCase {
  const char* templatePath;
  bool running;
  const char* script;
};

TEST(ManuscriptTemplate, ScriptTable) {
  const ScriptCase cases[] = {
      {"/home/me/Templates/Paper.dotx", true, "Documents.add(\"home:me:Templates:Paper.dotx\")"},
      {"/tmp/Paper.dot", false,
       "Application.Documents(\"_launching_\").close\rRecentFiles(1).Delete\r"
       "Documents.add(\"tmp:Paper.dot\")"},
      // A quote in the name stays inside the literal: it cannot end it and add a statement.
      {"/tmp/x\").close\rDocuments.add(\"y.dotx", true,
       "Documents.add(\"tmp:x\"\").close\" & Chr(13) & \"Documents.add(\"\"y.dotx\")"},
      // A ':' in a name is written as '/', as the word processor's paths have it.
      {"/tmp/a:b.dotx", true, "Documents.add(\"tmp:a/b.dotx\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ManuscriptTemplateScript(c.templatePath, kLaunchingDocumentName, c.running), c.script)
        << c.templatePath;
}

TEST(ManuscriptTemplate, PlaceholderIsPrivateAndNewEachTime) {
  auto a = MakeLaunchPlaceholder();
  auto b = MakeLaunchPlaceholder();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->parent_path(), b->parent_path());
  EXPECT_EQ(a->filename(), kLaunchingDocumentName);
  EXPECT_EQ(std::filesystem::file_size(*a), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(a->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& p : {*a, *b})
    std::filesystem::remove_all(p.parent_path());
}

}  // namespace
