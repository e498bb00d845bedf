#include "chat/workspace_description.hpp"

#include <gtest/gtest.h>

#include "unit/special_files.hpp"
#include "unit/storage/storage_fixture.hpp"

namespace torvane::chat {
namespace {
using storage::testing::StoreTest;
using test_support::answer_of;
using test_support::link_to_endless_bytes;
using test_support::make_fifo;
using storage::testing::write_file;
namespace fs = std::filesystem;

using WorkspaceDescription = StoreTest;

TEST_F(WorkspaceDescription, SmallProjectGivesTheWholeText) {
  const fs::path p = tmp_ / "proj";
  write_file(p / "Cargo.toml", std::string(120, 'x'));
  write_file(p / "src/main.rs", std::string(40, 'y'));
  write_file(p / "README.md", "line1\r\nline2\r\n");
  write_file(p / ".hidden", "h");
  write_file(p / "node_modules/x.js", "x");
  write_file(p / ".env.example", "  KEY=1\n\n");
  const std::string cwd = p.string();
  const std::string expected =
      "\n\n# Active Workspace Environment\n- **Current Working Directory (CWD)**: `" + cwd +
      "`\n- **Active Project**: `proj`\n- **Workspace Authorization**: Granted (Local Full Access "
      "Enabled)\n\n## Workspace File Tree\n```\n"
      "📄 .env.example (9 B)\n📄 Cargo.toml (120 B)\n📄 README.md (14 B)\n📁 src/\n  📄 main.rs (40 B)"
      "\n```\n"
      "\n\n### `Cargo.toml`\n```toml\n" + std::string(120, 'x') + "\n```"
      "\n\n### `README.md` (Summary)\n```markdown\nline1\nline2\n```"
      "\n\n### `.env.example`\n```bash\nKEY=1\n```"
      "\n";
  EXPECT_EQ(build_workspace_context(cwd, "proj", "hello"), expected);
  // An analysis prompt adds the entry point under a "typescript" fence.
  write_file(p / "main.py", "print(1)\n");
  const std::string with_entry = build_workspace_context(cwd, "proj", "Please ANALYZE this");
  EXPECT_NE(with_entry.find("\n\n### Entry Point `src/main.rs` (Top 80 lines)\n```typescript\n" +
                            std::string(40, 'y') + "\n```\n"),
            std::string::npos);
  EXPECT_EQ(build_workspace_context(cwd, "proj", "analysis").find("Entry Point"), std::string::npos);
  EXPECT_NE(build_workspace_context(cwd, "proj", "请做项目审查").find("Entry Point"), std::string::npos);
}

TEST_F(WorkspaceDescription, EmptyAndMissingFolders) {
  EXPECT_EQ(build_workspace_context("", "p", "x"), "");
  write_file(tmp_ / "file.txt", "x");
  const std::string f = (tmp_ / "file.txt").string();
  EXPECT_EQ(build_workspace_context(f, "p", "x"),
            "\n\n# Workspace Environment\n- Current Working Directory (CWD): `" + f +
                "`\n- Active Project: `p`\n(Note: Directory path does not exist on disk)\n");
  write_file(tmp_ / "hid/.git/config", "x");
  write_file(tmp_ / "hid/dist/a", "x");
  EXPECT_NE(build_workspace_context((tmp_ / "hid").string(), "p", "").find("```\n(Empty directory)\n```"),
            std::string::npos);
}

TEST_F(WorkspaceDescription, TreeOrderDepthAndLineLimit) {
  for (const char* n : {"a", "B", "C"}) write_file(tmp_ / "order" / n, "");
  std::vector<std::string> lines;
  list_file_tree(tmp_ / "order", 0, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"📄 B (0 B)", "📄 C (0 B)", "📄 a (0 B)"}));

  fs::create_directories(tmp_ / "deep/a/b/c/d");
  lines.clear();
  list_file_tree(tmp_ / "deep", 0, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"📁 a/", "  📁 b/", "    📁 c/"}));

  for (int i = 0; i < 100; ++i) write_file(tmp_ / "many" / ("f" + std::to_string(1000 + i)), "");
  lines.clear();
  list_file_tree(tmp_ / "many", 0, lines);
  EXPECT_EQ(lines.size(), 61u);
}

