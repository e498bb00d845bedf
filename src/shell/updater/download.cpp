/*
 * Fetches the update manifest and the release file over HTTP into memory. Both requests first pass
 * their address through update_address and go to the href it returns, and both accept only status
 * 200. The file download is streamed: one callback sees the head, another each piece, and the
 * flags they share decide afterwards which error is reported.
 */
#include "shell/updater/download.hpp"

#include <chrono>

#include "base/http.hpp"
#include "shell/updater/limits.hpp"
#include "shell/updater/manifest.hpp"

namespace torvane::shell::updater {

namespace {
// The manifest is small; a server that keeps us waiting longer is down.
constexpr std::chrono::seconds kManifestTimeout{20};
std::string too_large() {
  return "Could not download the update: the file is larger than " + std::to_string(kMaxReleaseBytes >> 20) + " MiB";
}

}  // namespace

Result<std::string> fetch_manifest(const std::string& url) {
  auto address = update_address(url);
  if (!address) return err("Could not fetch the update manifest: the address " + address.error());
  // The values are, in order, the timeout, no_proxy and follow_redirects.
  auto client = http::Client::create({kManifestTimeout, address->loopback, true});
  if (!client) return err(client.error());
  http::Request request{"GET", address->href, {{"Accept", "application/json"}}, std::nullopt};
  auto response = client->send(request);
  if (!response) return err("Could not fetch the update manifest: " + response.error());
  if (response->status != 200)
    return err("Could not fetch the update manifest: the server answered HTTP " + std::to_string(response->status));
  return std::move(response->body);
}

Result<std::string> download_file(const std::string& url, const DownloadProgress& report,
                                  std::chrono::milliseconds stall_limit) {
  auto address = update_address(url);
  if (!address) return err("Could not download the update: the address " + address.error());
  // No limit on the whole download, which may be large on a slow line; one
  // on silence, so that a server that stops sending cannot hold it forever.
  auto client = http::Client::create(
      {.timeout = {}, .no_proxy = address->loopback, .follow_redirects = true, .idle_timeout = stall_limit});
  if (!client) return err(client.error());
  http::Request request{"GET", address->href, {{"Accept", "application/octet-stream"}}, std::nullopt};
  std::string body;
  long head_status = 0;
  bool over_limit = false;
  auto on_head = [&](long status, std::optional<std::uint64_t> length) {
    head_status = status;
    if (status != 200) return;
    if (length && *length > kMaxReleaseBytes) {
      over_limit = true;  // the first piece then ends the transfer
      return;
    }
    // Reserving comes after the bound check, so an announced length cannot ask for more memory
    // than kMaxReleaseBytes.
    if (length) body.reserve(*length);
    if (report.started) report.started(length);
  };
  auto on_chunk = [&](long status, std::string_view chunk) {
    if (status != 200 || over_limit) return false;
    // Counted again here because the head may carry no length, or one smaller than what is sent.
    if (body.size() + chunk.size() > kMaxReleaseBytes) {
      over_limit = true;
      return false;
    }
    body.append(chunk);
    if (report.progress) report.progress(chunk.size());
    return true;
  };
  auto status = client->download(request, on_head, on_chunk);
  // The flags are looked at before the transfer's own status, because a piece refused by on_chunk
  // cuts the transfer short and the cause would otherwise be lost in a general error. A
  // head_status of 0 means that no head arrived, which is left to the status check.
  if (head_status != 0 && head_status != 200)
    return err("Could not download the update: the server answered HTTP " + std::to_string(head_status));
  if (over_limit) return err(too_large());
  if (!status) return err("Could not download the update: " + status.error());
  if (report.finished) report.finished();
  return body;
}

}  // namespace torvane::shell::updater
