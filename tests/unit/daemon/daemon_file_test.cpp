#include <gtest/gtest.h>

#include "daemon/daemon_file.hpp"
#include "unit/daemon/sandbox.hpp"

namespace torvane::daemon {
namespace {

using testing::Sandbox;

TEST(ParseDaemonFile, ReadsObjectAndArrayForms) {
  auto p = parse_daemon_file(
      R"({"pid":42,"port":60000,"host":"localhost","url":null,"token":"t","startedAt":"2024-01-01T00:00:00Z","version":3})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pid, 42u);
  EXPECT_EQ(p->port, 60000);
  EXPECT_EQ(p->host, "localhost");
  EXPECT_FALSE(p->url);
  EXPECT_EQ(p->token, "t");

  auto a = parse_daemon_file(R"([7, 1234, null, "http://127.0.0.1:1", null, null])");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pid, 7u);
  EXPECT_EQ(a->port, 1234);
  EXPECT_EQ(a->url, "http://127.0.0.1:1");
  EXPECT_FALSE(a->token);
}

TEST(ParseDaemonFile, RefusesTheWholeFileForAnyBadPart) {
  for (const char* text : {
           R"({"port":70000})", R"({"pid":-1})", R"({"port":"54321"})", R"({"pid":1.5})",
           R"({"token":"a","token":"b"})", R"({"port":1} x)", R"({"url":5})", R"({"startedAt":1})",
           R"([1,2,3])", R"("text")", "", "{\"token\":\"\xff\"}", R"({"pid":4294967296})",
       }) {
    EXPECT_FALSE(parse_daemon_file(text)) << text;
  }
  EXPECT_TRUE(parse_daemon_file(" {\"pid\":4294967295}\n "));
}

class ReadDaemonFile : public ::testing::Test {
 protected:
  void write(const std::string& text) { Sandbox::write_file(box.store / "daemon.json", text); }
  Sandbox box;
  DaemonState state;
};

TEST_F(ReadDaemonFile, NoFileAnswersTheStoredAddress) {
  EXPECT_FALSE(read_daemon_file(state));
  auto info = daemon_info(state);
  EXPECT_EQ(info.url, "http://127.0.0.1:54321");
  EXPECT_FALSE(info.token);
  EXPECT_EQ(info.to_json().dump(), R"({"url":"http://127.0.0.1:54321","token":null})");
}

TEST_F(ReadDaemonFile, PortOnlyGivesDefaultHostAndClearsAnOldToken) {
  state.token = "old";
  write(R"({"port":60000})");
  auto info = daemon_info(state);
  EXPECT_EQ(info.url, "http://127.0.0.1:60000");
  EXPECT_FALSE(info.token);
  EXPECT_EQ(state.url, "http://127.0.0.1:60000");
  EXPECT_FALSE(state.token);
}

struct FileCase {
  const char* file;
  const char* url;          // answered (and stored) URL, nullptr when refused
  const char* token;        // answered token, nullptr for none
};

class ReadDaemonFileCases : public ReadDaemonFile, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ReadDaemonFileCases, StoresAcceptedAddressOrLeavesStateAlone) {
  state.url = "http://127.0.0.1:1111";
  state.token = "kept";
  write(GetParam().file);
  auto info = read_daemon_file(state);
  if (!GetParam().url) {
    EXPECT_FALSE(info);
    EXPECT_EQ(state.url, "http://127.0.0.1:1111");
    EXPECT_EQ(state.token, "kept");
    auto answered = daemon_info(state);
    EXPECT_EQ(answered.url, "http://127.0.0.1:1111");
    EXPECT_EQ(answered.token, "kept");
    return;
  }
  ASSERT_TRUE(info);
  EXPECT_EQ(info->url, GetParam().url);
  EXPECT_EQ(state.url, GetParam().url);
  if (GetParam().token) {
    EXPECT_EQ(info->token, GetParam().token);
  } else {
    EXPECT_FALSE(info->token);
  }
  EXPECT_EQ(state.token, info->token);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDaemonFileCases,
    ::testing::Values(
        FileCase{R"({"url":"http://localhost:54321/","token":"abc"})", "http://localhost:54321", "abc"},
        FileCase{R"({"url":"http://127.0.0.1:5/api//","host":"10.0.0.5","port":1})", "http://127.0.0.1:5/api",
                 nullptr},
        FileCase{R"({"url":"HTTP://LocalHost:9"})", "HTTP://LocalHost:9", nullptr},
        FileCase{R"({"host":"[::1]","token":"  spaced \t"})", "http://[::1]:54321", "spaced"},
        FileCase{R"({"host":"localhost","port":2,"token":"   "})", "http://localhost:2", nullptr},
        FileCase{R"({"url":"https://127.0.0.1:54321"})", nullptr, nullptr},
        FileCase{R"({"url":"http://10.0.0.5:54321","token":"x"})", nullptr, nullptr},
        FileCase{R"({"host":"::1"})", nullptr, nullptr},
        FileCase{R"({"host":"10.0.0.5","port":54321})", nullptr, nullptr},
        FileCase{R"({"port":70000})", nullptr, nullptr}, FileCase{R"({"pid":-1})", nullptr, nullptr},
        FileCase{R"({"url":"http://127.0.0.1:1","url":"http://127.0.0.1:2"})", nullptr, nullptr},
        FileCase{R"({"port":1}{})", nullptr, nullptr}, FileCase{"not json", nullptr, nullptr}));

}  // namespace
}  // namespace torvane::daemon
