#include "shell/gtk/bridge.hpp"

#include <exception>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "common/log.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/url_opener.hpp"

namespace shell {
namespace {

// Update commands wait on the network and on each other; a few threads are plenty.
constexpr int worker_threads = 4;

struct ThreadPoolFree {
  // Queued calls still run; nothing waits for them.
  void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, FALSE, FALSE); }
};
using ThreadPoolPtr = std::unique_ptr<GThreadPool, ThreadPoolFree>;

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct Bridge {
  CommandContext context;
  GtkWindow* window;  // outlives the web view, and with it the bridge
  ThreadPoolPtr workers;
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

struct Call {
  std::string command;
  common::json args;
};

// A call handed to a worker. The GObjects inside are referenced and released on the main thread
// only; the worker touches the context, the command and the result.
struct WorkerCall {
  CommandContext context;
  Call call;
  ReplyPtr reply;
  GObjectPtr<JSCContext> js;
  CommandResult result;
};

std::expected<Call, std::string> parse_message(JSCValue* message_value) {
  static const std::string bad_shape = "a bridge message is an object with a \"command\" text and an \"args\" object";
  const GCharPtr text{jsc_value_to_json(message_value, 0)};
  if (!text) return std::unexpected(bad_shape);
  const auto message = common::json::parse(text.get(), nullptr, false);
  if (!message.is_object()) return std::unexpected(bad_shape);
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return std::unexpected(bad_shape);
  const auto args_member = message.find("args");
  common::json args = args_member == message.end() ? common::json::object() : *args_member;
  if (!args.is_object()) return std::unexpected(bad_shape);
  return Call{command->get<std::string>(), std::move(args)};
}

// Runs in C callbacks (the signal handler, the worker pool): no exception may leave it. A
// failure becomes the command's error.
template <typename Work>
CommandResult run_safely(Work&& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    common::log_line(std::string("bridge command failed: ") + error.what());
    return std::unexpected(std::string("internal error: ") + error.what());
  }
}

void send_answer(WebKitScriptMessageReply* reply, JSCContext* js, const CommandResult& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  const std::string json = common::to_compact(*result);
  const GObjectPtr<JSCValue> value{jsc_value_new_from_json(js, json.c_str())};
  webkit_script_message_reply_return_value(reply, value.get());
}

void run_on_worker(gpointer data, gpointer) {
  auto* job = static_cast<WorkerCall*>(data);
  job->result = run_safely([&] { return handle_command(job->context, job->call.command, job->call.args); });
  // An idle source of the default context is dispatched by the main loop, never on this thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const std::unique_ptr<WorkerCall> done{static_cast<WorkerCall*>(data)};
        send_answer(done->reply.get(), done->js.get(), done->result);
        return G_SOURCE_REMOVE;
      },
      job, nullptr);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& bridge = *static_cast<const Bridge*>(data);
  JSCContext* js = jsc_value_get_context(message);
  auto call = parse_message(message);
  if (call && runs_on_worker(call->command)) {
    auto* job = new WorkerCall{.context = bridge.context,
                               .call = std::move(*call),
                               .reply = ReplyPtr{webkit_script_message_reply_ref(reply)},
                               .js = GObjectPtr<JSCContext>{JSC_CONTEXT(g_object_ref(js))}};
    g_thread_pool_push(bridge.workers.get(), job, nullptr);
    return TRUE;
  }
  const CommandResult result = run_safely([&]() -> CommandResult {
    if (!call) return std::unexpected(call.error());
    if (call->command == open_url_command) return open_url(bridge.window, call->args);
    return handle_command(bridge.context, call->command, call->args);
  });
  send_answer(reply, js, result);
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, CommandContext context, GtkWindow* window) {
  ThreadPoolPtr workers{g_thread_pool_new(run_on_worker, nullptr, worker_threads, FALSE, nullptr)};
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler_name;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), new Bridge{std::move(context), window, std::move(workers)},
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags{});
}

}  // namespace shell
