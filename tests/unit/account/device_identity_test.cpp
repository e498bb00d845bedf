// Device keys, the install secret and the machine identifier.
#include <atomic>
#include <future>
#include <set>

#include "account_fixture.hpp"
#include "base/log.hpp"
#include "device_identity/device_keys.hpp"
#include "device_identity/install_secret.hpp"
#include "device_identity/machine_guid.hpp"
#include "device_identity/read_device_identity.hpp"
#include "platform/machine_id.hpp"

namespace torvane::device_identity {
namespace {

using namespace account_testing;

// The pattern has 64 places, so the length is checked along with the digits.
bool is_key(const std::string& s) { return storage::testing::matches_shape(s, std::string(64, 'h')); }

// Answers a fixed identifier in place of the host's own, which makes the hardware key predictable
// on any machine; nullopt plays a machine that has none. The lambda holds its own copy, so it may
// outlive the argument.
MachineGuidQuery machine(std::optional<std::string> id) {
  return [id] { return id; };
}

class DeviceIdentityTest : public AccountTest {
 protected:
  fs::path install_file() const { return root_ / kInstallFileName; }
  // Runs the whole path from query to keys. A failure is recorded and yields empty keys, so that
  // callers go on to their own checks without touching a missing value.
  DeviceIdentity read(const std::string& id = "4c4c4544-0042-3510-8052-b4c04f4d4e31") {
    auto out = read_device_identity(machine(id));
    EXPECT_TRUE(out) << out.error();
    return out ? *out : DeviceIdentity{};
  }
};

// Keys are a pure function of tag and input. Any change to a tag, the separator or the digest
// alters these values, and with them the keys that existing installs already have.
TEST(DeriveDeviceKey, KnownDigestsPinTheTagsAndTheZeroByte) {
  EXPECT_EQ(derive_device_key(hardware_key_tag, "0123456789abcdef0123456789abcdef"),
            "18bd639e504ff885973c2ca0cf93983033fffa4674160af8d5b00815d37ba5ca");
  std::string ab;
  // 32 times "ab" makes 64 hex digits, the length of an install secret.
  for (int i = 0; i < 32; ++i) ab += "ab";
  EXPECT_EQ(derive_device_key(install_key_tag, ab), "4a69223ed8845d0c1a8dcd1bb0c153a91a9e157d3162267e14c177f453b65c6d");
}

// Spelling differences in the input must not produce a second key, while the tag must keep the two
// kinds of key apart even for equal input. The last check pairs a capital E with acute accent with
// its small form, each two bytes in UTF-8.
TEST(DeriveDeviceKey, InputIsTrimmedAndLowerCased) {
  auto key = derive_device_key(hardware_key_tag, "abc-def");
  EXPECT_EQ(derive_device_key(hardware_key_tag, "  ABC-DEF\n"), key);
  EXPECT_NE(derive_device_key(install_key_tag, "abc-def"), key);
  // Lower-casing goes beyond ASCII.
  EXPECT_EQ(derive_device_key(hardware_key_tag, "\xC3\x89T\xC3\x89"),
            derive_device_key(hardware_key_tag, "\xC3\xA9t\xC3\xA9"));
}

TEST_F(DeviceIdentityTest, KeysAreSixtyFourLowerHexDigitsAndStableAcrossCalls) {
  auto first = read();
  EXPECT_TRUE(is_key(first.hardware_key)) << first.hardware_key;
  EXPECT_TRUE(is_key(first.install_key)) << first.install_key;
  EXPECT_NE(first.hardware_key, first.install_key);
  // The first call created the install secret; this one has to find it in the file, since a fresh
  // one would change install_key.
  auto second = read();
  EXPECT_EQ(second.hardware_key, first.hardware_key);
  EXPECT_EQ(second.install_key, first.install_key);
  // The reply's keys in their order.
  EXPECT_EQ(to_compact(first.to_json()),
            R"({"hardwareKey":")" + first.hardware_key + R"(","installKey":")" + first.install_key + "\"}");
}

TEST_F(DeviceIdentityTest, AnIdentifierInCapitalsGivesTheSameHardwareKey) {
  EXPECT_EQ(read("4C4C4544-0042").hardware_key, read("4c4c4544-0042").hardware_key);
}

TEST_F(DeviceIdentityTest, TheInstallFileIsCompactOwnerOnlyAndHoldsFreshRandomHex) {
  auto old = ::umask(0);
  read();
  ::umask(old);
  EXPECT_EQ(file_mode(install_file()), 0600u);
  auto text = read_file(install_file());
  // Takes the secret out through the program's own reader, so the file is shown to be usable
  // before its exact text is compared.
  auto secret = usable_install_secret(text);
  ASSERT_TRUE(secret) << text;
  EXPECT_EQ(text, R"({"version":1,"secret":")" + *secret + "\"}");
  // Two UUIDs of version 4 one after the other.
  EXPECT_EQ((*secret)[12], '4');
  // Without dashes a UUID has 32 digits with the version at index 12, so the second one has its
  // version at 32 + 12 = 44.
  EXPECT_EQ((*secret)[44], '4');
  // Another root gets another secret.
  auto first_install = read().install_key;
  // Only the environment moves: the next read follows it to the new root, while root_ and
  // install_file() still name the old one.
  root_env_.set((tmp_ / "root2").string());
  EXPECT_NE(read().install_key, first_install);
}