TEST_F(WorkspaceDescription, ExcerptCutsAtByteLimitsWithoutSplittingCharacters) {
  const fs::path p = tmp_ / "cut";
  write_file(p / "package.json", std::string(3000, 'a'));
  std::string ctx = build_workspace_context(p.string(), "p", "");
  EXPECT_NE(ctx.find("```json\n" + std::string(3000, 'a') + "\n```"), std::string::npos);
  write_file(p / "package.json", std::string(3001, 'a'));
  ctx = build_workspace_context(p.string(), "p", "");
  EXPECT_NE(ctx.find("```json\n" + std::string(3000, 'a') + "...\n(truncated)\n```"), std::string::npos);
  // "é" occupies bytes 2999 and 3000: the cut moves back before it.
  write_file(p / "package.json", std::string(2999, 'a') + "é" + "zz");
  ctx = build_workspace_context(p.string(), "p", "");
  EXPECT_NE(ctx.find("```json\n" + std::string(2999, 'a') + "...\n(truncated)\n```"), std::string::npos);
  // Invalid UTF-8 drops the section.
  write_file(p / "package.json", "\xff\xfe");
  EXPECT_EQ(build_workspace_context(p.string(), "p", "").find("### `package.json`"), std::string::npos);
  // README keeps 50 lines.
  std::string readme;
  for (int i = 0; i < 70; ++i) readme += "r" + std::to_string(i) + "\r\n";
  write_file(p / "README.md", readme);
  ctx = build_workspace_context(p.string(), "p", "");
  EXPECT_NE(ctx.find("r49\n```"), std::string::npos);
  EXPECT_EQ(ctx.find("r50"), std::string::npos);
  EXPECT_EQ(ctx.find('\r'), std::string::npos);
}

TEST_F(WorkspaceDescription, MentionedFiles) {
  const fs::path p = tmp_ / "m";
  write_file(p / "src/App.tsx", "app");
  write_file(p / "big.txt", std::string(6001, 'b'));
  write_file(tmp_ / "abs.txt", "abs");
  const std::string abs = (tmp_ / "abs.txt").string();
  EXPECT_EQ(attach_mentioned_files(p.string(), "look at (src/App.tsx), README and " + abs + " src/App.tsx"),
            "\n\n### File: `src/App.tsx`\n```\napp\n```"
            "\n\n### File: `" + abs + "`\n```\nabs\n```"
            "\n\n### File: `src/App.tsx`\n```\napp\n```");
  EXPECT_EQ(attach_mentioned_files(p.string(), "big.txt"),
            "\n\n### File: `big.txt`\n```\n" + std::string(6000, 'b') + "...\n(truncated)\n```");
  EXPECT_EQ(attach_mentioned_files(p.string(), "missing.txt src"), "");
}

// Links in the tree are followed while they stay inside the working folder;
// one that leads out is an entry of its own, shown with the link's own size.
TEST_F(WorkspaceDescription, TreeDescendsOnlyIntoLinksThatStayInside) {
  const fs::path p = tmp_ / "linked";
  write_file(home_ / "Documents" / "tax-return-2026.pdf", "pdf");
  write_file(p / "src" / "main.rs", "fn main() {}");
  fs::create_symlink(home_, p / "docs");
  fs::create_symlink("../..", p / "src" / "up");
  fs::create_symlink("src", p / "source");
  fs::create_symlink(p / "src", p / "absolute-source");
  std::vector<std::string> lines;
  list_file_tree(p, 0, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"📁 absolute-source/", "  📄 main.rs (12 B)", "  📄 up (5 B)",
                                             "📄 docs (" + std::to_string(home_.string().size()) + " B)",
                                             "📁 source/", "  📄 main.rs (12 B)", "  📄 up (5 B)",
                                             "📁 src/", "  📄 main.rs (12 B)", "  📄 up (5 B)"}));
}

