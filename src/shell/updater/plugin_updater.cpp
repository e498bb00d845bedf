// The updater set's four commands. Each runs as a task: checks and downloads
// wait on the network, installs on the disk.
#include <mutex>
#include <optional>

#include "shell/call_failure.hpp"
#include "shell/channel.hpp"
#include "shell/plugins.hpp"
#include "shell/updater/download.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/updater.hpp"

namespace torvane::shell::updater {

namespace {

// An update that check found, held for the page under its rid.
class PendingUpdate : public Resource {
 public:
  explicit PendingUpdate(Release release) : release_(std::move(release)) {}
  const Release& release() const { return release_; }

  // Swaps the pointer and leaves the old string alone, so an install that already took the earlier
  // file goes on reading it undisturbed.
  void keep(std::string verified_file) {
    std::lock_guard lock(m_);
    file_ = std::make_shared<const std::string>(std::move(verified_file));
  }
  // Null until a download has been kept. The caller's copy of the pointer keeps the bytes alive
  // after the lock is released.
  std::shared_ptr<const std::string> file() {
    std::lock_guard lock(m_);
    return file_;
  }

 private:
  // Never changes after construction, so release() takes no lock; m_ guards file_ alone.
  const Release release_;
  std::mutex m_;
  std::shared_ptr<const std::string> file_;  // downloaded and verified
};

// A missing date or body is sent as null, so the page finds the same members in every reply.
json update_reply(std::uint64_t rid, const std::string& current_version, const Release& r) {
  return json{{"rid", rid},
              {"currentVersion", current_version},
              {"version", r.version},
              {"date", r.pub_date ? json(*r.pub_date) : json(nullptr)},
              {"body", r.notes ? json(*r.notes) : json(nullptr)},
              {"rawJson", r.raw}};
}

class UpdaterPlugin : public PluginSet {
 public:
  UpdaterPlugin(UpdaterSettings settings, UpdaterHost host) : settings_(std::move(settings)), host_(std::move(host)) {}

  std::string name() const override { return "updater"; }

  void handle(App& app, const std::string& command, Invoke& call) override {
    using Body = Result<json> (UpdaterPlugin::*)(App&, const Invoke&);
    // An unknown command leaves body null and is rejected at once, without starting a task.
    Body body = command == "check"                  ? &UpdaterPlugin::check
                : command == "download"             ? &UpdaterPlugin::download
                : command == "install"              ? &UpdaterPlugin::install
                : command == "download_and_install" ? &UpdaterPlugin::download_and_install
                                                    : nullptr;
    if (!body) {
      call.responder->reject("Command " + call.command + " is not supported on this platform");
      return;
    }
    // The task holds this and app without owning them, so both must outlive it. call is captured
    // by copy, because the reference may not last beyond handle.
    app.runtime().spawn([this, &app, body, call] {
      answering_exceptions(call.responder.get(), call.command, [&] {
        Result<json> reply = (this->*body)(app, call);
        if (reply)
          call.responder->resolve(*reply);
        else
          call.responder->reject(reply.error());
      });
    });
  }

 private:
  // Only a failed fetch moves on to the next endpoint. The first one that answers decides: a
  // manifest that cannot be read ends the check with an error, and one with nothing newer ends it
  // with null.
  Result<json> check(App& app, const Invoke&) {
    std::string last_error;
    for (const auto& endpoint : settings_.endpoints) {
      auto body = fetch_manifest(expand_endpoint(endpoint, host_.current_version, host_.target));
      if (!body) {
        last_error = body.error();
        continue;  // the next endpoint may answer
      }
      auto release = parse_manifest(*body, host_.target);
      if (!release) return err(release.error());
      auto current = parse_semver(host_.current_version);
      // A 1.4.0 program offered 1.4.0 or 1.3.9 gets null. If the running version is not a semantic
      // version there is nothing to compare, and the release is offered.
      if (current && compare_versions(release->semver, *current) <= 0) return json(nullptr);
      auto rid = app.resources().add(std::make_shared<PendingUpdate>(*release));
      return update_reply(rid, host_.current_version, *release);
    }
    // Reached only when no endpoint could be fetched, and reports the last one's error.
    // parse_updater_settings refuses an empty list, so there is one to report.
    return err(last_error);
  }

