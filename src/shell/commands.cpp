/*
 * Dispatches named commands from the page interface to handlers. The handlers read JSON arguments,
 * act on the shared server state, credits, updates, operator PIN or playback store, and answer
 * with JSON or a failure text. handle_command looks the name up in a table built once on first use
 * and checks that the arguments are an object or null. The argument readers give uniform messages
 * that name the command and the key. runs_on_worker names the commands that the caller moves off
 * its own thread.
 */
#include "shell/commands.hpp"

#include <cstdlib>
#include <unordered_map>

#include "build_config.hpp"

namespace shell {
namespace {

using Args = common::json;

// Shared by every reader below, so a missing key always reads as: command <name>: missing argument
// "<key>".
std::string missing_argument(std::string_view command, const char* key) {
  return "command " + std::string(command) + ": missing argument \"" + key + "\"";
}

std::string wrong_type(std::string_view command, const char* key, const char* expected) {
  return "command " + std::string(command) + ": argument \"" + key + "\" must be " + expected;
}

std::expected<std::uint64_t, std::string> unsigned_arg(std::string_view command, const Args& args,
                                                       const char* key) {
  const auto it = args.find(key);
  if (it == args.end()) {
    return std::unexpected(missing_argument(command, key));
  }
  // Accepts values stored as unsigned, or signed values of zero or more; fractions, text and
  // negative numbers all fail with the type message.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
    return std::unexpected(wrong_type(command, key, "an unsigned integer"));
  }
  return it->get<std::uint64_t>();
}

std::expected<std::string, std::string> text_arg(std::string_view command, const Args& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end()) {
    return std::unexpected(missing_argument(command, key));
  }
  if (!it->is_string()) {
    return std::unexpected(wrong_type(command, key, "a text"));
  }
  return it->get<std::string>();
}

std::expected<bool, std::string> bool_arg(std::string_view command, const Args& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end()) {
    return std::unexpected(missing_argument(command, key));
  }
  if (!it->is_boolean()) {
    return std::unexpected(wrong_type(command, key, "a boolean"));
  }
  return it->get<bool>();
}

CommandResult local_library_info(ServerState& servers) {
  std::lock_guard lock(servers.local_mutex);
  common::ordered_json info;
  // Reads the local server under local_mutex; with no local server, port is 0, baseUrl is empty
  // and ready is false.
  const std::uint16_t port = servers.local ? servers.local->port() : 0;
  info["baseUrl"] = servers.local ? "http://127.0.0.1:" + std::to_string(port) : "";
  info["port"] = port;
  info["ready"] = servers.local != nullptr;
  // The home folder lets the interface expand "~" in a music folder typed by hand.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') info["home"] = home;
  return info;
}

