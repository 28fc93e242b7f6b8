/*
 * Tests the command dispatcher and the argument readers through a FakeApp. make_request builds a
 * CommandRequest whose reply writes into a CapturedReply shared with the test, so the answer
 * count, value or error can be read after dispatch. The tests check that names match exactly, that
 * an unmatched request keeps its reply, that reader errors carry a prefix naming the key and
 * command, that only the first failing argument is reported, that the unmanaged-state error wins
 * over argument errors, and that error values reach the caller as their display text.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include "commands/args.h"
#include "startup/status.h"
#include "support/fake_app.h"

namespace {

// The captured reply is held in a shared_ptr, so the test can still read it after the dispatcher
// has taken the request's reply object.
struct Request {
  std::shared_ptr<CapturedReply> out = std::make_shared<CapturedReply>();
  CommandRequest req;
};

Request make_request(FakeApp& app, std::string name, CommandPayload payload) {
  Request r;
  r.req.name = std::move(name);
  r.req.payload = std::move(payload);
  r.req.app = &app;
  r.req.window = "main";
  r.req.reply = std::make_unique<CapturingReply>(r.out);
  return r;
}

nlohmann::json parse(const char* text) { return nlohmann::json::parse(text); }

TEST(Dispatcher, MatchesNamesExactly) {
  FakeApp app;
  // Managing a Startup lets the single exact match run through to an answer; the other rows only
  // exercise name matching.
  app.states().manage(std::make_shared<Startup>());
  struct Case {
    const char* name;
    bool dispatched;
  } cases[] = {
      {"get_startup_status", true},   {"GET_STARTUP_STATUS", false},
      {"get_startup_status ", false}, {" get_startup_status", false},
      {"get_startup_statuss", false}, {"get_startup_statu", false},
      {"get_startup", false},         {"", false},
  };
  // Each row checks both the return value and that a match writes exactly one answer while a miss
  // writes none.
  for (const auto& c : cases) {
    auto r = make_request(app, c.name, nlohmann::json::object());
    EXPECT_EQ(dispatch_command(r.req), c.dispatched) << c.name;
    EXPECT_EQ(r.out->answers, c.dispatched ? 1 : 0) << c.name;
    if (!c.dispatched) {
      // On a miss the reply object stays in the request, so the caller can still answer it.
      EXPECT_NE(r.req.reply, nullptr) << "request must stay with the caller";
    }
  }
  // The name is inserted verbatim, so a trailing space in it gives two spaces before "not".
  EXPECT_EQ(command_not_found_text("foo "), "Command foo  not found");
}

TEST(Dispatcher, EveryHandshakeCommandIsInTheTable) {
  for (const char* name :
       {"window_ready", "get_startup_status", "startup_begin", "startup_ui_ready", "startup_retry"}) {
    bool found = false;
    // Uses a linear scan with |=, so the name is found if any table entry carries it.
    for (const auto& e : command_table()) found |= e.name == name;
    EXPECT_TRUE(found) << name;
  }
}

// One row per reader outcome: the payload, the reader and the expected text or value.
TEST(ArgumentReaders, ErrorTexts) {
  FakeApp app;
  // Every reader error begins with this prefix, which names the key and the command.
  const std::string prefix = "invalid args `minutes` for command `set_afk_minutes`: ";
  struct Case {
    const char* payload;
    std::string expected_error;  // empty: succeeds
  } u32_cases[] = {
      {R"({"minutes": 5})", ""},
      {R"({"minutes": 4294967295})", ""},
      {R"({"minutes": 0})", ""},
      {R"({"minutes": -1})", prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"minutes": 4294967296})", prefix + "invalid value: integer `4294967296`, expected u32"},
      {R"({"minutes": 1.5})", prefix + "invalid type: floating point `1.5`, expected u32"},
      {R"({"minutes": "5"})", prefix + "invalid type: string \"5\", expected u32"},
      {R"({"minutes": null})", prefix + "invalid type: null, expected u32"},
      {R"({})", prefix + "command set_afk_minutes missing required key minutes"},
      {R"([1, 2])", prefix + "command set_afk_minutes missing required key minutes"},
      {R"({"Minutes": 5})", prefix + "command set_afk_minutes missing required key minutes"},
      {R"({"minutes": 7, "extra": true})", ""},
  };
  // 4294967295 is accepted as the largest u32 and 4294967296 is rejected as a bad value. Floats,
  // strings and null fail as bad types. An empty object, an array payload and a key with different
  // case all report the key as missing. Extra keys are ignored.
  for (const auto& c : u32_cases) {
    auto r = make_request(app, "set_afk_minutes", parse(c.payload));
    auto v = read_u32(r.req, "minutes");
    if (c.expected_error.empty()) {
      EXPECT_TRUE(v.has_value()) << c.payload;
    } else {
      ASSERT_FALSE(v.has_value()) << c.payload;
      EXPECT_EQ(v.error().display(), c.expected_error) << c.payload;
    }
  }
  auto max = make_request(app, "set_afk_minutes", parse(R"({"minutes": 4294967295})"));
  EXPECT_EQ(*read_u32(max.req, "minutes"), 4294967295u);
}

TEST(ArgumentReaders, BytesPayloadIsRefused) {
  FakeApp app;
  // The payload is raw bytes rather than JSON, so no key can be looked up in it.
  auto r = make_request(app, "set_close_to_tray", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(read_bool(r.req, "enabled").error().display(),
            "invalid args `enabled` for command `set_close_to_tray`: command set_close_to_tray "
            "expected a value for key enabled but the IPC call used a bytes payload");
  // The optional reader also fails on a bytes payload instead of returning an empty optional.
  EXPECT_FALSE(read_opt_bool(r.req, "enabled").has_value());
}

TEST(ArgumentReaders, TypesOfEachKind) {
  FakeApp app;
  auto r = make_request(app, "cmd_name", parse(R"({"b": true, "i": -9223372036854775808, "t": "äö", "n": null,
                                  "f": 2.0, "big": 18446744073709551615, "o": {"x": 1}})"));
  EXPECT_EQ(*read_bool(r.req, "b"), true);
  // INT64_MIN fits in i64, while 18446744073709551615 fits only in u64, so read_i64 rejects it as
  // a bad value.
  EXPECT_EQ(*read_i64(r.req, "i"), INT64_MIN);
  EXPECT_EQ(*read_text(r.req, "t"), "äö");
  EXPECT_EQ(*read_opt_u64(r.req, "big"), UINT64_MAX);
  EXPECT_EQ(read_i64(r.req, "big").error().display(),
            "invalid args `big` for command `cmd_name`: invalid value: integer "
            "`18446744073709551615`, expected i64");
  // 2.0 counts as floating point even though it is integral, so the u64 reader reports a bad type.
  EXPECT_EQ(read_opt_u64(r.req, "f").error().display(),
            "invalid args `f` for command `cmd_name`: invalid type: floating point `2.0`, "
            "expected u64");
  EXPECT_EQ(read_bool(r.req, "t").error().display(),
            "invalid args `t` for command `cmd_name`: invalid type: string \"äö\", expected a "
            "boolean");
  EXPECT_EQ(read_text(r.req, "o").error().display(),
            "invalid args `o` for command `cmd_name`: invalid type: map, expected a string");
  EXPECT_EQ(read_bool(r.req, "n").error().display(),
            "invalid args `n` for command `cmd_name`: invalid type: null, expected a boolean");
  // Optional: null and absent are the same.
  for (const char* key : {"n", "missing"}) {
    // Dereferencing succeeds here: the result is a value that holds nullopt, not an error.
    EXPECT_EQ(*read_opt_bool(r.req, key), std::nullopt);
    EXPECT_EQ(*read_opt_text(r.req, key), std::nullopt);
    EXPECT_EQ(*read_opt_u32(r.req, key), std::nullopt);
    EXPECT_EQ(*read_opt_i64(r.req, key), std::nullopt);
    EXPECT_EQ(*read_opt_u64(r.req, key), std::nullopt);
  }
  // Optional readers still check the type of a value that is present.
  EXPECT_EQ(read_opt_text(r.req, "b").error().display(),
            "invalid args `b` for command `cmd_name`: invalid type: boolean `true`, expected a "
            "string");

  // The converter receives the JSON value stored at the key; for "o" it reads field x and returns
  // 1.
  ArgConverter<int> parse_x = [](const nlohmann::json& j) -> AppResult<int> {
    if (!j.contains("x")) return message_error("missing field `x`");
    return j["x"].get<int>();
  };
  EXPECT_EQ(*read_record<int>(r.req, "o", "Cursor", parse_x), 1);
  // A non-map value is reported with the given type name ("struct Cursor") rather than the
  // converter's own message.
  EXPECT_EQ(read_record<int>(r.req, "t", "Cursor", parse_x).error().display(),
            "invalid args `t` for command `cmd_name`: invalid type: string \"äö\", expected "
            "struct Cursor");
  EXPECT_EQ(*read_opt_record<int>(r.req, "n", "Cursor", parse_x), std::nullopt);
}

// A two-argument arm, to see that only the first failing argument is reported.
CommandResult arm_update_session(const CommandRequest& req) {
  struct Args {
    int64_t id;
    int64_t started;
  };
  // read_args runs the lambda with an ArgReader; when both keys are missing, only id is reported.
  auto args = read_args(req, [](ArgReader& a) { return Args{a.i64("id"), a.i64("startedAt")}; });
  // The error is forwarded unchanged, so the dispatcher reports it with its prefix.
  if (!args) return std::unexpected(args.error());
  // With id 2 and startedAt 40 the answer is 42.
  return answer(args->id + args->started);
}

TEST(Dispatcher, ReportsOnlyTheFirstFailingArgument) {
  // A one-row table lets dispatch_command_in be tested without the real command table.
  const CommandEntry table[] = {{"update_session", RunsOn::Window, arm_update_session}};
  FakeApp app;
  auto r = make_request(app, "update_session", parse("{}"));
  // Dispatch returns true even when argument reading fails, and the error still counts as the
  // single answer.
  ASSERT_TRUE(dispatch_command_in(table, r.req));
  EXPECT_EQ(r.out->answers, 1);
  EXPECT_EQ(*r.out->error,
            "invalid args `id` for command `update_session`: command update_session missing "
            "required key id");

  auto ok = make_request(app, "update_session", parse(R"({"id": 2, "startedAt": 40})"));
  ASSERT_TRUE(dispatch_command_in(table, ok.req));
  EXPECT_EQ(*ok.out->value, 42);
}

TEST(Dispatcher, StateNotManagedIsReportedBeforeJsonArguments) {
  FakeApp app;  // no Startup managed
  auto r = make_request(app, "startup_retry", parse("{}"));
  // The payload is empty, yet the reported error is the missing state, which is checked first.
  ASSERT_TRUE(dispatch_command(r.req));
  EXPECT_EQ(*r.out->error,
            "state not managed for field `startup` on command `startup_retry`. You must call "
            "`.manage()` before using this command");
}

CommandResult arm_database_error(const CommandRequest&) { return db_error("no such table: games"); }
CommandResult arm_message_error(const CommandRequest&) { return message_error("Session nicht gefunden."); }

TEST(Dispatcher, ErrorsBecomeTheirDisplayText) {
  // One arm runs on the window and one on the pool; both must surface only their error text.
  const CommandEntry table[] = {{"db", RunsOn::Window, arm_database_error}, {"msg", RunsOn::Pool, arm_message_error}};
  FakeApp app;
  auto db = make_request(app, "db", parse("{}"));
  ASSERT_TRUE(dispatch_command_in(table, db.req));
  // db_error puts a fixed prefix before the database message, while message_error passes its text
  // through unchanged.
  EXPECT_EQ(*db.out->error, "Datenbankfehler: no such table: games");
  auto msg = make_request(app, "msg", parse("{}"));
  ASSERT_TRUE(dispatch_command_in(table, msg.req));
  EXPECT_EQ(*msg.out->error, "Session nicht gefunden.");
}

}  // namespace