  // Keeps the file only after fetch_verified has accepted it, which is why install does not check
  // the signature again. A failed download leaves an earlier kept file in place.
  Result<json> download(App& app, const Invoke& call) {
    auto update = pending(app, call);
    if (!update) return err(update.error());
    auto file = fetch_verified(app, call, **update);
    if (!file) return err(file.error());
    (*update)->keep(std::move(*file));
    return json(nullptr);
  }

  Result<json> install(App& app, const Invoke& call) {
    auto update = pending(app, call);
    if (!update) return err(update.error());
    auto file = (*update)->file();
    if (!file) return err("The update has not been downloaded yet");
    return install_file((*update)->release(), *file);
  }

  // Passes the file straight to install_file without keeping it, so a later install with the same
  // rid still needs a download first.
  Result<json> download_and_install(App& app, const Invoke& call) {
    auto update = pending(app, call);
    if (!update) return err(update.error());
    // A folder we cannot write to is known before the download.
    if (Status st = check_install_folder(host_.program); !st) return err(st.error());
    auto file = fetch_verified(app, call, **update);
    if (!file) return err(file.error());
    return install_file((*update)->release(), *file);
  }

  // The shared pointer keeps the update alive for the whole command, even if its rid is dropped
  // meanwhile.
  Result<std::shared_ptr<PendingUpdate>> pending(App& app, const Invoke& call) {
    auto rid = arg_id(call, "rid");
    if (!rid) return err("missing the update's rid");
    auto update = app.resources().get<PendingUpdate>(*rid);
    if (!update) return err("The update is no longer available; check for updates again");
    return update;
  }

  // Downloads the file with progress events to the page's channel, and
  // answers it only when its signature holds.
  Result<std::string> fetch_verified(App& app, const Invoke& call, const PendingUpdate& update) {
    // Parsed before the transfer, so that a malformed signature is reported without downloading
    // anything.
    auto signature = parse_signature(update.release().signature);
    if (!signature) return err("The update's signature is unusable: " + signature.error());
    auto channel = Channel::from_arg(app, call, "onEvent");
    DownloadProgress report;
    if (channel) {
      // The callbacks refer to the local channel, so they are valid only until this method
      // returns. Without a channel they stay unset.
      report.started = [&](std::optional<std::uint64_t> length) {
        channel->send({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
      };
      report.progress = [&](std::size_t n) { channel->send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };
      // This can only be sent from within download_file, before the signature check, so the page
      // must wait for the command's reply to know that the file was accepted.
      report.finished = [&] { channel->send({{"event", "Finished"}}); };
    }
    auto file = download_file(update.release().url, report);
    if (!file) return err(file.error());
    if (Status st = verify(settings_.public_key, *signature, *file); !st)
      return err("The update was refused: " + st.error());
    return file;
  }

  Result<json> install_file(const Release& release, const std::string& file) {
    // Commands run as separate tasks, and two installs would otherwise replace the same program
    // file at once.
    std::lock_guard lock(install_mutex_);
    if (Status st = install_update(host_.program, release.url, file); !st) return err(st.error());
    return json(nullptr);
  }

  // Settings and host are const because tasks read them without a lock.
  const UpdaterSettings settings_;
  const UpdaterHost host_;
  std::mutex install_mutex_;
};

}  // namespace

std::unique_ptr<PluginSet> make_updater_plugin(UpdaterSettings settings, UpdaterHost host) {
  return std::make_unique<UpdaterPlugin>(std::move(settings), std::move(host));
}

}  // namespace torvane::shell::updater