TEST_F(DeviceIdentityTest, WithoutAnIdentifierItFailsWarnsAndTouchesNothing) {
  std::atomic<int> warnings{0};
  // The sink counts only a warning whose level, target and text all match. It refers to a local
  // variable, so it is removed again before the first assertion that can end the test.
  log::set_sink([&](log::Level level, std::string_view target, std::string_view message) {
    if (level == log::Level::Warn && target == log::kDeviceIdentity &&
        message == "Device hardware identifier is unavailable on this platform")
      ++warnings;
  });
  auto out = read_device_identity(machine(std::nullopt));
  log::set_sink({});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "device_identity_unavailable");
  EXPECT_EQ(warnings, 1);
  // No root means that the missing identifier was noticed before any install secret was made or
  // stored.
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(DeviceIdentityTest, AStoredSecretInCapitalsWithWhiteSpaceIsUsedAndKeptAsWritten) {
  std::string secret = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  // The \n is a JSON escape inside the secret's string. Blanks, capitals, key order and an unknown
  // key all leave the file usable.
  std::string text = R"({"secret":"  )" + secret + R"( \n","version":1,"other":true})";
  write_file(install_file(), text);
  auto identity = read();
  std::string lower = secret;
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(identity.install_key, derive_device_key(install_key_tag, lower));
  EXPECT_EQ(read_file(install_file()), text);
}

struct Unusable {
  const char* name;
  // A std::string and not a pointer, because the texts are joined at run time from kHex64.
  std::string text;
};

class UnusableInstallFile : public DeviceIdentityTest, public ::testing::WithParamInterface<Unusable> {};

const std::string kHex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Starts from a good file, whose key is known, and then spoils it. A different key shows that a
// new secret was made, and the last read giving the same key again shows that it was stored.
TEST_P(UnusableInstallFile, IsReplacedByANewSecret) {
  const std::string kept = R"({"version":1,"secret":")" + kHex64 + "\"}";
  write_file(install_file(), kept);
  auto before = read().install_key;
  EXPECT_EQ(before, derive_device_key(install_key_tag, kHex64));
  write_file(install_file(), GetParam().text);
  auto after = read().install_key;
  EXPECT_NE(after, before);
  EXPECT_TRUE(usable_install_secret(read_file(install_file())));
  EXPECT_EQ(read().install_key, after);
}

