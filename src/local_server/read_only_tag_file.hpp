// A TagLib file opened for reading only. TagLib opens files for writing when it may, and closing
// a file opened for writing tells inotify it was written, even when nothing was: the folder watch
// would then rescan after every scan.
#pragma once
#include <taglib/fileref.h>

#include <filesystem>

#include "local_server/read_only_file_stream.hpp"

namespace local_server {

struct ReadOnlyTagFile {
  ReadOnlyTagFile(const std::filesystem::path& path, bool read_audio_properties)
      : stream(path),
        ref(&stream, read_audio_properties, TagLib::AudioProperties::Average) {}

  ReadOnlyFileStream stream;  // outlives ref, which reads through it
  TagLib::FileRef ref;
};

}  // namespace local_server
