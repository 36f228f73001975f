#include "shell/gtk/bridge.hpp"

#include <exception>
#include <string>

#include "common/json.hpp"
#include "common/log.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/url_opener.hpp"

namespace shell {
namespace {

struct Bridge {
  CommandContext context;
  GtkWindow* window;  // outlives the web view, and with it the bridge
};

CommandResult open_url(GtkWindow* window, const common::json& args) {
  const auto url = args.find("url");
  if (url == args.end() || !url->is_string()) {
    return std::unexpected(std::string(open_url_command) + ": \"url\" must be a text");
  }
  if (auto opened = open_external_address(window, url->get<std::string>()); !opened) {
    return std::unexpected(opened.error());
  }
  return nullptr;
}

CommandResult answer(const Bridge& bridge, JSCValue* message_value) {
  static const std::string bad_shape = "a bridge message is an object with a \"command\" text and an \"args\" object";
  const GCharPtr text{jsc_value_to_json(message_value, 0)};
  if (!text) return std::unexpected(bad_shape);
  const auto message = common::json::parse(text.get(), nullptr, false);
  if (!message.is_object()) return std::unexpected(bad_shape);
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return std::unexpected(bad_shape);
  const auto args_member = message.find("args");
  const common::json args = args_member == message.end() ? common::json::object() : *args_member;
  if (!args.is_object()) return std::unexpected(bad_shape);

  const auto& name = command->get_ref<const std::string&>();
  if (name == open_url_command) return open_url(bridge.window, args);
  return handle_command(bridge.context, name, args);
}

// A C signal handler: no exception may leave it.
CommandResult answer_safely(const Bridge& bridge, JSCValue* message) {
  try {
    return answer(bridge, message);
  } catch (const std::exception& error) {
    common::log_line(std::string("bridge command failed: ") + error.what());
    return std::unexpected(std::string("internal error: ") + error.what());
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const CommandResult result = answer_safely(*static_cast<const Bridge*>(data), message);
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return TRUE;
  }
  const std::string json = common::to_compact(*result);
  const GObjectPtr<JSCValue> value{jsc_value_new_from_json(jsc_value_get_context(message), json.c_str())};
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, CommandContext context, GtkWindow* window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler_name;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), new Bridge{std::move(context), window},
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags{});
}

}  // namespace shell
