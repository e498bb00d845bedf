#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log.hpp"

using namespace torvane;

namespace {

struct Record {
  GLogLevelFlags level;
  std::string domain, priority, message;
};

std::mutex g_mutex;
std::vector<Record> g_records;

GLogWriterOutput capture(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  Record r{level, {}, {}, {}};
  for (gsize i = 0; i < n; ++i) {
    std::string value = fields[i].length < 0 ? static_cast<const char*>(fields[i].value)
                                             : std::string(static_cast<const char*>(fields[i].value),
                                                           static_cast<std::size_t>(fields[i].length));
    if (std::string_view(fields[i].key) == "GLIB_DOMAIN") r.domain = value;
    if (std::string_view(fields[i].key) == "PRIORITY") r.priority = value;
    if (std::string_view(fields[i].key) == "MESSAGE") r.message = value;
  }
  std::lock_guard lock(g_mutex);
  g_records.push_back(r);
  return G_LOG_WRITER_HANDLED;
}

// GLib takes one writer per process.
std::vector<Record> take_records() {
  static const bool installed = (g_log_set_writer_func(capture, nullptr, nullptr), true);
  (void)installed;
  std::lock_guard lock(g_mutex);
  return std::exchange(g_records, {});
}

}  // namespace

TEST(Log, RecordsGoToGLibWithTheTargetAsDomain) {
  take_records();
  struct Case {
    log::Level level;
    GLogLevelFlags glib;
    const char* priority;
  } cases[] = {
      // GLib's own error level would abort the program.
      {log::Level::Error, G_LOG_LEVEL_CRITICAL, "3"}, {log::Level::Warn, G_LOG_LEVEL_WARNING, "4"},
      {log::Level::Info, G_LOG_LEVEL_INFO, "6"},      {log::Level::Debug, G_LOG_LEVEL_DEBUG, "7"},
      {log::Level::Trace, G_LOG_LEVEL_DEBUG, "7"},
  };
  // The message is a view into a longer text: only its own bytes are logged.
  const std::string text = "Failed to start: reason|and more";
  for (const auto& c : cases) log::write(c.level, log::kDaemon, std::string_view(text).substr(0, 23));
  auto records = take_records();
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].level & G_LOG_LEVEL_MASK, cases[i].glib) << i;
    EXPECT_EQ(records[i].priority, cases[i].priority) << i;
    EXPECT_EQ(records[i].domain, "torvane_desktop_lib::daemon");
    EXPECT_EQ(records[i].message, "Failed to start: reason");
  }
}

TEST(Log, AnInstalledSinkTakesTheRecordsUntilRemoved) {
  take_records();
  std::vector<std::string> seen;
  log::set_sink([&](log::Level, std::string_view target, std::string_view m) {
    seen.push_back(std::string(target) + ": " + std::string(m));
  });
  log::warn(log::kLib, "to the sink");
  log::set_sink(nullptr);
  log::warn(log::kLib, "to GLib");
  EXPECT_EQ(seen, std::vector<std::string>{"torvane_desktop_lib: to the sink"});
  auto records = take_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "to GLib");
  EXPECT_EQ(records[0].domain, "torvane_desktop_lib");
}
