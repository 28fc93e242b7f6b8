// The command channel through a real web view: what the host reads from a page's message, how
// it answers, and that nothing breaks when the window goes away first.
#include <nlohmann/json.hpp>

#include "host/gtk/host_fixture.h"

namespace {

using namespace host_test;
using nlohmann::json;
using nlohmann::ordered_json;

// Answers "echo…" commands with what arrived; every other name is unknown.
void echo_or_unknown(PageCommand&& c) {
  // Names not starting with "echo" fail, which is why the "get_games" cases come back as not-found
  // errors.
  if (!c.name.starts_with("echo")) return c.reply->fail("Command " + c.name + " not found");
  // ordered_json keeps the insertion order name, window, then args or bytes, so the echoed reply
  // is stable.
  ordered_json seen;
  seen["name"] = c.name;
  seen["window"] = c.window;
  // The payload holds a byte vector when the page sent bytes and JSON args otherwise, and bytes
  // are echoed as an array of numbers, such as [0, 1, 255].
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&c.payload)) {
    seen["bytes"] = *bytes;
  } else {
    seen["args"] = std::get<json>(c.payload);
  }
  c.reply->ok(seen);
}

class CommandBridge : public HostTest {
 protected:
  void SetUp() override {
    // The handler is installed before start() and the window opens after it, so every test begins
    // with a page labelled "main".
    on_command = echo_or_unknown;
    start();
    view_ = open("main");
  }
  // The page's outcome of one raw message: {"ok": <parsed reply>} or {"error": <text>}.
  json send(const std::string& message_js) {
    // The page's "ok" field carries the reply as JSON text, as the key-order test shows, so it is
    // parsed a second time to compare it as a structure.
    json outcome = json::parse(js(view_, post_script(message_js)));
    if (outcome.contains("ok")) outcome["ok"] = json::parse(outcome["ok"].get<std::string>());
    return outcome;
  }
  WebKitWebView* view_ = nullptr;
};

TEST_F(CommandBridge, ReadsEveryMessageWholeOrRefusesItWithOneError) {
  // Lone UTF-16 surrogates in names, keys or values come out as this replacement character, as the
  // surrogate cases show.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string message;
    json outcome;
  } cases[] = {
      {"plain",
       "{cmd: 'echo', args: {enabled: true, n: 5}}",
       {{"ok", {{"name", "echo"}, {"window", "main"}, {"args", {{"enabled", true}, {"n", 5}}}}}}},
      {"no args are {}", "{cmd: 'echo'}", {{"ok", {{"name", "echo"}, {"window", "main"}, {"args", json::object()}}}}},
      {"null args are {}",
       "{cmd: 'echo', args: null}",
       {{"ok", {{"name", "echo"}, {"window", "main"}, {"args", json::object()}}}}},
      {"a lone surrogate in an unused key keeps the others",
       "{cmd: 'echo', args: {enabled: true, '\\ud800': 'x\\udfffy'}}",
       {{"ok", {{"name", "echo"}, {"window", "main"}, {"args", {{"enabled", true}, {fffd, "x" + fffd + "y"}}}}}}},
      {"NUL in the name is part of it", "{cmd: 'get_games\\u0000'}", {{"error", "Command get_games\\u0000 not found"}}},
      {"a lone surrogate in the name",
       "{cmd: 'get_games\\ud800'}",
       {{"error", "Command get_games" + fffd + " not found"}}},
      {"NUL inside the name reaches the command",
       "{cmd: 'echo\\u0000x'}",
       {{"ok", {{"name", std::string("echo\0x", 6)}, {"window", "main"}, {"args", json::object()}}}}},
      {"bytes arrive as bytes",
       "{cmd: 'echo', bytes: 'AAH/'}",
       {{"ok", {{"name", "echo"}, {"window", "main"}, {"bytes", {0, 1, 255}}}}}},
      {"bytes that are no Base64",
       "{cmd: 'echo', bytes: 'A*'}",
       {{"error", "Ungültige Argumente: bytes ist kein Base64-Text"}}},
      {"bytes beside args",
       "{cmd: 'echo', args: {}, bytes: 'AA=='}",
       {{"error", "Ungültige Argumente: args und bytes zugleich gesendet"}}},
      {"a cyclic object",
       "(() => { const o = {a: 1}; o.self = o; return {cmd: 'echo', args: o}; })()",
       {{"error",
         "Ungültige Argumente: nicht als JSON lesbar (JSON.stringify cannot serialize cyclic "
         "structures.)"}}},
      {"a huge string arrives whole",
       "{cmd: 'echo', args: {s: 'x'.repeat(3000000)}}",
       {{"ok", {{"name", "echo"}, {"window", "main"}, {"args", {{"s", std::string(3000000, 'x')}}}}}}},
      {"no name", "{args: {}}", {{"error", "Ungültige Nachricht"}}},
      {"a name that is no text", "{cmd: 5}", {{"error", "Ungültige Nachricht"}}},
      {"no object", "'echo'", {{"error", "Ungültige Nachricht"}}},
  };
  // Each case gets a trace label, so a failing comparison names the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(c.message), c.outcome);
  }
  // Refused messages never reached a command.
  for (const auto& name : commands()) EXPECT_TRUE(name.starts_with("echo") || name.starts_with("get_games")) << name;
}

