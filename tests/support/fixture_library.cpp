/*
 * Makes media files and library views for tests. ffmpeg renders small audio, image and video
 * templates, which are cached on disk beside the test program and in a per-process map. The write_
 * helpers copy the template for the path's extension into place, and write_song then writes tags
 * with TagLib when any are set. Scan helpers run a local_server scan on a fresh state and wait for
 * it. Lookup helpers find songs and videos by title and served files by id.
 */
#include "support/fixture_library.hpp"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/child_process.hpp"
#include "common/files.hpp"
#include "common/stable_id.hpp"
#include "common/text.hpp"

namespace test_support {
namespace {

namespace fs = std::filesystem;

void run_ffmpeg(const std::vector<std::string>& arguments, const fs::path& output) {
  // -y lets ffmpeg write over an existing output; errors only are printed.
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The output path goes last, after all options.
  argv.push_back(output.native());
  // Allowed 60 seconds; a failure to run and a non-zero exit both throw.
  const auto result = common::run_child(argv, std::chrono::seconds(60));
  if (!result) throw std::runtime_error("ffmpeg: " + result.error());
  if (result->exit_status != 0)
    throw std::runtime_error("ffmpeg could not make " + output.string());
}

// Template files are made by ffmpeg once per build and shared by every test process: they live
// beside the test programs, named after a hash of the ffmpeg arguments, so a changed recipe
// makes a new file. Each is written under a temporary name and renamed into place.
const fs::path& template_file(const std::vector<std::string>& arguments,
                              const std::string& extension) {
  static std::mutex mutex;
  // Maps template names to paths for this process. References into a std::map stay valid as
  // entries are added, so callers may keep them.
  static std::map<std::string, fs::path> known;
  std::string recipe;
  // A NUL after each argument keeps {"ab","c"} and {"a","bc"} from giving the same recipe.
  for (const std::string& argument : arguments) recipe.append(argument).push_back('\0');
  // The extension is part of the name, so the same arguments with different outputs get separate
  // files.
  const std::string name = common::stable_id({recipe}) + extension;

  const std::lock_guard lock(mutex);
  if (const auto found = known.find(name); found != known.end()) return found->second;
  // /proc/self/exe resolves to the running test program, so the templates sit next to it.
  const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() / "fixture-templates";
  const fs::path path = dir / name;
  std::error_code error;
  // With the error_code overload, a failed check counts as "not a file" and the template is made
  // again.
  if (!fs::is_regular_file(path, error)) {
    fs::create_directories(dir);
    // The process id in the name keeps concurrent test processes from writing the same partial
    // file; the rename puts a finished file in place.
    const fs::path partial = dir / ("partial-" + std::to_string(::getpid()) + "-" + name);
    run_ffmpeg(arguments, partial);
    fs::rename(partial, path);
  }
  return known.emplace(name, path).first->second;
}

// ".MP3" gives "mp3"; a path without an extension gives an empty string.
std::string format_of(const fs::path& path) {
  const std::string extension = path.extension().string();
  return common::ascii_lower(extension.empty() ? extension : extension.substr(1));
}

// Low bitrates keep the one-second templates small; an extension without a codec here throws.
std::vector<std::string> audio_codec(const std::string& format) {
  if (format == "mp3") return {"-c:a", "libmp3lame", "-b:a", "32k"};
  if (format == "flac") return {"-c:a", "flac"};
  if (format == "ogg") return {"-c:a", "libvorbis", "-q:a", "0"};
  if (format == "opus") return {"-c:a", "libopus", "-b:a", "16k"};
  if (format == "m4a") return {"-c:a", "aac", "-b:a", "32k"};
  if (format == "wav") return {"-c:a", "pcm_s16le"};
  throw std::runtime_error("no audio template for ." + format);
}

const fs::path& audio_template(const std::string& format) {
  // A one-second 440 Hz mono sine at a tenth of full volume, with metadata stripped so templates
  // carry no tags.
  std::vector<std::string> arguments = {"-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:duration=1:sample_rate=48000",
                                        "-af",
                                        "volume=0.1",
                                        "-ac",
                                        "1",
                                        "-map_metadata",
                                        "-1"};
  const std::vector<std::string> codec = audio_codec(format);
  arguments.insert(arguments.end(), codec.begin(), codec.end());
  return template_file(arguments, "." + format);
}

const fs::path& image_template(const std::string& format, int width = 16, int height = 16) {
  // A solid colour of the given size; a different size changes the source text, so it gets its own
  // template.
  const std::string source = "color=c=0x3050a0:s=" + std::to_string(width) + "x" + std::to_string(height);
  // One frame, written in whatever image format the extension selects.
  return template_file({"-f", "lavfi", "-i", source, "-frames:v", "1"}, "." + format);
}

void copy_template(const fs::path& source, const fs::path& path) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Overwrites, so writing the same path twice replaces the file.
  fs::copy_file(source, path, fs::copy_options::overwrite_existing);
}

// TagLib strings built from std::string are read as UTF-8 here so non-ASCII tags survive.
TagLib::String utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

TagLib::FLAC::Picture* flac_picture(const TagLib::ByteVector& jpeg) {
  // Returned to the caller as a raw pointer for addPicture.
  auto* picture = new TagLib::FLAC::Picture;
  picture->setMimeType("image/jpeg");
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  picture->setData(jpeg);
  return picture;
}

void add_id3v2_picture(TagLib::ID3v2::Tag& tag, const TagLib::ByteVector& jpeg) {
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setMimeType("image/jpeg");
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(jpeg);
  tag.addFrame(frame);
}

void attach_picture(TagLib::File& file, const TagLib::ByteVector& jpeg) {
  // MPEG, FLAC, MP4 and WAV are matched by file type; any other file is tried through a Xiph
  // comment tag; anything else throws.
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
    // The argument true creates the ID3v2 tag when the file has none.
    add_id3v2_picture(*mpeg->ID3v2Tag(true), jpeg);
  } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    flac->addPicture(flac_picture(jpeg));
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, jpeg));
    mp4->tag()->setItem("covr", covers);
  } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
    add_id3v2_picture(*wav->ID3v2Tag(), jpeg);
  } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
    xiph->addPicture(flac_picture(jpeg));
  } else {
    throw std::runtime_error("cannot embed a picture in this format");
  }
}

