// The cloud session file: trimming, blank tokens, reader errors and modes.
#include "account_fixture.hpp"
#include "cloud_auth/cloud_session_file.hpp"

namespace torvane::cloud_auth {
namespace {

using namespace account_testing;

class CloudSession : public AccountTest {
 protected:
  fs::path file() const { return root_ / kCloudSessionFileName; }
  // Null stands for no stored token. After a failed load the helper returns a text that is neither
  // null nor an expected token, so the caller's comparison fails too and no missing value is read.
  ordered_json load() {
    auto out = desktop_cloud_session_load();
    EXPECT_TRUE(out) << out.error();
    return out ? *out : ordered_json("load failed");
  }
};

// Asking for a session must leave the disk alone: the fixture only names the root, and it still
// does not exist afterwards.
TEST_F(CloudSession, LoadWithoutAFileIsNothingAndCreatesNoRoot) {
  EXPECT_TRUE(load().is_null());
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(CloudSession, SaveStoresTheTrimmedTokenCompactlyAndLoadReturnsIt) {
  // The text ends in a no-break space and a line feed, so trimming has to know Unicode white space
  // and not just the ASCII kind.
  ASSERT_TRUE(desktop_cloud_session_save(std::string(" \t rt-123\u00a0\n")));
  EXPECT_EQ(read_file(file()), R"({"refreshToken":"rt-123"})");
  EXPECT_EQ(load(), ordered_json("rt-123"));
}

TEST_F(CloudSession, TheFileIsOwnerOnlyWhateverTheUmask) {
  // With a umask of 0 nothing is masked off, so 0600 and 0700 can only come from the modes the
  // save itself asks for. The old value returns before any assertion can end the test.
  auto old = ::umask(0);
  auto saved = desktop_cloud_session_save(std::string("rt"));
  ::umask(old);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(file_mode(file()), 0600u);
  EXPECT_EQ(file_mode(root_), 0700u);
}

TEST_F(CloudSession, NothingOrABlankTokenDeletesTheFile) {
  for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>(" \n\t ")}) {
    // A token is stored in each round first, so that both forms of "no token" have a file to
    // delete.
    ASSERT_TRUE(desktop_cloud_session_save(std::string("rt")));
    ASSERT_TRUE(desktop_cloud_session_save(token));
    EXPECT_FALSE(fs::exists(file()));
    // And again without a file.
    EXPECT_TRUE(desktop_cloud_session_save(token));
  }
}

struct StoredCase {
  // Becomes the last part of the test's name, so it keeps to letters, digits and underscores, as
  // GoogleTest requires.
  const char* name;
  const char* text;
  const char* token;  // what the load answers; nullptr: null
};

// CloudSession already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StoredText : public CloudSession, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredText, LoadsAsThisToken) {
  write_file(file(), GetParam().text);
  auto out = load();
  if (GetParam().token)
    EXPECT_EQ(out, ordered_json(GetParam().token));
  else
    EXPECT_TRUE(out.is_null()) << out.dump();
  // A load never changes the file.
  EXPECT_EQ(read_file(file()), GetParam().text);
}

// The \n and \t inside the raw strings are JSON escapes, so trimming must happen after the text is
// decoded. A blank stored token counts as none, and a one-element array is accepted as the
// positional form of the object.
INSTANTIATE_TEST_SUITE_P(Cases, StoredText,
                         ::testing::Values(StoredCase{"plain", R"({"refreshToken":"rt"})", "rt"},
                                           StoredCase{"white_space_around", R"({"refreshToken":"  rt \n"})", "rt"},
                                           StoredCase{"only_white_space", R"({"refreshToken":" \t "})", nullptr},
                                           StoredCase{"empty", R"({"refreshToken":""})", nullptr},
                                           StoredCase{"extra_keys_ignored",
                                                      R"({"user":"u","refreshToken":"rt","n":[1]})", "rt"},
                                           StoredCase{"array_form", R"(["rt"])", "rt"},
                                           StoredCase{"trailing_white_space", "{\"refreshToken\":\"rt\"}\n\n", "rt"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* text;
  // The message without its position; the test adds the common prefix before it and the start of
  // the position after it.
  const char* error;
};

class BadText : public CloudSession, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadText, IsAnInvalidFileWithTheReadersMessage) {
  write_file(file(), GetParam().text);
  auto out = desktop_cloud_session_load();
  ASSERT_FALSE(out);
  // The reader's message, then where it stopped.
  auto expected = std::string("Invalid cloud session file: ") + GetParam().error + " at line 1 column ";
  // rfind with position 0 matches only at the start, so this is a prefix test. The column number
  // is left open, while the line is 1 because every text is a single line.
  EXPECT_EQ(out.error().rfind(expected, 0), 0u) << out.error();
}

// Unlike a blank token, which loads as null, a missing, null or wrongly typed one is an error. The
// array form must have exactly one element: two give "invalid length 2" and none gives "invalid
// length 0".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadText,
    ::testing::Values(
        BadCase{"missing_key", R"({"token":"rt"})", "missing field `refreshToken`"},
        BadCase{"null_token", R"({"refreshToken":null})", "invalid type: null, expected a string"},
        BadCase{"number_token", R"({"refreshToken":5})", "invalid type: integer `5`, expected a string"},
        BadCase{"duplicate_key", R"({"refreshToken":"a","refreshToken":"b"})", "duplicate field `refreshToken`"},
        BadCase{"text_after", R"({"refreshToken":"a"} x)", "syntax error while parsing value - invalid literal"},
        BadCase{"long_array", R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
        BadCase{"empty_array", "[]", "invalid length 0, expected struct CloudSessionFile with 1 element"},
        // A bare string may well be a token: it is not quoted back.
        BadCase{"bare_string", R"("rt-secret")", "invalid type: string, expected struct CloudSessionFile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudSession, TextThatIsNotUtf8CannotBeRead) {
  // The byte 0xff cannot occur in UTF-8. The text is otherwise well-formed JSON, and the answer is
  // a read failure, not the "Invalid cloud session file" of the parser.
  write_file(file(), "{\"refreshToken\":\"\xff\"}");
  auto out = desktop_cloud_session_load();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Failed to read the cloud session: stream did not contain valid UTF-8");
}

TEST_F(CloudSession, AFolderInPlaceOfTheFileCannotBeRead) {
  fs::create_directories(file());
  auto out = desktop_cloud_session_load();
  ASSERT_FALSE(out);
  // Only the prefix is compared, as the rest of the message describes the failed read.
  EXPECT_EQ(out.error().rfind("Failed to read the cloud session: ", 0), 0u) << out.error();
  // Nor cleared while it holds something.
  write_file(file() / "inner", "x");
  auto status = desktop_cloud_session_save(std::nullopt);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().rfind("Failed to clear the cloud session: ", 0), 0u) << status.error();
}

TEST_F(CloudSession, AFailedWriteKeepsTheStoredToken) {
  ASSERT_TRUE(desktop_cloud_session_save(std::string("kept")));
  // A folder where the temporary file would go makes the write fail.
  fs::create_directories(root_ / "cloud-session.json.tmp");
  // The new token goes to the temporary name first, so the failure comes before the real file is
  // touched and the old token can still be loaded.
  auto status = desktop_cloud_session_save(std::string("new"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().rfind("Failed to write the cloud session: ", 0), 0u) << status.error();
  EXPECT_EQ(load(), ordered_json("kept"));
}

}  // namespace
}  // namespace torvane::cloud_auth
