// Index store benchmark: the same scan records written and loaded through the library's binary
// snapshot (one file replaced atomically, fsync'ed) and through SQLite in WAL mode with
// synchronous=FULL (durable on commit, as the snapshot is once renamed). Measures a full write
// (a first scan), a full load (a restart), and the write after one file changed (a rescan that
// found one change: the snapshot rewrites every entry, SQLite updates one row). Prints figures;
// asserts nothing.
//
//   jl-index-bench SONGS [--runs N] [--dir DIR]
//
// The records are made up like those of a generated library: paths of artist and album folders,
// short tags, every fourth song with a genre and a picture. DIR (default: a folder under /tmp)
// receives the files; it should lie on the disk the data folder would.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "local_server/tag_index.hpp"

namespace {

namespace fs = std::filesystem;
using local_server::IndexedFile;
using local_server::TagIndex;
using local_server::TagValues;

// Song i gets artist i/32 and album i/8, so eight songs per album and four albums per artist. For
// i = 37 that is Artist 1, Album 4, track 6, year 1997, 217 s, and the path "/Artist 1/Album 4/6
// Song number 37.flac". Every record has tags, and only songs with i % 4 == 0 carry the genre and
// a picture.
TagIndex made_up_records(std::size_t songs) {
  TagIndex index;
  index.reserve(songs);
  for (std::size_t i = 0; i < songs; ++i) {
    const std::string artist = "Artist " + std::to_string(i / 32);
    const std::string album = "Album " + std::to_string(i / 8);
    TagValues tags{.title = "Song number " + std::to_string(i),
                   .artist = artist,
                   .album = album,
                   .genre = i % 4 == 0 ? std::optional<std::string>("Rock") : std::nullopt,
                   .track = static_cast<std::uint32_t>(i % 8 + 1),
                   .year = 1990 + static_cast<std::int32_t>(i % 30),
                   .has_picture = i % 4 == 0,
                   .duration = 180 + static_cast<std::uint32_t>(i % 120)};
    // The path is the key and holds i, so there is one entry per song. The stamp size and time
    // also grow with i, so no two stamps are equal.
    index.emplace("/" + artist + "/" + album + "/" + std::to_string(i % 8 + 1) + " Song number " +
                      std::to_string(i) + ".flac",
                  IndexedFile{.stamp = {.size = 4'000'000 + i, .modified_ns = 1'700'000'000'000'000'000 + static_cast<std::int64_t>(i)},
                              .tags = std::move(tags)});
  }
  return index;
}

// ---- SQLite ---------------------------------------------------------------------------------

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// OK, DONE and ROW all count as success, so the same check serves exec, prepare and step. Any
// other code prints SQLite's message and ends the whole process, so no figures are printed after a
// failed statement.
void check(int code, sqlite3* db, const char* what) {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

void execute(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

Db open_db(const fs::path& file) {
  sqlite3* raw = nullptr;
  check(sqlite3_open(file.c_str(), &raw), raw, "open");
  Db db(raw);
  execute(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  // Columns are read by position in load_rows, 0 to 11 in this order. The path is the primary key,
  // so INSERT OR REPLACE on a known path overwrites its row. The readable column records whether
  // the file had tags.
  execute(db.get(),
          "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, size INTEGER, modified INTEGER,"
          " readable INTEGER, title TEXT, artist TEXT, album TEXT, genre TEXT, track INTEGER,"
          " year INTEGER, picture INTEGER, duration INTEGER) WITHOUT ROWID");
  return db;
}

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &raw, nullptr), db, sql);
  return Statement(raw);
}

// With SQLITE_STATIC the bytes are used in place and not copied, so the string must outlive the
// step; here the rows outlive the whole write. An empty optional becomes NULL.
void bind_text(sqlite3_stmt* statement, int column, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text(statement, column, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(statement, column);
  }
}

// Any integer optional is bound as a 64-bit value; nullopt becomes NULL, which column_number reads
// back as nullopt.
template <typename Number>
void bind_number(sqlite3_stmt* statement, int column, const std::optional<Number>& number) {
  if (number) {
    sqlite3_bind_int64(statement, column, *number);
  } else {
    sqlite3_bind_null(statement, column);
  }
}

// All rows go in one transaction with one prepared statement, so the durable sync is paid once at
// COMMIT, not once per row. The same function serves the full write (all records) and the one
// change (a single entry).
void write_rows(sqlite3* db, const TagIndex& rows) {
  execute(db, "BEGIN");
  const Statement insert = prepare(
      db, "INSERT OR REPLACE INTO files VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
  for (const auto& [path, file] : rows) {
    sqlite3_stmt* s = insert.get();
    // Reset before each row so the statement can be stepped again. Every column is bound anew, so
    // nothing carries over from the row before.
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(file.stamp.size));
    sqlite3_bind_int64(s, 3, file.stamp.modified_ns);
    // readable is 1 only when tags exist. A file without tags binds a default TagValues, so its
    // tag columns get those defaults.
    sqlite3_bind_int(s, 4, file.tags ? 1 : 0);
    const TagValues empty;
    const TagValues& tags = file.tags ? *file.tags : empty;
    bind_text(s, 5, tags.title);
    bind_text(s, 6, tags.artist);
    bind_text(s, 7, tags.album);
    bind_text(s, 8, tags.genre);
    bind_number(s, 9, tags.track);
    bind_number(s, 10, tags.year);
    sqlite3_bind_int(s, 11, tags.has_picture ? 1 : 0);
    sqlite3_bind_int64(s, 12, tags.duration);
    check(sqlite3_step(s), db, "insert");
  }
  execute(db, "COMMIT");
}

// Testing for NULL first keeps a missing value apart from an empty string. The length comes from
// column_bytes rather than a terminator.
std::optional<std::string> column_text(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

template <typename Number>
std::optional<Number> column_number(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  // The 64-bit value is cast straight to Number.
  return static_cast<Number>(sqlite3_column_int64(statement, column));
}

// Tags are rebuilt only when the readable column (3) is non-zero; otherwise they stay nullopt, as
// written.
TagIndex load_rows(sqlite3* db) {
  TagIndex index;
  const Statement select = prepare(db, "SELECT * FROM files");
  sqlite3_stmt* s = select.get();
  int code = 0;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    IndexedFile file{.stamp = {.size = static_cast<std::uint64_t>(sqlite3_column_int64(s, 1)),
                               .modified_ns = sqlite3_column_int64(s, 2)},
                     .tags = std::nullopt};
    if (sqlite3_column_int(s, 3) != 0) {
      file.tags = TagValues{.title = column_text(s, 4),
                            .artist = column_text(s, 5),
                            .album = column_text(s, 6),
                            .genre = column_text(s, 7),
                            .track = column_number<std::uint32_t>(s, 8),
                            .year = column_number<std::int32_t>(s, 9),
                            .has_picture = sqlite3_column_int(s, 10) != 0,
                            .duration = static_cast<std::uint32_t>(sqlite3_column_int64(s, 11))};
    }
    index.insert_or_assign(*column_text(s, 0), std::move(file));
  }
  // The loop stops at the first code other than ROW. DONE passes the check, and an error ends the
  // process.
  check(code, db, "select");
  return index;
}

// ---- the measurements -------------------------------------------------------------------------

// Wall and processor time of one piece of work: on a busy machine the processor time is the
// steadier figure, the wall time includes waiting for the disk (fsync).
struct Time {
  // Both start at the largest double, so the first best() takes the first run's values.
  double wall = std::numeric_limits<double>::max();
  double cpu = std::numeric_limits<double>::max();

