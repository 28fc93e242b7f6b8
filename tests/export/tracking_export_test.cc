/*
 * Tests the tracking-data export from single text pieces up to the whole command. The helpers come
 * first: RFC 3339 times, CSV field quoting, the format chosen by file extension, and writes that
 * replace the target in one step, either whole or streamed in chunks through ExportStream. The
 * export_tracking_data command then runs on FakeApp against a TrackerFixture database and a
 * ScriptedDesktop. Its files are compared byte for byte with the fixtures under kData and read
 * back with libcsv and nlohmann::json. Last, the loaders are compared with the session listing,
 * the streamed writer with the whole-text builders, and the JSON text with a sorted-key dump of a
 * json tree.
 */
#include "export/tracking_export.h"

#include <csv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "commands/dispatcher.h"
#include "export/export_file.h"
#include "export/save_target.h"
#include "support/fake_app.h"
#include "support/play_fixture.h"
#include "support/scripted_desktop.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

using nlohmann::json;

// Folder of expected export files, taken from the ORRELIN_TEST_DATA_DIR definition set at build
// time.
const std::filesystem::path kData = std::filesystem::path(ORRELIN_TEST_DATA_DIR) / "export";

// Every record of a CSV text as a real parser reads it (libcsv, strict RFC 4180 quoting).
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // Starts with one empty row so the first field has a row to land in. Each end of record opens
  // the next row, which leaves one empty row at the end; it is removed below.
  struct Reader {
    std::vector<std::vector<std::string>> rows{{}};
  } reader;
  csv_parser parser;
  // Strict mode refuses malformed quoting, and strict finish makes an unterminated quoted field at
  // the end an error.
  EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL), 0);
  auto on_field = [](void* data, size_t size, void* out) {
    static_cast<Reader*>(out)->rows.back().emplace_back(static_cast<const char*>(data), size);
  };
  auto on_row = [](int, void* out) { static_cast<Reader*>(out)->rows.emplace_back(); };
  // csv_parse returns how many bytes it consumed. Fewer than the text's size means it stopped on
  // an error, whose message is printed.
  EXPECT_EQ(csv_parse(&parser, text.data(), text.size(), on_field, on_row, &reader), text.size())
      << csv_strerror(csv_error(&parser));
  // Hands over a last record that has no line end.
  csv_fini(&parser, on_field, on_row, &reader);
  csv_free(&parser);
  reader.rows.pop_back();
  return reader.rows;
}

