// The updater set against a local update server, with signatures made by the
// minisign tool: checks, downloads with progress events, installs over a
// stand-in for the running program, and refusals that leave it untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "base/crypto.hpp"
#include "integration/bystander.hpp"
#include "integration/updater/update_server.hpp"
#include "shell/bridge.hpp"
#include "support/headless_app.hpp"
#include "shell/plugins.hpp"
#include "shell/updater/download.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/updater.hpp"

using namespace torvane;
using namespace torvane::shell;
using namespace torvane::shell::updater;
using storage::testing::read_file;
using storage::testing::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kOldProgram = "#!/bin/sh\necho old program\n";

// The standard fixes the output of mt19937, so the same seed gives the same bytes in every run and
// a failure can be repeated.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

std::string b64(const std::string& text) {
  return crypto::base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Has no result because ASSERT_TRUE needs a void function. The first check covers a run that gave
// no outcome, the second a non-zero exit, with the tool's error output in the message.
void run_ok(const std::string& program, const std::vector<std::string>& args) {
  auto out = process::run_collect(program, args);
  ASSERT_TRUE(out) << out.error();
  ASSERT_TRUE(out->status.success()) << program << ": " << out->err;
}

// One page-side channel message recorded by the headless backend.
std::vector<json> channel_messages(headless::HeadlessBackend& backend, std::uint64_t id) {
  std::vector<json> messages;
  // Scripts that are no callback, or that call another handler, are skipped. The recorded order is
  // kept, which the checks on the first and last event rely on.
  for (const auto& [window, script] : backend.scripts())
    if (auto callback = shell::bridge::read_callback_script(script); callback && callback->handler == id)
      messages.push_back(callback->message);
  return messages;
}

// Gives each test its own folder, key pairs, update server and headless app. The usual path is to
// sign a file, publish it with a manifest, and then send the page's commands through call(), with
// program_ in the place of the running program.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random part of the name keeps test runs going on at the same time out of each other's
    // files.
    tmp_ = fs::temp_directory_path() / ("torvane-updater-test-" + crypto::uuid_v4());
    site_ = tmp_ / "site";
    keys_ = tmp_ / "keys";
    program_ = tmp_ / "bin" / "torvane-workbench";
    fs::create_directories(site_);
    fs::create_directories(keys_);
    // 0751 is an uncommon mode on purpose: a replacement left with an ordinary 0755 or 0644 would
    // show up in the mode checks.
    write_file(program_, kOldProgram);
    ::chmod(program_.c_str(), 0751);
    // The plugin is given the public key of "release"; "other" exists to make well-formed
    // signatures by the wrong key. -W creates the keys without a password, so minisign does not
    // stop to ask for one.
    for (const char* name : {"release", "other"})
      run_ok("minisign", {"-G", "-W", "-f", "-p", (keys_ / (std::string(name) + ".pub")).string(), "-s",
                          (keys_ / (std::string(name) + ".key")).string()});
    // The server has to be up before the settings are built, because its port is part of the
    // endpoint address.
    server_ = std::make_unique<update_test::UpdateServer>(site_, tmp_ / "server.log");
    ASSERT_TRUE(server_->ready()) << read_file(tmp_ / "server.log");

    auto settings = parse_updater_settings(
        json{{"endpoints",
              json::array({server_->base_url() + "/{{target}}/{{arch}}/latest.json?current={{current_version}}"})},
             {"pubkey", b64(read_file(keys_ / "release.pub"))},
             {"windows", {{"installMode", "passive"}}}});
    ASSERT_TRUE(settings) << settings.error();
    h_ = headless::make_app();
    ASSERT_TRUE(h_.app->create_window({}));
    register_builtin_sets(*h_.app);
    // The plugin is told that version 0.1.5 is running and that the program lies at program_, so
    // an install replaces that file and not the test binary.
    h_.app->add_plugin(make_updater_plugin(*settings, {"0.1.5", this_target(), program_}));
  }
  // The app goes first, while its server is still up, and the folder last, when neither uses it.
  // The error_code overload reports a failed removal without throwing out of the teardown.
  void TearDown() override {
    h_.app.reset();
    server_.reset();
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }

  // Signs a file with minisign and answers the signature file's text.
  std::string sign_text(const fs::path& file, const std::string& key = "release", bool legacy = false) {
    // The name comes from the signed file alone, so signing the same file again, even with another
    // key, overwrites this file. Callers keep the returned text, not the path.
    fs::path sig = tmp_ / (file.filename().string() + ".minisig");
    std::vector<std::string> args = {"-S",         "-s", (keys_ / (key + ".key")).string(), "-m", file.string(), "-x",
                                     sig.string(), "-t", "torvane-workbench 0.2.0"};
    // Position 1 is right behind "-S", so the command becomes "-S -l -s ..." and minisign signs
    // the file itself rather than its hash.
    if (legacy) args.insert(args.begin() + 1, "-l");
    run_ok("minisign", args);
    return read_file(sig);
  }
  // The same in Base64, as a manifest carries it.
  std::string sign(const fs::path& file, const std::string& key = "release", bool legacy = false) {
    return b64(sign_text(file, key, legacy));
  }

  std::string platform() const { return this_target().key(); }

  // The path mirrors the endpoint's {{target}}/{{arch}}/latest.json, so the next check reads this
  // manifest. Publishing again replaces it.
  void publish(const json& manifest) {
    write_file(site_ / "linux" / this_target().arch / "latest.json", manifest.dump());
  }
  json manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return json{{"version", version},
                {"notes", "Faster scans"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{platform(), {{"url", url}, {"signature", signature}}}}}};
  }

  // Waits for the answer and then drains the backend, so that scripts still queued for the page
  // are recorded before a test looks at them. A timeout becomes a failed answer whose text is a
  // quoted JSON string, and so can be read like other errors.
  headless::Answer call(const std::string& command, json args = json::object()) {
    auto answer = headless::call(*h_.app, "plugin:updater|" + command, InvokeArgs{std::move(args)});
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "\"timed out\""};
    auto a = answer.get();
    h_.backend->drain();
    return a;
  }

  // Publishes a file and its manifest, checks, and answers the update's rid.
  std::uint64_t offer(const std::string& name, const std::string& content, const std::string& signature,
                      const std::string& query = "") {
    // The signature is passed on unchecked, so a test can offer a bad one. A failed check, or one
    // that finds no update, is answered with 0; EXPECT is used since ASSERT cannot leave a
    // function that returns a value.
    write_file(site_ / name, content);
    publish(manifest("0.2.0", server_->base_url() + "/" + name + query, signature));
    auto found = call("check");
    EXPECT_TRUE(found.ok) << found.json_text;
    return found.ok && found.value().is_object() ? found.value()["rid"].get<std::uint64_t>() : 0;
  }

  // Untouched means three things: the same content, the same mode, and no other entry beside the
  // program, such as a temporary file left by a refused install. The mask 07777 drops the file
  // type from st_mode and keeps the permission and special bits.
  void expect_old_program_untouched() {
    EXPECT_EQ(read_file(program_), kOldProgram);
    struct stat st {};
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(program_.parent_path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"torvane-workbench"});
  }

  fs::path tmp_, site_, keys_, program_;
  std::unique_ptr<update_test::UpdateServer> server_;
  headless::HeadlessApp h_;
};