  // The wall and processor minimums are taken separately, so the two may come from different runs.
  Time best(const Time& other) const {
    return {std::min(wall, other.wall), std::min(cpu, other.cpu)};
  }
};

// std::clock counts the processor time of the whole process across its threads. steady_clock gives
// the wall time, which includes waiting for fsync.
Time seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC};
}

void save_snapshot(const fs::path& file, const TagIndex& index) {
  if (auto saved = local_server::save_tag_index(file, index); !saved) {
    std::fprintf(stderr, "snapshot: %s\n", saved.error().c_str());
    std::exit(1);
  }
}

// A missing file counts as 0 bytes, for example when there is no -wal file.
std::uintmax_t size_of(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : size;
}

struct Figures {
  Time write, load, one_change;
  std::uintmax_t bytes = 0;

  // Times keep their minimum, but bytes are simply those of the latest run.
  void keep_best(const Figures& run) {
    write = write.best(run.write);
    load = load.best(run.load);
    one_change = one_change.best(run.one_change);
    bytes = run.bytes;
  }
};

// The steps must run in this order: the write makes the file the load reads, and the one change
// then rewrites the whole file from changed. Removing the file first lets each run start without
// it.
Figures measure_snapshot(const fs::path& dir, const TagIndex& records, const TagIndex& changed) {
  const fs::path file = dir / "library-index";
  fs::remove(file);
  Figures figures;
  figures.write = seconds_of([&] { save_snapshot(file, records); });
  std::size_t loaded = 0;
  figures.load = seconds_of([&] { loaded = local_server::load_tag_index(file).size(); });
  if (loaded != records.size()) std::fprintf(stderr, "snapshot: loaded %zu records\n", loaded);
  figures.one_change = seconds_of([&] { save_snapshot(file, changed); });
  figures.bytes = size_of(file);
  return figures;
}

