/*
 * Decides whether a newer release exists and keeps that answer in a small JSON state file. Each
 * UpdateManager command holds the manager's lock while it loads the state file. It may then call
 * refresh, which fetches the manifest, checking each redirect with resolve_redirect, and saves the
 * changed state. The command turns the state into an UpdateStatus through status_from_state.
 * load_state answers any malformed member with the empty state, which has last_checked 0, so the
 * next status call fetches again. Stored changelogs hold at most 8 trimmed entries of at most 160
 * code points.
 */
#include "shell/update_checker.hpp"

#include <chrono>
#include <fstream>
#include <limits>

#include "build_config.hpp"
#include "common/files.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "http/client.hpp"
#include "shell/version.hpp"

namespace shell {
namespace {

using common::json;

constexpr std::int64_t check_interval_seconds = 86'400;
constexpr int max_redirects = 3;
constexpr std::size_t max_changelog_entries = 8;
constexpr std::size_t max_changelog_entry_length = 160;  // Unicode scalar values

// A member that may be absent or null, else must be a text; false when it is something else.
bool read_optional_text(const json& file, const char* key, std::optional<std::string>& out) {
  const auto it = file.find(key);
  if (it == file.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Like read_optional_text for an array: one non-text element rejects the whole member, and out is
// assigned only after every element passed.
bool read_optional_texts(const json& file, const char* key, std::optional<std::vector<std::string>>& out) {
  const auto it = file.find(key);
  if (it == file.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  std::vector<std::string> texts;
  for (const json& element : *it) {
    if (!element.is_string()) return false;
    texts.push_back(element.get<std::string>());
  }
  out = std::move(texts);
  return true;
}

// The integer under key as a signed value; nothing when it is missing, not an integer (a float
// such as 1.5 included), or an unsigned value above the int64 maximum that could not be held as a
// signed number.
std::optional<std::int64_t> read_signed(const json& file, const char* key) {
  const auto it = file.find(key);
  if (it == file.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return it->get<std::int64_t>();
}

// The text after "https://" up to the first "/", "?" or "#": port and user information included.
std::string_view https_host(std::string_view url) {
  url.remove_prefix(std::string_view("https://").size());
  return url.substr(0, url.find_first_of("/?#"));
}

std::string first_code_points(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte of the form 10xxxxxx continues a UTF-8 sequence; every other byte starts a code
    // point, so the cut never splits a multi-byte character.
    const bool starts_code_point = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // Example with limit 2 and "aéb": starts are found at bytes 0, 1 and 3, and the start at byte
    // 3 meets count == 2, so the first 3 bytes "aé" are returned.
    if (starts_code_point && count++ == limit) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// The manifest's changelog: its texts, trimmed, blank ones skipped, at most 8 of at most 160
// characters each.
std::vector<std::string> changelog_of(const json& manifest) {
  std::vector<std::string> entries;
  const auto list = manifest.find("changelog");
  if (list == manifest.end() || !list->is_array()) return entries;
  for (const json& element : *list) {
    if (!element.is_string()) continue;
    const std::string_view text = common::trim(element.get_ref<const std::string&>());
    // Entries that are blank after trimming are skipped and do not count toward the 8.
    if (text.empty()) continue;
    entries.push_back(first_code_points(text, max_changelog_entry_length));
    // Once 8 entries are kept, the rest of the list is not read.
    if (entries.size() == max_changelog_entries) break;
  }
  return entries;
}

// The manifest's JSON, following at most 3 redirects by hand so that each target is checked;
// nothing on any transport, status, redirect or JSON failure.
std::optional<json> fetch_manifest(const std::string& manifest_url) {
  // Each request may take 5 seconds, and with up to 3 redirects a fetch makes at most four
  // requests.
  const http::ClientOptions options{.timeout = std::chrono::seconds(5), .follow_redirects = false};
  std::string url = manifest_url;
  for (int redirects = 0;; ++redirects) {
    const auto reply = http::get(url, options);
    // Statuses from 400 up fail; 300 to 399 fall through to the redirect handling below.
    if (!reply || reply->status >= 400) return std::nullopt;
    if (reply->status < 300) {
      // Invalid UTF-8 in the body is replaced first, so the parser does not reject the manifest
      // for encoding alone; without exceptions, bad JSON comes back as a discarded value.
      json manifest = json::parse(common::lossy_utf8(reply->body), nullptr, /*allow_exceptions=*/false);
      if (manifest.is_discarded()) return std::nullopt;
      return manifest;
    }
    const auto location = reply->header("location");
    if (!location) return std::nullopt;
    auto next = resolve_redirect(url, *location);
    // The count is checked after resolving: redirects is 3 on the fourth reply, so a fourth
    // redirect is refused and at most three are followed.
    if (!next || redirects == max_redirects) return std::nullopt;
    url = std::move(*next);
  }
}

}  // namespace

common::ordered_json to_json(const UpdateStatus& status) {
  common::ordered_json out;
  out["updateAvailable"] = status.update_available;
  out["currentVersion"] = status.current_version;
  // latestVersion is left out, not written as null, when no newer version is known.
  if (status.latest_version) out["latestVersion"] = *status.latest_version;
  out["changelog"] = status.changelog;
  out["suppressed"] = status.suppressed;
  out["downloadUrl"] = status.download_url;
  out["checkError"] = status.check_error;
  return out;
}

UpdateState load_state(const std::filesystem::path& path) {
  const auto text = common::read_file(path);
  if (!text) return {};
  const json file = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!file.is_object()) return {};
  const auto last_checked = read_signed(file, "last_checked");
  // A file without a usable integer last_checked counts as never checked, and its other members
  // are dropped with it.
  if (!last_checked) return {};
  UpdateState state{.last_checked = *last_checked};
  // One member of the wrong type discards the whole file, not only that member.
  if (!read_optional_text(file, "seen_version", state.seen_version) ||
      !read_optional_text(file, "latest_version", state.latest_version) ||
      !read_optional_texts(file, "changelog", state.changelog)) {
    return {};
  }
  return state;
}

void save_state(const std::filesystem::path& path, const UpdateState& state) {
  common::ordered_json file;
  file["last_checked"] = state.last_checked;
  // seen_version is written as null when absent, while latest_version and changelog are left out;
  // load_state reads both forms as absent.
  file["seen_version"] = state.seen_version ? common::ordered_json(*state.seen_version) : nullptr;
  if (state.latest_version) file["latest_version"] = *state.latest_version;
  if (state.changelog) file["changelog"] = *state.changelog;
  // The replace handler writes invalid UTF-8 inside stored texts as replacement characters instead
  // of throwing.
  const std::string text = file.dump(2, ' ', false, common::ordered_json::error_handler_t::replace);
  const auto written = common::write_file_atomically(path, text);
  if (written) return;
  // A directory that refuses new files may still hold a writable state file.
  std::ofstream direct(path, std::ios::binary | std::ios::trunc);
  direct << text;
  // The logged reason is the atomic write's error; the direct write's own failure has no text of
  // its own.
  if (!direct.flush()) common::log_line("update state not saved: " + written.error());
}

std::optional<std::string> resolve_redirect(std::string_view base, std::string_view location) {
  // A scheme-relative "//host/..." target could name another host, so it is refused outright.
  if (location.starts_with("//")) return std::nullopt;
  if (location.starts_with('/')) {
    const std::size_t scheme_end = base.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const std::size_t path_start = base.find('/', scheme_end + 3);
    return std::string(base.substr(0, path_start)) + std::string(location);
  }
  if (common::ascii_lower(location.substr(0, 8)) == "https://") {
    // An absolute target must stay on the same host, and only an https base has one.
    if (!base.starts_with("https://") || https_host(location) != https_host(base)) return std::nullopt;
    return std::string(location);
  }
  // Relative paths without a leading "/", http addresses and every other scheme are refused.
  return std::nullopt;
}

UpdateStatus status_from_state(std::string_view current_version, const UpdateState& state) {
  UpdateStatus status{.current_version = std::string(current_version),
                      .latest_version = state.latest_version,
                      .changelog = state.changelog.value_or(std::vector<std::string>{}),
                      .download_url = std::string(build_config::download_page_url)};
  if (state.latest_version) {
    // Recomputed against the running version, so a stored latest_version that this build has
    // already reached no longer counts as available.
    status.update_available = is_newer(*state.latest_version, current_version);
    // Hidden only when the dismissed version equals the stored newer one; dismissing 3.1 stops
    // hiding the notice once 3.2 is stored.
    status.suppressed = status.update_available && state.seen_version == state.latest_version;
  }
  return status;
}

std::int64_t unix_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which is clamped to 0.
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

UpdateManager::UpdateManager(std::filesystem::path state_file, std::string manifest_url, std::string current_version)
    : state_file_(std::move(state_file)),
      manifest_url_(std::move(manifest_url)),
      current_version_(std::move(current_version)) {}

UpdateStatus UpdateManager::status(std::int64_t now) {
  std::lock_guard lock(mutex_);
  // The state is reread from disk on every call, not kept in memory. A fetch happens when
  // last_checked is a day old or more: with now 100000, any last_checked of 13600 or less.
  UpdateState state = load_state(state_file_);
  // Written without a subtraction that a hand-edited "last_checked" could overflow.
  if (state.last_checked <= now - check_interval_seconds) refresh(state, now);
  return status_from_state(current_version_, state);
}

UpdateStatus UpdateManager::check_now(std::int64_t now) {
  std::lock_guard lock(mutex_);
  UpdateState state = load_state(state_file_);
  const bool fetched = refresh(state, now);
  UpdateStatus status = status_from_state(current_version_, state);
  // check_error describes only this fetch; a failed check still returns what earlier fetches left
  // in the file.
  status.check_error = !fetched;
  return status;
}

void UpdateManager::dismiss(std::string_view version) {
  const std::string_view trimmed = common::trim(version);
  if (trimmed.empty()) return;
  std::lock_guard lock(mutex_);
  UpdateState state = load_state(state_file_);
  // Only seen_version changes; last_checked and any stored newer version are written back as they
  // were loaded.
  state.seen_version = std::string(trimmed);
  save_state(state_file_, state);
}

bool UpdateManager::refresh(UpdateState& state, std::int64_t now) const {
  const auto manifest = fetch_manifest(manifest_url_);
  // Nothing is saved on failure, so last_checked stays old and the next status call tries again.
  if (!manifest) return false;
  // last_checked advances even when the manifest has no usable version, so such a manifest is not
  // fetched again for a day.
  state.last_checked = now;
  const auto version = manifest->find("version");  // end() for a manifest that is not an object
  if (version != manifest->end() && version->is_string()) {
    const std::string_view trimmed = common::trim(version->get_ref<const std::string&>());
    // A version text that does not parse leaves the stored latest_version and changelog as they
    // were.
    if (!trimmed.empty() && parse_version(trimmed)) {
      if (is_newer(trimmed, current_version_)) {
        state.latest_version = std::string(trimmed);
        state.changelog = changelog_of(*manifest);
      } else {
        state.latest_version.reset();
        state.changelog.reset();
      }
    }
  }
  save_state(state_file_, state);
  return true;
}

}  // namespace shell
