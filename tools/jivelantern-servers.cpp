// Both servers without a window, for tests and interface development. Prints one JSON line
// {"local": ..., "queue": ..., "urls": [...]} once listening and runs until SIGINT or SIGTERM.
//
//   jivelantern-servers [--local-port N] [--queue-port N] [--musicbrainz-base URL]
//                       [--wikidata-base URL] [--wikipedia-base URL] [--bio-contact ADDRESS]
//                       [--allow-loopback-radio]
//
// The base and contact options point the artist biographies at other services (a local
// stand-in during interface development).
//
// Standing in for the kiosk interface, lines of standard input may carry the guest server's
// commands as {"command": NAME, "args": {...}} (queue_server_info, queue_register_navidrome,
// set_theme, queue_set_guest_song_limit); each is answered by one line {"result": ...} or {"error": "..."}.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "common/json.hpp"
#include "shell/commands.hpp"
#include "shell/server_state.hpp"

namespace {

bool parse_port(std::string_view text, std::uint16_t& port) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size();
}

// The biography setting an option names, or null.
std::string* bio_setting(local_server::BiosConfig& bios, std::string_view option) {
  if (option == "--musicbrainz-base") return &bios.musicbrainz_base;
  if (option == "--wikidata-base") return &bios.wikidata_base;
  if (option == "--wikipedia-base") return &bios.wikipedia_base;
  if (option == "--bio-contact") return &bios.contact;
  return nullptr;
}

// Answers guest server commands read from standard input until it ends.
void answer_commands(std::shared_ptr<shell::ServerState> servers) {
  const shell::CommandContext context{.servers = std::move(servers)};
  for (std::string line; std::getline(std::cin, line);) {
    common::ordered_json answer;
    const common::json call = common::json::parse(line, nullptr, false);
    const auto name = call.is_object() ? call.find("command") : call.end();
    const std::string command = name != call.end() && name->is_string() ? name->get<std::string>() : "";
    if (command != "queue_server_info" && command != "queue_register_navidrome" && command != "set_theme" &&
        command != "queue_set_guest_song_limit") {
      answer["error"] = "expected {\"command\": a guest server command, \"args\": {...}}";
    } else if (auto result = shell::handle_command(context, command, call.value("args", common::json::object()))) {
      answer["result"] = std::move(*result);
    } else {
      answer["error"] = result.error();
    }
    std::cout << common::to_compact(answer) << std::endl;
  }
}

int usage(const char* message) {
  std::cerr << "jivelantern-servers: " << message
            << "\nusage: jivelantern-servers [--local-port N] [--queue-port N] [--musicbrainz-base URL]"
               "\n                           [--wikidata-base URL] [--wikipedia-base URL] [--bio-contact ADDRESS]"
               "\n                           [--allow-loopback-radio]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  shell::ServerConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--local-port") {
      if (i + 1 >= argc || !parse_port(argv[++i], config.local_port)) return usage("bad --local-port");
    } else if (arg == "--queue-port") {
      if (i + 1 >= argc || !parse_port(argv[++i], config.queue_port)) return usage("bad --queue-port");
    } else if (arg == "--allow-loopback-radio") {
      config.allow_loopback_radio = true;
    } else if (std::string* setting = bio_setting(config.bios, arg)) {
      if (i + 1 >= argc) return usage("missing value");
      *setting = argv[++i];
    } else {
      return usage("unknown option");
    }
  }

  // Block the stop signals before any server thread starts, so only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto state = std::make_shared<shell::ServerState>();
  shell::start_servers(*state, config);
  const std::string local = shell::local_base(*state);
  if (local.empty()) return 1;
  const common::ordered_json queue = shell::queue_info(*state);

  common::ordered_json line;
  line["local"] = local;
  line["queue"] = queue["baseUrl"];
  line["urls"] = queue["urls"];
  std::cout << common::to_compact(line) << std::endl;
  std::thread(answer_commands, state).detach();

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