// The keys are deliberately not in alphabetical order, and the raw text is compared, so any
// reordering of the reply would fail.
TEST_F(CommandBridge, TheReplyKeepsTheProgramsKeyOrder) {
  on_command = [](PageCommand&& c) {
    ordered_json record;
    record["titleId"] = 4;
    record["appId"] = 10;
    record["durationSeconds"] = 60;
    record["art"] = nullptr;
    c.reply->ok(record);
  };
  EXPECT_EQ(js(view_, post_script("{cmd: 'get_session'}")),
            R"({"ok":"{\"titleId\":4,\"appId\":10,\"durationSeconds\":60,\"art\":null}"})");
}

TEST_F(CommandBridge, ErrorTextsKeepWhatFollowsANul) {
  on_command = [](PageCommand&& c) { c.reply->fail(std::string("vorher\0nachher", 14)); };
  EXPECT_EQ(send("{cmd: 'x'}"), json({{"error", "vorher\\u0000nachher"}}));
}

// A throw before any answer becomes an error with the exception's text, an answer followed by a
// throw keeps the first answer, and a reply dropped unanswered reports "gave no answer".
TEST_F(CommandBridge, AThrowingCommandAnswersWithItsTextAndAnUnansweredOneSaysSo) {
  on_command = [](PageCommand&& c) {
    if (c.name == "throws") throw std::runtime_error("kaputt");
    if (c.name == "answers-then-throws") {
      c.reply->ok("erste Antwort");
      throw std::runtime_error("zu spät");
    }
    // "drops": the reply goes away unanswered
  };
  EXPECT_EQ(send("{cmd: 'throws'}"), json({{"error", "kaputt"}}));
  EXPECT_EQ(send("{cmd: 'answers-then-throws'}"), json({{"ok", "erste Antwort"}}));
  EXPECT_EQ(send("{cmd: 'drops'}"), json({{"error", "Command drops gave no answer"}}));
}

TEST_F(CommandBridge, EventsOfACommandArriveBeforeItsReply) {
  on_command = [this](PageCommand&& c) {
    host_->emit_to(c.window, "step", 1);
    // The command is moved into a shared_ptr so the worker closure owns it and its reply after the
    // handler returns.
    auto shared = std::make_shared<PageCommand>(std::move(c));
    host_->spawn_blocking([this, shared] {
      host_->emit("step", 2);
      host_->emit_to(shared->window, "step", 3);
      shared->reply->ok("fertig");
    });
  };
  // The hook is installed before the message is posted, so all three events are recorded, and the
  // reply is appended last, proving it arrived after events from both threads.
  EXPECT_EQ(js(view_,
               "const seen = [];\n"
               "window.__orrelinEvent = (e) => seen.push(e.payload);\n"
               "const r = await window.webkit.messageHandlers.ipc.postMessage({cmd: 'x'});\n"
               "seen.push(JSON.parse(r));\n"
               "return seen;"),
            R"([1,2,3,"fertig"])");
}

// __window actions are answered by the host itself: an unknown label is an error, the crosshair
// overlay may not close main, and the program's handler never sees them.
TEST_F(CommandBridge, WindowActionsAnswerOnTheSameChannel) {
  EXPECT_EQ(send("{cmd: '__window', args: {action: 'isMaximized'}}"), json({{"ok", false}}));
  EXPECT_EQ(send("{cmd: '__window', args: {action: 'show', label: 'nirgends'}}"),
            json({{"error", "Fenster nirgends nicht gefunden"}}));
  WebKitWebView* overlay = open("crosshair", "other.html");
  json refused = json::parse(js(overlay, post_script("{cmd: '__window', args: {action: 'close', label: 'main'}}")));
  EXPECT_EQ(refused, json({{"error", "__window close ist für das Fenster crosshair nicht erlaubt"}}));
  EXPECT_TRUE(commands().empty()) << "window actions never reach the program's commands";
}

TEST_F(CommandBridge, AWindowClosedWhileAReplyIsInFlightDoesNotCrash) {
  std::vector<std::unique_ptr<CommandReply>> held;
  on_command = [&held](PageCommand&& c) { held.push_back(std::move(c.reply)); };
  WebKitWebView* second = open("second", "other.html");
  auto first_call = start_js(view_, post_script("{cmd: 'slow'}"));
  auto second_call = start_js(second, post_script("{cmd: 'slow'}"));
  // The loop runs until both handlers have stored their replies, so both answers are still pending
  // when the windows are destroyed.
  ASSERT_TRUE(pump_until([&] { return held.size() == 2; }));

  // Both top-level windows are destroyed while their replies are held, and destroyed() records
  // their labels in that order.
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view_)));
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(second)));
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"main", "second"}));

  // One answers from a worker after its window is gone, the other is dropped unanswered.
  std::thread worker([&held] {
    // The answer comes from another thread after its window is gone.
    held[0]->ok({{"spät", true}});
    held[0].reset();
  });
  worker.join();
  // Destroying the second reply unanswered would normally send "gave no answer", but its window no
  // longer exists.
  held[1].reset();
  // Running the main loop afterwards lets any delivery queued by the worker or the dropped reply
  // run before the test ends.
  pump_for(500ms);
  SUCCEED() << "no crash";
}

}  // namespace
