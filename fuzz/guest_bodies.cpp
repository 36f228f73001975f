// The JSON bodies guests and the kiosk send to the guest server, through the strict object
// parser, the body readers and the relay that stores and serves them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.hpp"
#include "common/json_object.hpp"
#include "queue_server/relay.hpp"
#include "queue_server/song_fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)common::parse_json_object(text);

  queue_server::Relay relay;
  if (auto add = queue_server::parse_add(text)) {
    if (auto song = queue_server::guest_song(add->song)) {
      for (const auto& [name, value] : song->items()) {
        if (value.is_string() && value.get_ref<const std::string&>().size() > queue_server::max_song_text) std::abort();
      }
    }
    (void)relay.add(std::move(*add), "192.168.1.20");
  }
  if (auto control = queue_server::parse_control(text)) (void)relay.control(std::move(*control));
  if (auto state = queue_server::parse_queue_state(text)) relay.publish(*state);
  (void)common::to_compact(relay.queue());
  (void)relay.drain_adds();
  (void)relay.drain_controls();
  return 0;
}