// Hands the kiosk's Navidrome settings to the guest server (memory only, never logged).
CommandResult queue_register_navidrome(ServerState& servers, std::string_view name, const Args& args) {
  queue_server::NavConfig navidrome;
  // All three texts are required; the first missing or non-text one ends the command before the
  // guest server is touched.
  for (auto [key, field] : {std::pair{"url", &navidrome.url}, std::pair{"username", &navidrome.username},
                            std::pair{"password", &navidrome.password}}) {
    auto text = text_arg(name, args, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  while (navidrome.url.ends_with('/')) navidrome.url.pop_back();
  // With trailing slashes removed, subsonic_url can append "/rest/" without doubling the slash.
  // When no guest server runs, the settings are refused with an error.
  std::lock_guard lock(servers.queue_mutex);
  if (!servers.queue) return std::unexpected("Guest queue server is not running.");
  servers.queue->set_nav_config(std::move(navidrome));
  return nullptr;
}

CommandResult set_theme(ServerState& servers, std::string_view name, const Args& args) {
  auto vars = text_arg(name, args, "vars");
  if (!vars) return std::unexpected(vars.error());
  std::lock_guard lock(servers.queue_mutex);
  // Unlike Navidrome registration, a missing guest server is not an error here; the theme is
  // simply dropped.
  if (servers.queue) servers.queue->set_theme(std::move(*vars));
  return nullptr;
}

// How many songs one guest may have waiting in the kiosk's queue (0: no limit).
CommandResult set_guest_song_limit(ServerState& servers, std::string_view name, const Args& args) {
  const auto songs = unsigned_arg(name, args, "songs");
  if (!songs) return std::unexpected(songs.error());
  std::lock_guard lock(servers.queue_mutex);
  // Applied on the guest server's relay; like the theme, it is silently ignored when no guest
  // server runs.
  if (servers.queue) servers.queue->relay().set_songs_per_guest(static_cast<std::size_t>(*songs));
  return nullptr;
}

// The new counters, or the failure to save them (the interface then says so).
CommandResult credits_answer(const CreditsChange& change) {
  if (!change) return std::unexpected(change.error());
  return to_json(*change);
}

// A credits command that takes an "amount".
template <typename Operation>
CommandResult with_amount(std::string_view command, const Args& args, Operation&& operation) {
  // The operation runs only once a valid amount is read; its result, or its save failure, passes
  // through credits_answer.
  const auto amount = unsigned_arg(command, args, "amount");
  if (!amount) return std::unexpected(amount.error());
  return credits_answer(operation(*amount));
}

// An operator PIN change, given the current PIN ("current", optional while no PIN is set).
template <typename Change>
CommandResult with_current_pin(std::string_view command, const Args& args, Change&& change) {
  std::string current;
  // An absent "current" becomes empty text, but a present value that is not text is an error.
  if (args.contains("current")) {
    auto text = text_arg(command, args, "current");
    if (!text) return std::unexpected(text.error());
    current = std::move(*text);
  }
  // change receives the current PIN; for operator_pin_set it also reads "pin" itself, so those
  // errors come back through here too.
  const std::expected<PinCheck, std::string> changed = change(current);
  if (!changed) return std::unexpected(changed.error());
  return to_json(*changed);
}

// The saved playback session, and whether the previous run ended unexpectedly.
CommandResult playback_session(PlaybackStore& playback) {
  common::ordered_json answer;
  answer["session"] = playback.load();
  answer["recovered"] = playback.previous_run_crashed();
  return answer;
}

CommandResult save_playback_session(PlaybackStore& playback, std::string_view name, const Args& args) {
  const auto it = args.find("session");
  if (it == args.end()) return std::unexpected(missing_argument(name, "session"));
  // Only an object is saved; the store's own failure text is passed back as the command's error.
  if (!it->is_object()) return std::unexpected(wrong_type(name, "session", "an object"));
  if (auto saved = playback.save(*it); !saved) return std::unexpected(saved.error());
  return nullptr;
}

CommandResult save_playback_position(PlaybackStore& playback, std::string_view name, const Args& args) {
  // Arguments are read in the order currentIndex, songId, position, so the first bad one names the
  // error.
  const auto index = unsigned_arg(name, args, "currentIndex");
  if (!index) return std::unexpected(index.error());
  auto song_id = text_arg(name, args, "songId");
  if (!song_id) return std::unexpected(song_id.error());
  const auto position = args.find("position");
  if (position == args.end()) return std::unexpected(missing_argument(name, "position"));
  // Any number of zero or more passes, integers included; text or a negative value fails with the
  // seconds message.
  if (!position->is_number() || position->get<double>() < 0) {
    return std::unexpected(wrong_type(name, "position", "a number of seconds"));
  }
  const PlaybackPosition saved{.current_index = static_cast<std::int64_t>(*index),
                               .song_id = std::move(*song_id),
                               .position = position->get<double>()};
  if (auto written = playback.save_position(saved); !written) return std::unexpected(written.error());
  return nullptr;
}

using Command = CommandResult (*)(const CommandContext&, std::string_view, const Args&);

// A function-local static, built once on the first call; its string_view keys refer to literals,
// so they stay valid.
const std::unordered_map<std::string_view, Command>& command_table() {
  static const std::unordered_map<std::string_view, Command> table = {
      {"app_version",
       [](const CommandContext&, std::string_view, const Args&) -> CommandResult {
         // Ignores its arguments and answers build_config::app_version as JSON.
         return common::ordered_json(build_config::app_version);
       }},
      {"local_library_info",
       [](const CommandContext& c, std::string_view, const Args&) { return local_library_info(*c.servers); }},
      {"queue_server_info",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult { return queue_info(*c.servers); }},
      {"queue_register_navidrome",
       [](const CommandContext& c, std::string_view name, const Args& args) {
         return queue_register_navidrome(*c.servers, name, args);
       }},
      {"set_theme",
       [](const CommandContext& c, std::string_view name, const Args& args) { return set_theme(*c.servers, name, args); }},
      {"queue_set_guest_song_limit",
       [](const CommandContext& c, std::string_view name, const Args& args) {
         return set_guest_song_limit(*c.servers, name, args);
       }},
      {"set_fullscreen",
       [](const CommandContext& c, std::string_view name, const Args& args) -> CommandResult {
         // Needs a boolean "enabled"; a failure from the window is returned as the error text.
         const auto enabled = bool_arg(name, args, "enabled");
         if (!enabled) return std::unexpected(enabled.error());
         if (auto done = c.window.set_fullscreen(*enabled); !done) return std::unexpected(done.error());
         return nullptr;
       }},
      {"pick_music_folder",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         const auto folder = c.window.pick_music_folder();
         // When no folder comes back, the answer is null rather than an error.
         return folder ? common::ordered_json(*folder) : common::ordered_json(nullptr);
       }},
      {"credits_get_state",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         return to_json(c.credits->get_state());
       }},
      {"credits_add_pulse",
       [](const CommandContext& c, std::string_view name, const Args& args) {
         // add_pulse and spend share with_amount, so both need a non-negative integer "amount".
         return with_amount(name, args, [&](std::uint64_t n) { return c.credits->add_pulse(n); });
       }},
      {"credits_spend",
       [](const CommandContext& c, std::string_view name, const Args& args) {
         return with_amount(name, args, [&](std::uint64_t n) { return c.credits->spend(n); });
       }},
      {"credits_record_song",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         // Takes no arguments; a failed save still turns into an error through credits_answer.
         return credits_answer(c.credits->record_song());
       }},
      {"credits_reset_bank",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         return credits_answer(c.credits->reset_bank());
       }},
      {"get_update_status",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         // The update commands pass the current Unix time from unix_now to the update service.
         return to_json(c.updates->status(unix_now()));
       }},
      {"check_updates_now",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         return to_json(c.updates->check_now(unix_now()));
       }},
      {"dismiss_update",
       [](const CommandContext& c, std::string_view name, const Args& args) -> CommandResult {
         const auto version = text_arg(name, args, "latestVersion");
         if (!version) return std::unexpected(version.error());
         // Only a text "latestVersion" is needed, and a dismissal reports no result.
         c.updates->dismiss(*version);
         return nullptr;
       }},
      {"operator_pin_status",
       [](const CommandContext& c, std::string_view, const Args&) -> CommandResult {
         return to_json(c.operator_pin->status());
       }},
      {"operator_pin_check",
       [](const CommandContext& c, std::string_view name, const Args& args) -> CommandResult {
         const auto pin = text_arg(name, args, "pin");
         if (!pin) return std::unexpected(pin.error());
         // Whatever the check decides comes back as JSON; only a missing or non-text pin gives an
         // error text.
         return to_json(c.operator_pin->check(*pin));
       }},
      {"operator_pin_set",
       [](const CommandContext& c, std::string_view name, const Args& args) -> CommandResult {
         // The current PIN is read before the new one, so a bad "current" is reported first.
         return with_current_pin(name, args, [&](const std::string& current) -> std::expected<PinCheck, std::string> {
           const auto pin = text_arg(name, args, "pin");
           if (!pin) return std::unexpected(pin.error());
           return c.operator_pin->set(current, *pin);
         });
       }},
      {"operator_pin_clear",
       [](const CommandContext& c, std::string_view name, const Args& args) -> CommandResult {
         // Clearing reads no new PIN; only "current" goes to the PIN service.
         return with_current_pin(name, args, [&](const std::string& current) { return c.operator_pin->clear(current); });
       }},
      {"playback_session_load",
       [](const CommandContext& c, std::string_view, const Args&) { return playback_session(*c.playback); }},
      {"playback_session_save",
       [](const CommandContext& c, std::string_view name, const Args& args) {
         return save_playback_session(*c.playback, name, args);
       }},
      {"playback_position_save",
       [](const CommandContext& c, std::string_view name, const Args& args) {
         return save_playback_position(*c.playback, name, args);
       }},
  };
  return table;
}

}  // namespace

CommandResult handle_command(const CommandContext& context, std::string_view command,
                             const common::json& args) {
  const auto& table = command_table();
  const auto it = table.find(command);
  // An unknown name is refused before the arguments are looked at.
  if (it == table.end()) return std::unexpected("unknown command: " + std::string(command));
  static const common::json no_args = common::json::object();
  // Null stands for no arguments; any other non-object, such as an array or a number, is refused.
  if (!args.is_object() && !args.is_null()) {
    return std::unexpected("command " + std::string(command) + ": arguments must be an object");
  }
  // Null is replaced by a shared static empty object, so every handler can call find on args
  // without checking its type.
  return it->second(context, command, args.is_object() ? args : no_args);
}

// Only these six names return true: the three update commands and the three PIN commands that take
// a PIN; operator_pin_status stays false.
bool runs_on_worker(std::string_view command) {
  // The key derivation of a PIN check takes a noticeable fraction of a second on a small kiosk.
  return command == "get_update_status" || command == "check_updates_now" || command == "dismiss_update" ||
         command == "operator_pin_check" || command == "operator_pin_set" || command == "operator_pin_clear";
}

}  // namespace shell