// Each text breaks one rule. The version 4294967297 is 2^32 + 1 and would pass as 1 if it were cut
// to 32 bits. Dropping the first digit leaves 63, adding "0" gives 65, and dropping one and adding
// "g" keeps 64 characters, so there only the wrong digit counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableInstallFile,
    ::testing::Values(Unusable{"version_2", R"({"version":2,"secret":")" + kHex64 + "\"}"},
                      Unusable{"version_text", R"({"version":"1","secret":")" + kHex64 + "\"}"},
                      Unusable{"version_negative", R"({"version":-1,"secret":")" + kHex64 + "\"}"},
                      Unusable{"version_fraction", R"({"version":1.5,"secret":")" + kHex64 + "\"}"},
                      Unusable{"version_too_big", R"({"version":4294967297,"secret":")" + kHex64 + "\"}"},
                      Unusable{"secret_63", R"({"version":1,"secret":")" + kHex64.substr(1) + "\"}"},
                      Unusable{"secret_65", R"({"version":1,"secret":")" + kHex64 + "0\"}"},
                      Unusable{"secret_not_hex", R"({"version":1,"secret":")" + kHex64.substr(1) + "g\"}"},
                      Unusable{"secret_missing", R"({"version":1})"},
                      Unusable{"duplicate_key", R"({"version":1,"version":1,"secret":")" + kHex64 + "\"}"},
                      Unusable{"text_after", R"({"version":1,"secret":")" + kHex64 + "\"} x"},
                      Unusable{"not_json", "not json"}, Unusable{"not_utf8", "\xff\xfe"}, Unusable{"empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceIdentityTest, TheArrayFormOfTheInstallFileIsUsable) {
  // The array holds the values by position, the version first and then the secret.
  write_file(install_file(), R"([1,")" + kHex64 + "\"]");
  EXPECT_EQ(read().install_key, derive_device_key(install_key_tag, kHex64));
}

TEST_F(DeviceIdentityTest, ASecretThatCannotBeStoredIsNotHandedOut) {
  // A folder at the temporary name makes the write fail. A key from a secret that exists only in
  // memory would differ on the next call, so the whole read has to fail.
  fs::create_directories(root_ / "device-install.json.tmp");
  auto out = read_device_identity(machine("id"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().rfind("Failed to store the device identity: ", 0), 0u) << out.error();
  EXPECT_FALSE(fs::exists(install_file()));
}

// All eight threads may find no install file. If each kept the secret it made, the set would hold
// several keys; one key means that the later callers took the stored secret.
TEST_F(DeviceIdentityTest, ConcurrentFirstCallsAgreeOnOneSecret) {
  std::vector<std::future<DeviceIdentity>> calls;
  for (int i = 0; i < 8; ++i) calls.push_back(std::async(std::launch::async, [this] { return read(); }));
  std::set<std::string> keys;
  for (auto& c : calls) keys.insert(c.get().install_key);
  EXPECT_EQ(keys.size(), 1u);
}

TEST(MachineId, FirstReadableNonBlankFileTrimmed) {
  auto dir = fs::temp_directory_path() / ("torvane-machine-id-" + crypto::uuid_v4());
  fs::create_directories(dir);
  write_file(dir / "blank", " \n");
  write_file(dir / "second", "0123abcd\n");
  write_file(dir / "third", "ignored\n");
  // A missing file and a blank one are passed over, the first with content wins without its line
  // feed, and the one after it has no influence.
  EXPECT_EQ(platform::read_machine_id({dir / "missing", dir / "blank", dir / "second", dir / "third"}), "0123abcd");
  EXPECT_EQ(platform::read_machine_id({dir / "missing", dir / "blank"}), std::nullopt);
  fs::remove_all(dir);
}

struct RegCase {
  const char* name;
  const char* output;
  // nullopt: no line of the output gives an identifier.
  std::optional<std::string> id;
};

class RegOutput : public ::testing::TestWithParam<RegCase> {};

TEST_P(RegOutput, Parsed) { EXPECT_EQ(parse_reg_machine_guid(GetParam().output), GetParam().id); }

// A line counts only with the exact name and type, and one without a value is skipped in favour of
// a later line. The words after the type are joined again by one blank, so "a   b" becomes "a b",
// and the \r of a Windows line end does not reach the identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegOutput,
    ::testing::Values(
        RegCase{"usual",
                "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    "
                "4c4c4544-0042\r\n\r\n",
                "4c4c4544-0042"},
        RegCase{"empty_value_skipped", "MachineGuid REG_SZ\nMachineGuid REG_SZ later-one\n", "later-one"},
        RegCase{"rest_joined_by_single_blanks", "MachineGuid\tREG_SZ  a   b\n", "a b"},
        RegCase{"case_sensitive", "machineguid REG_SZ x\nMachineGuid reg_sz y\n", std::nullopt},
        RegCase{"nothing", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane::device_identity
