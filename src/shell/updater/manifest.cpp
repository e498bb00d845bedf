/*
 * Builds the address to ask for an update and turns the body that answers it into a Release for
 * one target. A caller expands an endpoint with the running version and a Target, fetches it, and
 * hands the body to parse_manifest with the same Target. That picks the platform's entry, puts its
 * download address through update_address and returns the first broken rule as an error. The
 * signature need only be a non-empty string here; parse_signature reads its content later.
 */
#include "shell/updater/manifest.hpp"

#include <sys/utsname.h>

#include "base/request_url.hpp"
#include "base/text.hpp"

namespace torvane::shell::updater {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that itself contains the placeholder
  // is not expanded again. `from` must not be empty: it would match at every position and the loop
  // would never end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::optional<std::string> optional_text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // Any other JSON value is kept as its JSON text, so notes of 12 become "12" instead of failing
  // the manifest.
  return it->dump();
}

}  // namespace

Target this_target() {
  Target t;
  struct utsname u {};
  // If uname fails, the processor stays empty and key() gives "linux-".
  std::string machine = ::uname(&u) == 0 ? u.machine : "";
  if (machine == "amd64") machine = "x86_64";
  if (machine == "arm64") machine = "aarch64";
  // The prefix test folds variants such as "armv7l" into one name.
  if (text::starts_with(machine, "armv7")) machine = "armv7";
  if (machine == "i386" || machine == "i486" || machine == "i586") machine = "i686";
  t.arch = machine;
  return t;
}

std::string expand_endpoint(std::string_view endpoint, std::string_view current_version, const Target& target) {
  std::string url(endpoint);
  replace_all(url, "{{current_version}}", current_version);
  replace_all(url, "{{target}}", target.os);
  replace_all(url, "{{arch}}", target.arch);
  return url;
}

Result<UpdateAddress> update_address(std::string_view url) {
  auto parsed = base::parse_request_url(url);
  // This failure is told apart so that the error can name it; other parse failures share the https
  // message below.
  if (!parsed && parsed.error() == base::kAddressWithUserInfo) return err("must carry no user name or password");
  if (!parsed || !parsed->host || parsed->host->empty()) return err("must use https");
  const bool loopback = base::is_loopback_host(*parsed->host);
  // Plain http only where the traffic never leaves the machine.
  if (parsed->scheme != "https" && !(parsed->scheme == "http" && loopback)) return err("must use https");
  return UpdateAddress{parsed->href(), loopback};
}

bool is_acceptable_update_url(std::string_view url) { return update_address(url).ok(); }

Result<Release> parse_manifest(std::string_view body, const Target& target) {
  json manifest = parse_json_limited(body, nullptr, false);
  if (manifest.is_discarded()) return err("the update manifest is not valid JSON");
  if (!manifest.is_object()) return err("the update manifest is not a JSON object");
  Release release;
  auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) return err("the update manifest has no version");
  release.version = version->get<std::string>();
  // A leading "v" is common in release names.
  std::string_view version_text = release.version;
  // Only the view loses the "v": "v1.2.3" is parsed as 1.2.3 while release.version keeps "v1.2.3".
  if (!version_text.empty() && version_text[0] == 'v') version_text.remove_prefix(1);
  auto semver = parse_semver(version_text);
  if (!semver) return err("the update manifest's version \"" + release.version + "\" is not a semantic version");
  release.semver = *semver;
  release.notes = optional_text(manifest, "notes");
  release.pub_date = optional_text(manifest, "pub_date");

  const json* source = &manifest;
  // Once `platforms` is present, only its entry counts; a `url` at the top is not a fallback.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return err("the update manifest's platforms is not an object");
    auto entry = platforms->find(target.key());
    if (entry == platforms->end() || !entry->is_object())
      return err("the update manifest has no download for the platform " + target.key());
    source = &*entry;
  }
  auto url = source->find("url");
  if (url == source->end() || !url->is_string() || url->get<std::string>().empty())
    return err("the update manifest has no download address for " + target.key());
  release.url = url->get<std::string>();
  if (auto address = update_address(release.url); !address)
    return err("the update's download address " + address.error() + ": " + release.url);
  auto signature = source->find("signature");
  if (signature == source->end() || !signature->is_string() || signature->get<std::string>().empty())
    return err("the update manifest has no signature for " + target.key());
  release.signature = signature->get<std::string>();
  // This must come after the last read through source, which points into manifest.
  release.raw = std::move(manifest);
  return release;
}

}  // namespace torvane::shell::updater