TEST_F(UpdaterTest, NoUpdateWhenTheManifestIsNotNewer) {
  // Covers an equal version, a lower one, a pre-release, which ranks below its own release, and a
  // lower one with a leading "v". The signature is not even Base64, yet the check succeeds with
  // null.
  for (const char* version : {"0.1.5", "0.1.4", "0.1.5-rc.1", "v0.1.0"}) {
    publish(manifest(version, server_->base_url() + "/x", "sig"));
    auto a = call("check");
    ASSERT_TRUE(a.ok) << version << ": " << a.json_text;
    EXPECT_TRUE(a.value().is_null()) << version;
  }
  // The endpoint's placeholders were filled in.
  auto asked = server_->requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "/linux/" + this_target().arch + "/latest.json?current=0.1.5");
}

TEST_F(UpdaterTest, FoundDownloadedWithProgressAndInstalledWithTheOldMode) {
  struct Case {
    const char* name;
    bool legacy_signature;
    bool archive;
    const char* query;  // "?chunked" serves the file without a length
  };
  // The cases vary the signature format, the packing and whether the length is known, while the
  // steps and the expected result stay the same.
  const Case cases[] = {
      {"prehashed signature, the program itself, length known", false, false, ""},
      {"legacy signature, the program itself, no length", true, false, "?chunked"},
      {"prehashed signature, a .tar.gz holding the program", false, true, ""},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before has replaced the program, so the old content and mode are put back first;
    // otherwise the mode check could pass on what was left over.
    write_file(program_, kOldProgram);
    ::chmod(program_.c_str(), 0751);
    // Random bytes hardly compress, so the .tar.gz stays about as large as the plain file and its
    // download also arrives in several pieces. The seed differs per round, so the program of an
    // earlier round cannot pass for the new one.
    std::string new_program = "#!/bin/sh\necho new program\n#" + random_bytes(300'000, seed++);
    std::string name = "torvane-workbench-0.2.0" + std::string(c.archive ? ".tar.gz" : ".AppImage");
    fs::path artifact = site_ / name;
    if (c.archive) {
      // The program lies one folder down in the archive with a README beside it, so the install
      // has to pick out the right entry. Its mode there is 0755, while 0751 is expected
      // afterwards: the old program's mode wins over the archive's.
      fs::path staging = tmp_ / "staging" / "torvane-workbench-0.2.0";
      write_file(staging / "torvane-workbench", new_program);
      ::chmod((staging / "torvane-workbench").c_str(), 0755);
      write_file(staging / "README", "read me");
      // -C makes tar store paths relative to the staging folder, so the archive holds no absolute
      // paths.
      run_ok("tar", {"-czf", artifact.string(), "-C", (tmp_ / "staging").string(), "torvane-workbench-0.2.0"});
    } else {
      write_file(artifact, new_program);
    }
    std::string file = read_file(artifact);
    // What gets signed is the file as downloaded; for the archive case that is the .tar.gz, not
    // the program inside it.
    publish(
        manifest("0.2.0", server_->base_url() + "/" + name + c.query, sign(artifact, "release", c.legacy_signature)));

    auto found = call("check");
    ASSERT_TRUE(found.ok) << found.json_text;
    json update = found.value();
    EXPECT_EQ(update["currentVersion"], "0.1.5");
    EXPECT_EQ(update["version"], "0.2.0");
    EXPECT_EQ(update["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ(update["body"], "Faster scans");
    EXPECT_EQ(update["rawJson"]["platforms"][platform()]["url"], server_->base_url() + "/" + name + c.query);

    // The seed has already been raised above, so the rounds use the ids 42, 43 and 44. Separate
    // ids keep the events of one round out of the count of another.
    const std::uint64_t channel = 40 + seed;
    auto done =
        call("download_and_install", {{"rid", update["rid"]}, {"onEvent", "__CHANNEL__:" + std::to_string(channel)}});
    ASSERT_TRUE(done.ok) << done.json_text;
    EXPECT_TRUE(done.value().is_null());

    auto events = channel_messages(*h_.backend, channel);
    ASSERT_GE(events.size(), 4u);  // Started, at least two pieces, Finished
    EXPECT_EQ(events.front()["event"], "Started");
    // With "?chunked" the server gives no length, and the event then carries null instead of a
    // number.
    EXPECT_EQ(events.front()["data"]["contentLength"],
              std::string(c.query).empty() ? json(file.size()) : json(nullptr));
    EXPECT_EQ(events.back(), json({{"event", "Finished"}}));
    std::uint64_t received = 0;
    // Skips the first and last event, Started and Finished. The chunk lengths are sizes of single
    // pieces, not running totals, so their sum has to equal the file size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      ASSERT_EQ(events[i]["event"], "Progress") << events[i];
      received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, file.size());

    EXPECT_EQ(read_file(program_), new_program);
    struct stat st {};
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // One entry means that neither a temporary file nor anything unpacked from the archive stays
    // next to the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(program_.parent_path()), fs::directory_iterator{}), 1);
  }
}

TEST_F(UpdaterTest, DownloadThenInstallAsTwoSteps) {
  std::string new_program = "#!/bin/sh\necho two steps\n";
  write_file(tmp_ / "two-steps", new_program);
  // The file is signed in tmp_ and offer() writes the same content into site_; the signature holds
  // for both because it covers bytes, not a path.
  auto rid = offer("two-steps", new_program, sign(tmp_ / "two-steps"));
  // The update is known from the check, but nothing has been downloaded under its rid, so an
  // install has nothing to work with.
  auto early = call("install", {{"rid", rid}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value(), "The update has not been downloaded yet");

  ASSERT_TRUE(call("download", {{"rid", rid}}).ok);
  EXPECT_EQ(read_file(program_), kOldProgram);  // nothing installed by a download
  auto installed = call("install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.json_text;
  EXPECT_EQ(read_file(program_), new_program);

  // A closed update is gone.
  ASSERT_TRUE(headless::call(*h_.app, "plugin:resources|close", InvokeArgs{json{{"rid", rid}}}).get().ok);
  // Closing the resource also gives up the downloaded file: the same rid that installed a moment
  // ago now gets an error.
  auto gone = call("install", {{"rid", rid}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.value(), "The update is no longer available; check for updates again");
}

TEST_F(UpdaterTest, TheFileOfAnUnfinishedInstallIsRemovedByTheNextInstall) {
  const fs::path bin = program_.parent_path();
  // Four neighbours test the clean-up. "Ab12Cd" has the six-character ending of a leftover and
  // must go; "notours" has seven characters and must stay.
  write_file(bin / ".torvane-workbench.update-Ab12Cd", "half of a new program");
  write_file(bin / ".torvane-workbench.update-notours", "another file");
  write_file(tmp_ / "elsewhere", "a file the install must not touch");
  // This name does fit the pattern, but it is a symbolic link. Both the link and the file it
  // points to have to survive.
  fs::create_symlink(tmp_ / "elsewhere", bin / ".torvane-workbench.update-Ln0k12");

  std::string new_program = "#!/bin/sh\necho after a crash\n";
  write_file(tmp_ / "after-crash", new_program);
  auto rid = offer("after-crash", new_program, sign(tmp_ / "after-crash"));
  ASSERT_TRUE(call("download_and_install", {{"rid", rid}}).ok);
  EXPECT_EQ(read_file(program_), new_program);
  EXPECT_FALSE(fs::exists(bin / ".torvane-workbench.update-Ab12Cd"));
  EXPECT_TRUE(fs::exists(bin / ".torvane-workbench.update-notours"));
  EXPECT_TRUE(fs::is_symlink(bin / ".torvane-workbench.update-Ln0k12"));
  EXPECT_EQ(read_file(tmp_ / "elsewhere"), "a file the install must not touch");
}

TEST_F(UpdaterTest, AStalledOrOversizedDownloadEndsWithAnError) {
  write_file(site_ / "release", random_bytes(50'000, 3));
  // The stall limit is a minute in the program; a second shows the same rule.
  auto stalled = download_file(server_->base_url() + "/release?stall", {}, std::chrono::seconds(1));
  // The server sends 1000 of the 50000 bytes and then nothing more, so the error comes from the
  // stall limit and not from a closed connection.
  ASSERT_FALSE(stalled);
  // rfind with position 0 can match at the very start alone, which makes this a test for a prefix.
  // The measured time follows it and varies, so it is left out.
  EXPECT_EQ(stalled.error().rfind("Could not download the update: Operation timed out after ", 0), 0u)
      << stalled.error();
  EXPECT_NE(stalled.error().find("with 1000 out of 50000 bytes received"), std::string::npos) << stalled.error();

  auto oversized = download_file(server_->base_url() + "/release?oversize", {});
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error(), "Could not download the update: the file is larger than 512 MiB");
}

// The URL parser ends the host of "http://127.0.0.1\\@127.0.0.2:PORT" at the
// backslash, libcurl reads the user "127.0.0.1\\" and goes to 127.0.0.2: such
// an address, like every other with user info in either reading, is refused
// before anything is sent.
TEST_F(UpdaterTest, AnAddressWithUserInfoIsRefusedAndNothingIsSent) {
  test_support::Bystander other;
  const std::string elsewhere = "127.0.0.2:" + std::to_string(other.port());
  // Cuts off the scheme and leaves host and port, so that user info can be put in front of them.
  const std::string server = server_->base_url().substr(std::string("http://").size());
  write_file(site_ / "release.bin", "a release");
  const std::string addresses[] = {
      "http://127.0.0.1\\@" + elsewhere + "/release.bin",
      "http://user@" + server + "/release.bin",
      "http://127.0.0.1@" + elsewhere + "/release.bin",
      "https://user:pw@" + elsewhere + "/release.bin",
  };
  for (const auto& url : addresses) {
    SCOPED_TRACE(url);
    auto file = download_file(url, {}, std::chrono::seconds(2));
    // Asked before the assertions that can end the test, so a contact with the other host is
    // reported even when the download wrongly succeeds.
    EXPECT_FALSE(other.was_reached());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Could not download the update: the address must carry no user name or password");
    publish(manifest("0.2.0", url, "sig"));
    auto found = call("check");
    // The address is refused by the check too, before a page gets a rid for it. dump() quotes the
    // text and doubles the backslash of the first address, just as in the answer.
    EXPECT_EQ(found.json_text,
              json("the update's download address must carry no user name or password: " + url).dump());
    EXPECT_FALSE(found.ok);
  }
  // The address "user@" points at the real server, which the bystander cannot watch. The server's
  // own list shows that it was asked for manifests and not for release.bin.
  for (const auto& asked : server_->requests())
    EXPECT_EQ(asked, "/linux/" + this_target().arch + "/latest.json?current=0.1.5");
}

// Whether a proxy is used is decided by the host the parser read, and the
// request goes to the address as the parser writes it.
TEST_F(UpdaterTest, ALoopbackAddressGoesPastTheProxyHoweverItIsWritten) {
  // Plays the proxy. libcurl reads http_proxy from the environment of the whole process, so the
  // variable is set for the downloads and removed after them.
  test_support::Bystander proxy;
  ::setenv("http_proxy", ("http://127.0.0.2:" + std::to_string(proxy.port())).c_str(), 1);
  const std::string server = server_->base_url().substr(std::string("http://").size());
  write_file(site_ / "release.bin", "a release");
  for (const std::string& url : {"HTTP://" + server + "/release.bin", "http:\\\\" + server + "/release.bin"}) {
    SCOPED_TRACE(url);
    auto file = download_file(url, {}, std::chrono::seconds(2));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, "a release");
  }
  ::unsetenv("http_proxy");
  EXPECT_FALSE(proxy.was_reached());
}

TEST_F(UpdaterTest, BadSignaturesAreRefusedAndTheOldProgramStays) {
  const std::string good = "#!/bin/sh\necho signed\n" + random_bytes(50'000, 7);
  write_file(tmp_ / "signed", good);

  const std::string signature = sign_text(tmp_ / "signed");
  auto lines = storage::testing::split_lines(signature);
  // A minisign file has four lines: untrusted comment, signature, trusted comment, and a second
  // signature over the first one and the trusted comment. Index 2 is the trusted comment, so the
  // file's own signature still matches here and just the second one can reveal the change.
  std::string tampered;
  for (std::size_t i = 0; i < lines.size(); ++i)
    tampered += (i == 2 ? "trusted comment: torvane-workbench 9.9.9" : lines[i]) + "\n";

  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    const char* error;
  };
  std::string flipped = good;
  // Flips a single bit in the middle and keeps the size, so a comparison of lengths would not
  // notice it.
  flipped[flipped.size() / 2] ^= 0x01;
  const Case cases[] = {
      {"signed by another key", good, sign(tmp_ / "signed", "other"), "signed with another key"},
      {"a flipped byte in the file", flipped, b64(signature), "does not match the downloaded file"},
      {"a tampered trusted comment", good, b64(tampered), "trusted comment does not match"},
      {"a truncated signature", good, b64(signature.substr(0, signature.size() * 2 / 3)), "signature is"},
      {"no Base64", good, "not a signature!", "not valid Base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer difference is the index of the case, which gives the names "signed-0" to
    // "signed-4". offer() expects the check to succeed, since the signature is judged at the
    // download.
    auto rid = offer("signed-" + std::to_string(&c - cases), c.served, c.signature);
    // Both commands have to verify: if "download" alone let a bad file through, a later "install"
    // could put it in place.
    for (const char* command : {"download_and_install", "download"}) {
      auto a = call(command, {{"rid", rid}});
      ASSERT_FALSE(a.ok) << command;
      EXPECT_NE(a.value().get<std::string>().find(c.error), std::string::npos) << a.json_text;
    }
    EXPECT_FALSE(call("install", {{"rid", rid}}).ok);  // nothing was kept to install
    expect_old_program_untouched();
  }
}

TEST_F(UpdaterTest, ManifestAndServerFailuresGiveClearErrors) {
  struct Case {
    const char* name;
    // Runs when its case comes up, not when the table is built. The cases share one latest.json,
    // which each of them overwrites or removes.
    std::function<void()> arrange;
    const char* error;
  };
  const Case cases[] = {
      {"not JSON", [&] { write_file(site_ / "linux" / this_target().arch / "latest.json", "<html>oops</html>"); },
       "the update manifest is not valid JSON"},
      {"no entry for this platform",
       [&] {
         // The manifest is sound and newer but lists Windows alone, so the error has to name the
         // missing Linux platform rather than report that there is no update.
         publish(json{{"version", "0.2.0"},
                      {"platforms", {{"windows-x86_64", {{"url", "https://x/y"}, {"signature", "s"}}}}}});
       },
       "the update manifest has no download for the platform linux-"},
      {"HTTP error", [&] { fs::remove(site_ / "linux" / this_target().arch / "latest.json"); },
       "Could not fetch the update manifest: the server answered HTTP 404"},
      {"no version",
       [&] {
         publish(json{{"url", "https://x/y"}, {"signature", "s"}});
       },
       "the update manifest has no version"},
      {"plain http download from elsewhere", [&] { publish(manifest("0.2.0", "http://example.com/torvane", "sig")); },
       "the update's download address must use https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto a = call("check");
    ASSERT_FALSE(a.ok) << a.json_text;
    EXPECT_NE(a.value().get<std::string>().find(c.error), std::string::npos) << a.json_text;
  }
  // Top-level url and signature serve every platform.
  publish(json{{"version", "0.3.0"}, {"url", server_->base_url() + "/any"}, {"signature", "s"}});
  // This manifest has no "platforms" and no "notes": the check falls back to the top-level
  // download, and the missing notes reach the page as a null body.
  auto a = call("check");
  ASSERT_TRUE(a.ok) << a.json_text;
  EXPECT_EQ(a.value()["version"], "0.3.0");
  EXPECT_TRUE(a.value()["body"].is_null());
}

TEST_F(UpdaterTest, AFolderThatIsNotWritableIsRefusedWithThePackageManagerAdvice) {
  std::string new_program = "#!/bin/sh\necho new\n";
  write_file(tmp_ / "pkg", new_program);
  // Like a package-managed install: a folder the user cannot write to. Root
  // writes anywhere, so the install runs in a child that is someone else.
  int fds[2];
  // After fork the child has its own copy of memory, so its result can come back through a pipe
  // but not through a variable.
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // The group is changed before the user, because the process loses the right to change its
    // group once it has given up root. Without root, taking the write permission off the folder is
    // enough.
    if (::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    } else {
      ::chmod(program_.parent_path().c_str(), 0555);
    }
    // Calls the install step directly, without app, download or signature, so a refusal can come
    // from the folder alone. The child then leaves with _exit, which skips the fixture's teardown
    // and the parent's buffered output.
    Status st = install_update(program_, "https://example.com/torvane", new_program);
    std::string text = st ? "installed" : st.error();
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now; with it open, read would never report the end.
  // Reading before waitpid also keeps a child with a long text from blocking on a full pipe.
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(fds[0]);
  // The child is waited for before the folder's mode is restored, so the install cannot run
  // against a writable folder. TearDown needs that permission to delete the program.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(program_.parent_path().c_str(), 0755);
  // Exit code 3, from a failed change of user, ends the test here, so an install that still ran as
  // root is not judged.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(text.find("is not writable"), std::string::npos) << text;
  EXPECT_NE(text.find("update it through your package manager"), std::string::npos) << text;
  expect_old_program_untouched();
}

}  // namespace