// Writes one free-form field: a user text frame in ID3v2 for MP3 and WAV, a "----" item under
// com.apple.iTunes for MP4, and a Xiph comment field otherwise. The false argument to addField
// adds a value instead of replacing one.
void add_field(TagLib::File& file, const std::string& name, const std::string& value) {
  TagLib::ID3v2::Tag* id3v2 = nullptr;
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) id3v2 = mpeg->ID3v2Tag(true);
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) id3v2 = wav->ID3v2Tag();
  if (id3v2 != nullptr) {
    id3v2->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
        utf8(name), TagLib::StringList(utf8(value)), TagLib::String::UTF8));
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    mp4->tag()->setItem("----:com.apple.iTunes:" + utf8(name), TagLib::StringList(utf8(value)));
  } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    // The argument true creates the Xiph comment when the FLAC file has none.
    flac->xiphComment(true)->addField(utf8(name), utf8(value), false);
  } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
    xiph->addField(utf8(name), utf8(value), false);
  } else {
    throw std::runtime_error("cannot write a free-form field in this format");
  }
}

void write_tags(const fs::path& path, const SongTags& tags) {
  // Throws when TagLib cannot open the path as a known format.
  TagLib::FileRef ref(path.c_str());
  if (ref.isNull()) throw std::runtime_error("TagLib cannot open " + path.string());
  TagLib::PropertyMap properties;
  const auto put = [&](const char* key, const std::optional<std::string>& value) {
    // Fields without a value are left out of the map.
    if (value) properties.insert(key, TagLib::StringList(utf8(*value)));
  };
  put("TITLE", tags.title);
  put("ARTIST", tags.artist);
  put("ALBUM", tags.album);
  put("ALBUMARTIST", tags.album_artist);
  put("GENRE", tags.genre);
  // Track and year are written as decimal text under TRACKNUMBER and DATE.
  if (tags.track) put("TRACKNUMBER", std::to_string(*tags.track));
  if (tags.year) put("DATE", std::to_string(*tags.year));
  ref.file()->setProperties(properties);
  // Free-form fields are written after the common properties, one call per field.
  for (const auto& [name, value] : tags.fields) add_field(*ref.file(), name, value);
  if (tags.picture) {
    // The cover is the default 16x16 JPEG template.
    const std::optional<std::string> jpeg = common::read_file(image_template("jpg"));
    if (!jpeg) throw std::runtime_error("cannot read the image template");
    attach_picture(*ref.file(),
                   TagLib::ByteVector(jpeg->data(), static_cast<unsigned>(jpeg->size())));
  }
  // Nothing reaches the file until save; a failed save throws.
  if (!ref.save()) throw std::runtime_error("TagLib cannot save " + path.string());
}

}  // namespace