// Times are printed in UTC with a +00:00 offset, and only years 0000 to 9999 are printed.
// 253'402'300'799 is the last second of 9999; one second more gives an empty text, as do one
// second before year 0 and both ends of int64.
TEST(TrackingExport, TimeTexts) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {1'740'853'800, "2025-03-01T18:30:00+00:00"},
      {-1, "1969-12-31T23:59:59+00:00"},
      {253'402'300'799, "9999-12-31T23:59:59+00:00"},
      {253'402'300'800, ""},  // year 10000
      {-62'167'219'201, ""},  // before year 0
      {INT64_MAX, ""},
      {INT64_MIN, ""},
  };
  for (const auto& [instant, text] : cases) EXPECT_EQ(format_rfc3339(instant), text) << instant;
}

// Fields with a comma, semicolon, double quote, CR or LF are put in quotes, with inner quotes
// doubled, so Say "Hi" becomes "Say ""Hi""". Text starting with = and non-ASCII text pass
// unchanged.
TEST(TrackingExport, CsvQuoting) {
  const std::pair<const char*, const char*> cases[] = {
      {"Plain", "Plain"},
      {"", ""},
      {"Alpha, The", "\"Alpha, The\""},
      {"Say \"Hi\"", "\"Say \"\"Hi\"\"\""},
      {"a;b", "\"a;b\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"=SUM(A1)", "=SUM(A1)"},
      {"Ünïcødé", "Ünïcødé"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote_csv_field(in), out) << in;
}

// The extension is compared without regard to case; any other extension, or none, gives no format.
TEST(TrackingExport, FormatByExtension) {
  EXPECT_EQ(export_format_of("/x/daten.CSV"), ExportFormat::Csv);
  EXPECT_EQ(export_format_of("/x/daten.json"), ExportFormat::Json);
  EXPECT_EQ(export_format_of("/x/daten.JsOn"), ExportFormat::Json);
  EXPECT_EQ(export_format_of("/x/daten.txt"), std::nullopt);
  EXPECT_EQ(export_format_of("/x/daten"), std::nullopt);
}

TEST(TrackingExport, WriteReplacesInOneStepAndLeavesNothingOnFailure) {
  TempDir dir;
  const auto target = dir / "out.json";
  write_file(target, "old content");
  ASSERT_TRUE(write_export_file(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  // A single entry in the folder means the write left no temporary file beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A folder the program may not write to: the error names the path, the old file stays whole.
  const auto locked = dir / "locked";
  std::filesystem::create_directory(locked);
  write_file(locked / "keep.csv", "keep");
  ::chmod(locked.c_str(), 0555);
  // With mode 0555 set just above, no file in the folder can be created or renamed. The mode is
  // restored before any ASSERT so the temporary folder can still be removed.
  auto failed = write_export_file(locked / "keep.csv", "replacement");
  ::chmod(locked.c_str(), 0755);
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text,
              (locked / "keep.csv").string() + " konnte nicht gespeichert werden: Permission denied");
    EXPECT_EQ(read_file(locked / "keep.csv"), "keep");
  }
  auto missing = write_export_file(dir / "no-such-folder" / "a.json", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, (dir / "no-such-folder" / "a.json").string() +
                                      " konnte nicht gespeichert werden: No such file or directory");
}

TEST(TrackingExport, StreamedWriteFailsWithTheContentsErrorAndLeavesNothing) {
  TempDir dir;
  const auto target = dir / "out.csv";
  write_file(target, "old content");
  // A content that fails part-way: its own error, the old file whole, no temporary file left.
  auto failed = write_export_file(target, [](ExportStream& out) -> AppResult<void> {
    out.text() += std::string(ExportStream::kChunk * 2, 'x');
    out.flush_if_full();
    return std::unexpected(AppError::message("Datenbank nicht bereit."));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Datenbank nicht bereit.");
  EXPECT_EQ(read_file(target), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Pieces of every size arrive in order, whole.
  std::string expected;
  // Piece lengths follow n * 37 % 1500 and range from empty to 1499 bytes (n = 41 gives 17). Each
  // piece uses a letter cycling from a to z, so chunk borders fall at many places inside pieces. A
  // false flush_if_full ends the loop early.
  ASSERT_TRUE(write_export_file(target, [&](ExportStream& out) -> AppResult<void> {
    for (size_t n = 0; n < 2'000; ++n) {
      const std::string piece(n * 37 % 1'500, static_cast<char>('a' + n % 26));
      out.text() += piece;
      expected += piece;
      if (!out.flush_if_full()) break;
    }
    return {};
  }));
  EXPECT_EQ(read_file(target), expected);

  // Even content that writes nothing fails when the folder is missing, with the same path-naming
  // error as the whole-text write.
  auto missing =
      write_export_file(dir / "no-such-folder" / "a.csv", [](ExportStream&) -> AppResult<void> { return {}; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, (dir / "no-such-folder" / "a.csv").string() +
                                      " konnte nicht gespeichert werden: No such file or directory");
}

class TrackingExportCommand : public ::testing::Test {
 protected:
  // The fixed clock supplies the date in the suggested name orrelin-export-2025-03-04.json. The
  // tracker state and the scripted desktop are both registered so the command finds its database
  // and its dialogs.
  TrackingExportCommand() {
    fixture_.clock->now = 1'741'100'000;  // 2025-03-04T14:53:20Z
    app_.states().manage(fixture_.state);
    app_.states().manage<Desktop>(desktop_);
  }
  Database& db() { return fixture_.state->db; }

  // Rows chosen to stress the output: a comma in one name, a quote and a semicolon in another, a
  // PSN session with a device, a session with no end, and PSN titles with and without a category
  // and import time, one of them with zero seconds. Sessions come out newest first, so the open
  // steam session is the first data row and Alpha, The the last.
  void add_fixture_rows() {
    add_session(db(), {.platform = "epic",
                       .app_id = 1,
                       .game_name = "Alpha, The",
                       .started_at = 1'740'853'800,
                       .ended_at = 1'740'857'400,
                       .source = "manual"});
    add_session(db(), {.platform = "psn",
                       .app_id = 999,
                       .game_name = "Say \"Hi\"; now",
                       .started_at = 1'740'940'200,
                       .ended_at = 1'740'943'800,
                       .source = "estimated",
                       .device = "PS5"});
    add_session(db(), {.platform = "steam", .app_id = 2, .game_name = "Plain", .started_at = 1'741'026'600});
    add_psn_title(db(), {.np_title_id = "A",
                         .title_id = add_title(db(), "Astro", "astro"),
                         .name = "Astro",
                         .play_duration_seconds = 3'600});
    add_psn_title(db(), {.np_title_id = "G",
                         .title_id = add_title(db(), "Gran Turismo", "gran turismo"),
                         .name = "Gran Turismo",
                         .category = "ps5_native_game",
                         .play_duration_seconds = 7'200,
                         .imported_at = 1'740'000'000});
    add_psn_title(
        db(),
        {.np_title_id = "Z", .title_id = add_title(db(), "Zero", "zero"), .name = "Zero", .play_duration_seconds = 0});
  }

  // Runs the command and gives its answer: the reply's text or null, or the error text.
  std::pair<std::optional<nlohmann::ordered_json>, std::optional<std::string>> run() {
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = "export_tracking_data";
    req.payload = json::object();
    req.app = &app_;
    req.window = "main";
    req.reply = std::make_unique<CapturingReply>(out);
    EXPECT_TRUE(dispatch_command(req));
    app_.join_blocking();
    EXPECT_EQ(out->answers, 1);
    return {out->value, out->error};
  }

  TrackerFixture fixture_;
  FakeApp app_;
  std::shared_ptr<ScriptedDesktop> desktop_ = std::make_shared<ScriptedDesktop>();
  TempDir dir_;
};

TEST_F(TrackingExportCommand, WritesTheFixturesByteForByte) {
  add_fixture_rows();
  struct Case {
    const char* chosen;
    const char* written;
    const char* fixture;
  };
  // A chosen name ending in .json or .csv, in any case, is kept. Any other extension is replaced
  // by .json, a missing one is added, and the JSON fixture is written in both cases.
  const Case cases[] = {
      {"a.json", "a.json", "sessions.json"},
      {"daten.CSV", "daten.CSV", "sessions.csv"},
      {"daten.txt", "daten.json", "sessions.json"},
      {"neu", "neu.json", "sessions.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    desktop_->answer(dir_ / c.chosen);
    auto [value, error] = run();
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(*value, (dir_ / c.written).string());
    EXPECT_EQ(read_file(dir_ / c.written), read_file(kData / c.fixture));
  }
  // front() is the dialog of the first run; its suggested name comes from the fixed clock.
  const auto q = desktop_->questions().front();
  EXPECT_EQ(q.kind, "save");
  EXPECT_EQ(q.title, "Trackingdaten exportieren");
  EXPECT_EQ(q.suggested_name, "orrelin-export-2025-03-04.json");
  ASSERT_EQ(q.filters.size(), 2u);
  EXPECT_EQ(q.filters[0].name, "JSON (alle Daten)");
  EXPECT_EQ(q.filters[1].name, "CSV (Sessions)");
  EXPECT_EQ(q.folder, documents_folder());
}

TEST_F(TrackingExportCommand, RealParsersReadTheSameValuesBack) {
  add_fixture_rows();
  // Answers are used in the order queued: the first run writes the CSV and the second the JSON.
  desktop_->answer(dir_ / "x.csv");
  desktop_->answer(dir_ / "x.json");
  run();
  run();
  const auto csv_text = read_file(dir_ / "x.csv");
  // The CSV begins with a UTF-8 byte order mark, which is cut off before parsing because libcsv
  // would otherwise keep it in the first field.
  ASSERT_TRUE(csv_text.starts_with("\xEF\xBB\xBF"));
  const auto rows = parse_csv(csv_text.substr(3));
  // A header and three sessions: the open session first, with an empty end, the psn session
  // second, and Alpha, The last.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "plattform", "geraet", "spiel", "beginn", "ende", "dauer_sekunden",
                                               "status", "quelle"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "psn", "PS5", "Say \"Hi\"; now", "2025-03-02T18:30:00+00:00",
                                               "2025-03-02T19:30:00+00:00", "3600", "completed", "estimated"}));
  EXPECT_EQ(rows[3][3], "Alpha, The");
  EXPECT_EQ(rows[1][5], "");

  const json doc = json::parse(read_file(dir_ / "x.json"));
  ASSERT_EQ(doc["sessions"].size(), 3u);
  // Each JSON session matches the CSV row at the same place, with a JSON null matching an empty
  // CSV field.
  for (size_t i = 0; i < 3; ++i) {
    const json& s = doc["sessions"][i];
    const auto& row = rows[i + 1];
    EXPECT_EQ(std::to_string(s["id"].get<int64_t>()), row[0]);
    EXPECT_EQ(s["platform"], row[1]);
    EXPECT_EQ(s["device"].is_null() ? "" : s["device"].get<std::string>(), row[2]);
    EXPECT_EQ(s["game"], row[3]);
    EXPECT_EQ(s["startedAt"], row[4]);
    EXPECT_EQ(s["endedAt"].is_null() ? "" : s["endedAt"].get<std::string>(), row[5]);
    EXPECT_EQ(std::to_string(s["durationSeconds"].get<int64_t>()), row[6]);
    EXPECT_EQ(s["status"], row[7]);
    EXPECT_EQ(s["source"], row[8]);
  }
  EXPECT_EQ(doc["importedOrrelin"][0]["game"], "Gran Turismo");
  EXPECT_EQ(doc["importedOrrelin"].size(), 2u);
}

TEST_F(TrackingExportCommand, NoSessionsGiveHeaderAndEmptyLists) {
  desktop_->answer(dir_ / "e.csv");
  desktop_->answer(dir_ / "e.json");
  run();
  run();
  EXPECT_EQ(read_file(dir_ / "e.csv"), read_file(kData / "empty.csv"));
  // Seventy bytes fit the three-byte mark, the 66 characters of the header, and a single line-end
  // byte.
  EXPECT_EQ(read_file(dir_ / "e.csv").size(), 70u);
  EXPECT_EQ(read_file(dir_ / "e.json"), read_file(kData / "empty.json"));
}

TEST_F(TrackingExportCommand, CancelFailureAndTheCorrectedNameThatExists) {
  // Cancelled: null, nothing written.
  auto [value, error] = run();
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->is_null());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // An answer the desktop reports as invalid becomes the command's error text.
  desktop_->answer(invalid_error("Der gewählte Ort ist kein Pfad im Dateisystem."));
  std::tie(value, error) = run();
  EXPECT_EQ(error, "Der gewählte Ort ist kein Pfad im Dateisystem.");

  // The user confirmed daten.txt, but daten.json would be written over: asked again about that
  // name in its folder, and only the second answer is written.
  write_file(dir_ / "daten.json", "precious");
  desktop_->answer(dir_ / "daten.txt");
  std::tie(value, error) = run();
  EXPECT_TRUE(value->is_null());
  EXPECT_EQ(read_file(dir_ / "daten.json"), "precious");
  const auto questions = desktop_->questions();
  // Four questions so far: one for each of the first two runs and two for this one, the last
  // naming daten.json in the chosen folder. That question has no answer, so the run ends
  // cancelled.
  ASSERT_EQ(questions.size(), 4u);
  EXPECT_EQ(questions[3].suggested_name, "daten.json");
  EXPECT_EQ(questions[3].folder, dir_.path());

  // This time the second question is answered with daten.json itself, which confirms writing over
  // it.
  desktop_->answer(dir_ / "daten.txt");
  desktop_->answer(dir_ / "daten.json");
  std::tie(value, error) = run();
  EXPECT_EQ(*value, (dir_ / "daten.json").string());
  EXPECT_NE(read_file(dir_ / "daten.json"), "precious");

  desktop_->answer(dir_ / "missing" / "x.json");
  std::tie(value, error) = run();
  EXPECT_EQ(error,
            (dir_ / "missing" / "x.json").string() + " konnte nicht gespeichert werden: No such file or directory");
}

}  // namespace

namespace {

// The sessions cover a game named through a title, one with store metadata, a plain one, a PSN
// session whose app id is the PSN title row, and a session with no game row, which keeps its own
// name. Every field of the export loader's records must equal the session listing's, in the same
// order, and the CSV texts made from both lists must match as well.
TEST(TrackingExportSessions, NamedAndOrderedAsTheSessionListing) {
  Database db = open_play_database();
  const int64_t title = add_title(db, "Hollow Tide", "hollow tide");
  add_game(db, {.platform = "steam", .app_id = 10, .name = "hollow_tide", .title_id = title});
  add_game(db, {.platform = "epic", .app_id = 20, .name = "Launcher Name"});
  add_metadata(db, {.platform = "epic", .app_id = 20, .store_name = "Store Name"});
  add_game(db, {.platform = "steam", .app_id = 30, .name = "Plain Game"});
  const int64_t psn =
      add_psn_title(db, {.np_title_id = "P", .title_id = add_title(db, "Astro", "astro"), .name = "ASTRO"});
  const int64_t when = 1'740'000'000;
  add_session(db, {.platform = "steam", .app_id = 10, .game_name = "old", .started_at = when, .ended_at = when + 60});
  add_session(db, {.platform = "epic", .app_id = 20, .game_name = "old", .started_at = when + 100});
  add_session(
      db, {.platform = "steam", .app_id = 30, .game_name = "old", .started_at = when + 100, .ended_at = when + 200});
  add_session(db, {.platform = "psn",
                   .app_id = psn,
                   .game_name = "old",
                   .started_at = when - 50,
                   .ended_at = when,
                   .source = "estimated",
                   .device = "PS5"});
  add_session(db, {.platform = "steam",
                   .app_id = 99,
                   .game_name = "Own, name",
                   .started_at = when + 5,
                   .ended_at = when + 9,
                   .source = "manual"});
  auto listing = list_sessions_page(db, INT64_MAX, 0);
  auto exported = load_export_sessions(db);
  ASSERT_TRUE(listing && exported);
  ASSERT_EQ(exported->size(), listing->size());
  for (size_t i = 0; i < listing->size(); ++i) {
    const SessionRecord& a = (*listing)[i];
    const SessionRecord& b = (*exported)[i];
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.game_name, a.game_name) << a.id;
    EXPECT_EQ(b.platform, a.platform);
    EXPECT_EQ(b.device, a.device);
    EXPECT_EQ(b.started_at, a.started_at);
    EXPECT_EQ(b.ended_at, a.ended_at);
    EXPECT_EQ(b.duration_seconds, a.duration_seconds);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(b.source, a.source);
  }
  EXPECT_EQ(tracking_csv(*exported), tracking_csv(*listing));
}

// The streamed export equals the text made from the whole list, across many buffer fills, and
// hands the text on in bounded pieces.
TEST(TrackingExportSessions, StreamEqualsTheWholeText) {
  Database db = open_play_database();
  const int64_t title = add_title(db, "Hollow Tide", "hollow tide");
  add_game(db, {.platform = "steam", .app_id = 10, .name = "hollow_tide", .title_id = title});
  add_psn_title(db, {.np_title_id = "P",
                     .title_id = add_title(db, "Astro", "astro"),
                     .name = "Astro \"Bot\"",
                     .play_duration_seconds = 3'600});
  // One transaction wraps the 4000 inserts so they are not each committed separately.
  exec_sql(db, "BEGIN");
  // Starts are (i / 3) * 3600 seconds from the base, added for odd i and subtracted for even i. So
  // i = 0, 1 and 2 all start at the base, and i = 3 and 5 share base + 3600. Every fifth session
  // is epic with app 20 to 22, every seventh has a quoted device, and names grow to 39 n's.
  for (int i = 0; i < 4'000; ++i) {
    // Equal starts in runs of three, so the order's second key counts too.
    add_session(db, {.platform = i % 5 ? "steam" : "epic",
                     .app_id = i % 5 ? 10 : 20 + i % 3,
                     .game_name = "Name, " + std::string(static_cast<size_t>(i % 40), 'n'),
                     .started_at = 1'700'000'000 + (i / 3) * 3'600 * (i % 2 ? 1 : -1),
                     .ended_at = 1'800'000'000,
                     .device = i % 7 ? std::nullopt : std::optional<std::string>("PC \"1\"")});
  }
  exec_sql(db, "COMMIT");
  auto sessions = load_export_sessions(db);
  auto imported = load_export_imported_totals(db);
  ASSERT_TRUE(sessions && imported);
  for (const ExportFormat format : {ExportFormat::Json, ExportFormat::Csv}) {
    std::string streamed;
    size_t pieces = 0, largest = 0;
    ExportStream out([&](std::string_view piece) {
      streamed += piece;
      ++pieces;
      largest = std::max(largest, piece.size());
      return true;
    });
    ASSERT_TRUE(write_tracking_export(db, format, 1'741'100'000, out));
    // Hands over what is still buffered; without it the comparison would miss the tail.
    out.flush();
    EXPECT_EQ(streamed, format == ExportFormat::Json ? tracking_json(*sessions, *imported, 1'741'100'000)
                                                     : tracking_csv(*sessions));
    EXPECT_GE(pieces, 2u);
    EXPECT_LT(largest, ExportStream::kChunk + 1'024);
  }
}

}  // namespace

namespace {

// The document as a json tree with sorted keys would be dumped: the file must be exactly that.
std::string tree_dump(const std::vector<SessionRecord>& sessions, const std::vector<ExportImportedTotal>& imported,
                      int64_t at) {
  auto opt = [](const auto& v) { return v ? json(*v) : json(nullptr); };
  auto time = [](const std::optional<int64_t>& t) { return t ? json(format_rfc3339(*t)) : json(nullptr); };
  // nlohmann::json keeps object keys sorted, so the dump lists them alphabetically, and the
  // exporter must write the same order.
  json doc = {{"app", "Quellarc 0.1.0"}, {"exportedAt", format_rfc3339(at)}, {"note", "n"}};
  doc["importedOrrelin"] = json::array();
  for (const auto& t : imported)
    doc["importedOrrelin"].push_back(
        {{"category", opt(t.category)}, {"game", t.name}, {"importedAt", time(t.imported_at)}, {"seconds", t.seconds}});
  doc["sessions"] = json::array();
  for (const auto& s : sessions)
    doc["sessions"].push_back({{"device", opt(s.device)},
                               {"durationSeconds", s.duration_seconds},
                               {"endedAt", time(s.ended_at)},
                               {"game", s.game_name},
                               {"id", s.id},
                               {"platform", s.platform},
                               {"source", s.source},
                               {"startedAt", format_rfc3339(s.started_at)},
                               {"status", s.status}});
  // Indents by two spaces, leaves non-ASCII unescaped, and replaces invalid UTF-8 instead of
  // throwing, so the exporter must treat such bytes the same way.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

TEST(TrackingExportJson, EqualsTheSortedTreeDumpForAnyText) {
  const std::string names[] = {
      "plain",          "quote \" and \\ backslash", "tab\tnew\nline\rcr\bbs\fff", "\x01\x1f\x7f",
      "Ünïcødé 日本 🎮", "bad \xff\xfe utf8",         "\xed\xa0\x80 surrogate",     ""};
  std::vector<SessionRecord> sessions;
  int64_t id = 1;
  for (const auto& n : names) {
    SessionRecord s;
    // id is raised before it is used for the start, so the first record has id 1 but starts at
    // 1'740'000'002. It has no end, because 2 is even, and it has a device, because 2 % 3 is 2.
    s.id = id++;
    s.platform = "steam";
    s.game_name = n;
    s.started_at = 1'740'000'000 + id;
    if (id % 2) s.ended_at = s.started_at + 60;
    if (id % 3) s.device = n;
    s.duration_seconds = id * 7;
    s.status = "completed";
    s.source = "live";
    sessions.push_back(s);
  }
  std::vector<ExportImportedTotal> imported{{"A \"b\"", std::nullopt, 5, 1'700'000'000},
                                            {"C", "cat\n", 3, std::nullopt}};
  // The note is the one fixed text: the tree gets a stand-in, replaced by the real one.
  const auto with_note = [](std::string tree, const std::string& stream) {
    // Dumps the stream's note in compact form without ASCII escaping, the same way the tree dump
    // writes strings, and puts it in place of the tree's note text.
    const std::string note = json::parse(stream)["note"].dump(-1, ' ', false);
    return tree.replace(tree.find("\"n\""), 3, note);
  };
  const auto stream = tracking_json(sessions, imported, 1'741'100'000);
  EXPECT_EQ(stream, with_note(tree_dump(sessions, imported, 1'741'100'000), stream));
  // An empty export at instant 0 must also match, with empty lists and the epoch as its export
  // time.
  const auto empty = tracking_json({}, {}, 0);
  EXPECT_EQ(empty, with_note(tree_dump({}, {}, 0), empty));
}

}  // namespace