// A relative word names a file of the working folder and is held to it like
// the well-known files; an absolute path is the user's own choice.
TEST_F(WorkspaceDescription, AMentionedFileIsReadInsideTheFolderUnlessNamedByAnAbsolutePath) {
  const fs::path p = tmp_ / "cloned";
  const fs::path credentials = home_ / ".aws" / "credentials";
  write_file(credentials, "aws_secret_access_key = outside");
  write_file(p / "conf" / "app.ini", "inside");
  fs::create_symlink(credentials, p / "config.example.ini");
  fs::create_symlink("/proc/self/environ", p / "env.sample");
  fs::create_symlink("conf/app.ini", p / "app.ini");
  struct Case {
    std::string word, text;  // no text: nothing attached
  } cases[] = {
      {"config.example.ini", ""},
      {"env.sample", ""},
      {"../home/.aws/credentials", ""},
      {"app.ini", "inside"},
      {"conf/../app.ini", "inside"},
      {credentials.string(), "aws_secret_access_key = outside"},
  };
  for (const auto& c : cases) {
    const std::string expected = c.text.empty() ? "" : "\n\n### File: `" + c.word + "`\n```\n" + c.text + "\n```";
    EXPECT_EQ(attach_mentioned_files(p.string(), "What does " + c.word + " configure?"), expected) << c.word;
  }
}

// A cloned repository may carry anything under the well-known names: links
// to secrets outside it, a named pipe, a link to an endless device.
TEST_F(WorkspaceDescription, AHostileFolderShowsNothingFromOutsideAndNeverWaits) {
  const fs::path p = tmp_ / "cloned";
  const std::string secret = "-----BEGIN OPENSSH PRIVATE KEY----- secret";
  write_file(home_ / ".ssh" / "id_rsa", secret);
  write_file(tmp_ / "elsewhere" / "App.tsx", secret);
  write_file(p / "config" / "vite.ts", "export default {}");
  fs::create_symlink(home_ / ".ssh" / "id_rsa", p / "README.md");
  fs::create_symlink("../cloned-secret", p / ".env.example");
  write_file(tmp_ / "cloned-secret", secret);
  fs::create_symlink(tmp_ / "elsewhere", p / "src");
  fs::create_symlink("config/vite.ts", p / "vite.config.ts");  // a link that stays inside is read
  link_to_endless_bytes(p / "Cargo.toml");
  ASSERT_TRUE(make_fifo(p / "package.json"));
  ASSERT_TRUE(make_fifo(p / "main.py"));
  const std::vector<fs::path> pipes{p / "package.json", p / "main.py"};

  auto described = answer_of([&] { return build_workspace_context(p.string(), "cloned", "analyze it"); }, pipes);
  ASSERT_TRUE(described) << "the description waited on a pipe";
  EXPECT_EQ(described->find("secret"), std::string::npos) << *described;
  for (const char* left_out : {"### `package.json`", "### `Cargo.toml`", "### `README.md`", "### `.env.example`",
                               "Entry Point"})
    EXPECT_EQ(described->find(left_out), std::string::npos) << left_out;
  EXPECT_NE(described->find("### `vite.config.ts`\n```typescript\nexport default {}\n```"), std::string::npos);

  auto mentioned = answer_of([&] { return attach_mentioned_files(p.string(), "see package.json and Cargo.toml"); },
                             pipes);
  ASSERT_TRUE(mentioned) << "the mentioned files waited on a pipe";
  EXPECT_EQ(*mentioned, "");
}

TEST_F(WorkspaceDescription, FilesTakenWholeOrByLinesAreReadOnlyAsFarAsShown) {
  const fs::path p = tmp_ / "large";
  write_file(p / "vite.config.ts", "  " + std::string(200 * 1024, 'v') + "  ");
  write_file(p / "README.md", std::string(100 * 1024, 'r') + "\nsecond line\n");
  const std::string ctx = build_workspace_context(p.string(), "large", "");
  EXPECT_NE(ctx.find("```typescript\n" + std::string(64 * 1024, 'v') + "...\n(truncated)\n```"), std::string::npos);
  // A line longer than what is read is cut there.
  EXPECT_NE(ctx.find("```markdown\n" + std::string(64 * 1024, 'r') + "\n```"), std::string::npos);
  EXPECT_EQ(ctx.find("second line"), std::string::npos);
}

}  // namespace
}  // namespace torvane::chat