Figures measure_sqlite(const fs::path& dir, const TagIndex& records, const TagIndex& changed) {
  const fs::path file = dir / "library.sqlite";
  // The database, WAL and shared-memory files are all removed, so each run starts from an empty
  // database. Each open_db temporary closes its connection at the end of its lambda.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
  Figures figures;
  figures.write = seconds_of([&] { write_rows(open_db(file).get(), records); });
  std::size_t loaded = 0;
  figures.load = seconds_of([&] { loaded = load_rows(open_db(file).get()).size(); });
  if (loaded != records.size()) std::fprintf(stderr, "sqlite: loaded %zu records\n", loaded);
  // The first entry of changed is the one main retitled. TagIndex{one} holds only it, so the write
  // replaces a single row.
  const auto& one = *changed.begin();
  figures.one_change = seconds_of([&] { write_rows(open_db(file).get(), TagIndex{one}); });
  // The WAL is counted too, since committed pages may still be there rather than in the main file.
  figures.bytes = size_of(file) + size_of(file.string() + "-wal");
  return figures;
}

}  // namespace

// SONGS is the first argument not starting with "--". A second such argument, an unknown option,
// an option missing its value, or a count of 0 or one that does not parse all end in the usage
// message. --runs below 1 becomes 1.
int main(int argc, char** argv) {
  std::size_t songs = 0;
  int runs = 3;
  std::optional<fs::path> dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (songs == 0 && !argument.starts_with("--")) {
      songs = static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10));
    } else {
      songs = 0;
      break;
    }
  }
  if (songs == 0) {
    std::fprintf(stderr, "usage: %s SONGS [--runs N] [--dir DIR]\n", argv[0]);
    return 2;
  }
  // mkdtemp fills in the X's in place, so scratch then names the new folder. Only that folder is
  // removed at the end; in a DIR that was given, the files are left.
  char scratch[] = "/tmp/jl-index-bench-XXXXXX";
  const bool own_dir = !dir;
  if (own_dir) {
    if (::mkdtemp(scratch) == nullptr) return 1;
    dir = scratch;
  }
  const TagIndex records = made_up_records(songs);
  TagIndex changed = records;
  // changed is a full copy that differs in one title. The first entry always has tags, because
  // made_up_records gives every record tags.
  changed.begin()->second.tags->title = "Retagged";

  Figures snapshot, sqlite;
  // The two stores take turns within each run, and each keeps its best figures over all runs.
  for (int run = 0; run < runs; ++run) {
    snapshot.keep_best(measure_snapshot(*dir, records, changed));
    sqlite.keep_best(measure_sqlite(*dir, records, changed));
  }
  if (own_dir) fs::remove_all(*dir);

  std::printf("%zu records, best of %d runs, seconds as wall (processor)\n", songs, runs);
  std::printf("%-24s %18s %18s %18s %6s\n", "store", "write", "load", "1 change", "MB");
  const auto print = [](const char* name, const Figures& f) {
    std::printf("%-24s", name);
    // Each time prints as wall seconds, then processor seconds in parentheses. The size is in
    // decimal megabytes.
    for (const Time& time : {f.write, f.load, f.one_change}) {
      std::printf(" %8.3f (%7.3f)", time.wall, time.cpu);
    }
    std::printf(" %6.1f\n", static_cast<double>(f.bytes) / 1e6);
  };
  print("snapshot (atomic file)", snapshot);
  print("SQLite (WAL, sync=FULL)", sqlite);
  return 0;
}
