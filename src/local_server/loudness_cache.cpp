/*
 * Reads and writes the loudness cache as one JSON object that holds a layout number and a "files"
 * object keyed by path, each value a four-element array. Loading hands decode to load_kept_file,
 * and decode rejects the whole file when the layout differs or any single entry is malformed.
 * Saving builds the same shape and writes it with write_file_atomically.
 */
#include "local_server/loudness_cache.hpp"

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "local_server/kept_file.hpp"

namespace local_server {
namespace {

// Written into every saved file; decode refuses a file whose "layout" is missing (value() then
// yields 0) or different.
constexpr int layout = 1;

// [size, modified_ns, gain, peak], the figures null for a file that could not be measured.
common::json entry_json(const MeasuredFile& file) {
  // Example: a file measured at gain 3.5 and peak 0.9 becomes [size, modified_ns, 3.5, 0.9]; an
  // unmeasurable one keeps [size, modified_ns, null, null].
  common::json entry = {file.stamp.size, file.stamp.modified_ns, nullptr, nullptr};
  if (file.measured) {
    entry[2] = file.measured->gain;
    entry[3] = file.measured->peak;
  }
  return entry;
}

std::optional<MeasuredFile> entry_of(const common::json& entry) {
  // The size must be unsigned, while is_number_integer accepts the time whether it is signed or
  // unsigned.
  if (!entry.is_array() || entry.size() != 4 || !entry[0].is_number_unsigned() ||
      !entry[1].is_number_integer()) {
    return std::nullopt;
  }
  MeasuredFile file{.stamp = {.size = entry[0].get<std::uint64_t>(),
                              .modified_ns = entry[1].get<std::int64_t>()}};
  // Two numbers make a measurement and two nulls an unmeasurable file; any other mix, such as one
  // null and one number, rejects the entry.
  if (entry[2].is_number() && entry[3].is_number()) {
    file.measured = MeasuredGain{.gain = entry[2].get<float>(), .peak = entry[3].get<float>()};
  } else if (!entry[2].is_null() || !entry[3].is_null()) {
    return std::nullopt;
  }
  return file;
}

std::optional<LoudnessCache> decode(common::FileBytes bytes) {
  const std::string_view text = bytes.view();
  // With exceptions off, bad JSON gives a discarded value, which the is_object test turns away.
  const common::json value = common::json::parse(text, nullptr, false);
  if (!value.is_object() || value.value("layout", 0) != layout || !value.contains("files") ||
      !value["files"].is_object()) {
    return std::nullopt;
  }
  LoudnessCache cache;
  for (const auto& [path, entry] : value["files"].items()) {
    std::optional<MeasuredFile> file = entry_of(entry);
    // One bad entry discards every entry, not only itself.
    if (!file) return std::nullopt;
    cache.emplace(path, *file);
  }
  return cache;
}

}  // namespace

LoudnessCache load_loudness_cache(const std::filesystem::path& file) {
  return load_kept_file<LoudnessCache>(file, decode, "loudness cache", "files are measured again");
}

std::expected<void, std::string> save_loudness_cache(const std::filesystem::path& file,
                                                     const LoudnessCache& cache) {
  common::json files(common::json::value_t::object);
  for (const auto& [path, entry] : cache) files[common::lossy_utf8(path)] = entry_json(entry);
  return common::write_file_atomically(file, common::json{{"layout", layout}, {"files", files}}.dump());
}

}  // namespace local_server