void write_song(const fs::path& path, const SongTags& tags) {
  copy_template(audio_template(format_of(path)), path);
  // Only when some field is set is the file opened with TagLib, so a default SongTags leaves the
  // copied template unchanged.
  const bool tagged = tags.title || tags.artist || tags.album || tags.album_artist || tags.genre ||
                      tags.track || tags.year || tags.picture || !tags.fields.empty();
  if (tagged) write_tags(path, tags);
}

void write_video(const fs::path& path, VideoAudio audio) {
  // Any value other than ac3 gives AAC audio.
  const std::string codec = audio == VideoAudio::ac3 ? "ac3" : "aac";
  // A one-second 64x64 clip at 10 frames per second with a 330 Hz tone; -shortest ends it with the
  // shorter stream. The extension keeps its dot here, since template_file appends it as is.
  copy_template(template_file({"-f", "lavfi", "-i", "color=c=navy:s=64x64:r=10:d=1", "-f", "lavfi",
                               "-i", "sine=frequency=330:duration=1:sample_rate=48000", "-c:v",
                               "mpeg4", "-c:a", codec, "-shortest"},
                              common::ascii_lower(path.extension().string())),
                path);
}

void write_image(const fs::path& path) { copy_template(image_template(format_of(path)), path); }

void write_image(const fs::path& path, int width, int height) {
  copy_template(image_template(format_of(path), width, height), path);
}

void write_text(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Binary mode writes the text unchanged, with no line-ending translation.
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The stream's state after writing decides whether to throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

local_server::Library scan_and_wait(const std::shared_ptr<local_server::LibraryState>& state,
                                    const fs::path& folder) {
  // start_scan answers false when this state already has a scan running.
  if (!local_server::start_scan(state, folder.string())) {
    throw std::runtime_error("a scan is already running");
  }
  local_server::wait_for_scan(*state);
  // The library is copied out under library_mutex after the scan has finished.
  const std::lock_guard lock(state->library_mutex);
  return state->library;
}

std::string library_text(const local_server::Library& library) {
  // A throwaway state holding only the library, so library_json can render it.
  local_server::LibraryState state;
  state.library = library;
  return local_server::library_json(state);
}

local_server::Library scan_folder(const fs::path& folder, std::optional<fs::path> video_cache_dir) {
  // A fresh state per call, so no earlier scan can be running on it.
  auto state = std::make_shared<local_server::LibraryState>();
  state->video_cache_dir = std::move(video_cache_dir);
  return scan_and_wait(state, folder);
}

namespace {
template <typename Item>
const Item& titled(const std::vector<Item>& items, std::string_view title) {
  for (const Item& item : items) {
    if (item.title == title) return item;
  }
  throw std::runtime_error("nothing titled \"" + std::string(title) + "\" in the library");
}
}  // namespace

const local_server::LocalSong& song_titled(const local_server::Library& library,
                                           std::string_view title) {
  return titled(library.songs, title);
}

const local_server::LocalVideo& video_titled(const local_server::Library& library,
                                             std::string_view title) {
  return titled(library.videos, title);
}

std::optional<fs::path> served_path(const local_server::LibraryState& state,
                                    const std::string& id) {
  // paths is read under paths_mutex, and the path found is returned by value.
  const std::lock_guard lock(state.paths_mutex);
  const auto found = state.paths.find(id);
  if (found == state.paths.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> names;
  // Names in the order the directory iterator yields them, unsorted.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace test_support
