/*
 * Pulls the account's game list and trophy titles page by page through the web API, then stores
 * them. Each game becomes a psn_titles row tied to a game_titles entry, all written in one
 * transaction, and each trophy title is attached to the best-matching row by normalized name.
 * run_full_psn_sync orders the work: both fetches and the online id without any lock, then the
 * database writes under db_mutex only while `connected` is still set, then cover downloads that
 * take the lock again just for each save. The readers from psn_readers turn each JSON entry into a
 * typed record and drop entries they cannot read.
 */
#include "psn/psn_import.h"

#include <fmt/format.h>

#include "db/sql_transaction.h"
#include "db/titles.h"
#include "metadata/image_cache.h"
#include "metadata/metadata_refresh.h"
#include "psn/psn_signin.h"
#include "psn/psn_sync_control.h"

namespace {

// Page caps bound the work whatever the replies claim: at most 25 × 200 = 5000 games and 10 × 800
// = 8000 trophy titles.
constexpr int kGameListPages = 25;
constexpr int kTrophyPages = 10;

// The array `key` of a page of the web API; a page without it cannot be read.
std::expected<const nlohmann::json*, PsnError> page_array(const nlohmann::json& reply, const char* key) {
  // The result points into `reply`, so it is valid only while that reply lives. A missing or
  // non-array member fails the whole fetch as an unreadable reply rather than counting as an empty
  // page.
  if (!reply.is_object() || !reply.contains(key) || !reply[key].is_array())
    return std::unexpected(PsnError::unreadable_reply(fmt::format("Liste \"{}\" fehlt", key)));
  return &reply[key];
}

}  // namespace

std::expected<std::vector<PsnGameTitle>, PsnError> fetch_psn_game_list(PsnClient& client) {
  std::vector<PsnGameTitle> out;
  int64_t offset = 0;
  for (int page = 0; page < kGameListPages; ++page) {
    const HttpPairs query = {
        {"categories", "ps4_game,ps5_native_game"}, {"limit", "200"}, {"offset", std::to_string(offset)}};
    // Each page's request runs inside with_psn_token, which hands it the token. An error ends the
    // fetch, and the pages already read are discarded.
    auto reply = with_psn_token<nlohmann::json>(client, [&](const std::string& token) {
      return psn_api_get(client, "/gamelist/v2/users/me/titles", query, token);
    });
    if (!reply) return std::unexpected(reply.error());
    auto titles = page_array(*reply, "titles");
    if (!titles) return std::unexpected(titles.error());
    // Read once per page after its reply, so each page's play dates are bounded by the time that
    // page arrived.
    const int64_t now = client.now();
    for (const auto& e : **titles)
      if (auto g = read_psn_game_title(e, now)) out.push_back(std::move(*g));
    const std::size_t elements = (*titles)->size();
    const auto next = json_int_member(*reply, "nextOffset");
    // Stops when the service gives no nextOffset, gives one that does not move forward (so a
    // repeated offset cannot loop), or sends an empty page. E.g. at offset 0 a nextOffset of 200
    // asks for offset 200 next; a nextOffset of 200 again at offset 200 stops.
    if (!next || *next <= offset || elements == 0) break;
    offset = *next;
  }
  return out;
}

std::expected<std::vector<PsnTrophyTitle>, PsnError> fetch_psn_trophy_titles(PsnClient& client) {
  std::vector<PsnTrophyTitle> out;
  int64_t offset = 0;
  for (int page = 0; page < kTrophyPages; ++page) {
    const HttpPairs query = {{"limit", "800"}, {"offset", std::to_string(offset)}};
    auto reply = with_psn_token<nlohmann::json>(client, [&](const std::string& token) {
      return psn_api_get(client, "/trophy/v1/users/me/trophyTitles", query, token);
    });
    if (!reply) return std::unexpected(reply.error());
    auto titles = page_array(*reply, "trophyTitles");
    if (!titles) return std::unexpected(titles.error());
    for (const auto& e : **titles)
      if (auto t = read_psn_trophy_title(e)) out.push_back(std::move(*t));
    const auto elements = static_cast<int64_t>((*titles)->size());
    const int64_t total = json_int_member(*reply, "totalItemCount").value_or(0);
    if (elements == 0) break;
    offset += elements;
    // A missing totalItemCount counts as 0, so the loop then ends after the first page. With a
    // total of 1000, the first page of 800 moves the offset to 800; the second brings 200 and
    // reaches 1000, which stops.
    if (offset >= total) break;
  }
  return out;
}

namespace {

// Writes every game inside one transaction begun here. Any failure returns before commit is
// reached.
AppResult<void> import_psn_titles(Database& db, const std::vector<PsnGameTitle>& titles, int64_t now) {
  SqlTransaction tx(db);
  if (auto r = tx.begin(); !r) return r;
  for (const PsnGameTitle& g : titles) {
    auto title_id = get_or_create_title(db, g.name, now);
    if (!title_id) return std::unexpected(title_id.error());
    // Upsert keyed by np_title_id. ?11 serves as both imported_at and updated_at, and in_game_list
    // becomes 1, also for a row the presence poll first added with 0. A reply without an image
    // keeps the stored image_url, while the play figures and dates take the reply's values.
    auto stmt = db.prepare_cached(
        "INSERT INTO psn_titles (np_title_id, concept_id, title_id, name, category, image_url, play_count,\n"
        "play_duration_seconds, first_played_at, last_played_at, imported_at, in_game_list, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 1, ?11)\n"
        "ON CONFLICT(np_title_id) DO UPDATE SET\n"
        "concept_id = excluded.concept_id, name = excluded.name, category = excluded.category,\n"
        "image_url = COALESCE(excluded.image_url, image_url), play_count = excluded.play_count,\n"
        "play_duration_seconds = excluded.play_duration_seconds, first_played_at = excluded.first_played_at,\n"
        "last_played_at = excluded.last_played_at, imported_at = excluded.imported_at,\n"
        "in_game_list = 1, updated_at = excluded.updated_at");
    if (!stmt) return std::unexpected(stmt.error());
    auto run = stmt->bind(1, g.np_title_id)
                   .bind(2, g.concept_id)
                   .bind(3, *title_id)
                   .bind(4, g.name)
                   .bind(5, g.category)
                   .bind(6, g.image_url)
                   .bind(7, g.play_count)
                   .bind(8, g.play_duration_seconds)
                   .bind(9, g.first_played_at)
                   .bind(10, g.last_played_at)
                   .bind(11, now)
                   .run();
    if (!run) return run;
  }
  return tx.commit();
}

// Returns how many trophy titles found a row. A title whose normalized name matches no game_titles
// entry with a psn_titles row is skipped and not counted.
AppResult<int64_t> match_psn_trophies(Database& db, const std::vector<PsnTrophyTitle>& trophies) {
  int64_t matched = 0;
  for (const PsnTrophyTitle& t : trophies) {
    std::string upper = t.platform;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Compared case-insensitively: a platform of "ps4,ps5" contains PS5 and sets 1, while an empty
    // platform sets 0.
    const int prefers_ps5 = upper.find("PS5") != std::string::npos ? 1 : 0;
    // Among rows with the same name key, those whose ps5_native_game category agrees with ?2 come
    // first, then the most recently played. So a PS5 trophy list goes to the PS5 edition when both
    // editions exist.
    auto find = db.prepare_cached(
        "SELECT p.id FROM psn_titles p JOIN game_titles gt ON gt.id = p.title_id\n"
        "WHERE gt.name_key = ?1\n"
        "ORDER BY (p.category = 'ps5_native_game') = ?2 DESC, p.last_played_at DESC LIMIT 1");
    if (!find) return std::unexpected(find.error());
    find->bind(1, normalize_title_key(t.name)).bind(2, prefers_ps5);
    auto row = find->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    const int64_t id = find->int64(0);
    // Only the trophy columns of the chosen row change.
    auto update = db.prepare_cached(
        "UPDATE psn_titles SET np_communication_id = ?2, trophy_progress = ?3, trophies_earned = ?4, "
        "trophies_defined = ?5\nWHERE id = ?1");
    if (!update) return std::unexpected(update.error());
    if (auto r = update->bind(1, id)
                     .bind(2, t.np_communication_id)
                     .bind(3, t.progress)
                     .bind(4, t.earned)
                     .bind(5, t.defined)
                     .run();
        !r)
      return std::unexpected(r.error());
    ++matched;
  }
  return matched;
}

// Copies the id and address of every row with an image while holding the lock, then downloads
// without holding it, so other database users wait only for each save. Each failed download or
// save is skipped silently.
void download_psn_covers(AppState& state, PsnClient& client) {
  std::vector<std::pair<int64_t, std::string>> urls;
  {
    MutexLock lock(state.db_mutex);
    if (auto stmt = state.db.prepare("SELECT id, image_url FROM psn_titles WHERE image_url IS NOT NULL")) {
      while (true) {
        auto row = stmt->step();
        if (!row || !*row) break;
        urls.emplace_back(stmt->int64(0), stmt->text(1));
      }
    }
  }
  const std::filesystem::path folder = client.image_folder / "psn";
  HttpAgentOptions options;
  options.user_agent = kStoreUserAgent;
  options.ca_bundle = client.ca_file;
  options.cancel = client.cancel;
  auto agent = make_curl_agent(options);
  for (const auto& [id, url] : urls) {
    // The psn_titles id serves as the image cache's numeric key, so ids outside 1 … UINT32_MAX get
    // no cover. Covers already in the cache are not downloaded again.
    if (id <= 0 || id > UINT32_MAX) continue;
    const auto app_id = static_cast<uint32_t>(id);
    if (find_cached_image(folder, app_id, "cover")) continue;
    auto bytes = download_image(*agent, url);
    if (!bytes) continue;
    // Under the database lock: a disconnect that deletes the data also removes this folder.
    MutexLock lock(state.db_mutex);
    // Checked for each image: once a disconnect has happened, the remaining downloads are dropped.
    if (!client.connected) return;
    (void)save_cached_image(folder, app_id, "cover", *bytes);
  }
}

}  // namespace

// Returns an empty optional when a disconnect is seen before anything is written.
std::expected<std::optional<std::string>, PsnError> run_full_psn_sync(AppState& state, PsnClient& client) {
  auto games = fetch_psn_game_list(client);
  if (!games) return std::unexpected(games.error());
  auto trophies = fetch_psn_trophy_titles(client);
  std::optional<std::vector<PsnTrophyTitle>> trophy_list;
  // Trophies the service withholds (privacy settings answer "not found" or an error of its own)
  // leave the import without them; a reply that cannot be read is a failed synchronisation.
  if (trophies) {
    trophy_list = std::move(*trophies);
  } else if (trophies.error().kind != PsnError::Kind::NotAvailable &&
             (trophies.error().kind != PsnError::Kind::Unexpected || trophies.error().unreadable)) {
    // E.g. NotAvailable, or Unexpected with unreadable false, lets the sync go on without
    // trophies. Unexpected with unreadable true, InvalidNpsso, AuthExpired, RateLimited or Network
    // end the sync with that error before anything is written.
    return std::unexpected(trophies.error());
  }
  // The online id is read before the database lock is taken; its failures are ignored.
  auto online = with_psn_token<std::optional<std::string>>(
      client, [&](const std::string& token) { return fetch_psn_online_id(client, token); });
  const std::optional<std::string> online_id = online ? *online : std::nullopt;

  int64_t matched = 0;
  {
    MutexLock lock(state.db_mutex);
    // A disconnect while the requests ran wins: the fetched data is dropped and nothing is
    // written.
    if (!client.connected) return std::optional<std::string>();
    if (auto imported = import_psn_titles(state.db, *games, client.now()); !imported)
      return std::unexpected(PsnError::unexpected(imported.error().display()));
    // A failure while matching trophies counts as 0 matches and does not stop the sync.
    if (trophy_list) matched = match_psn_trophies(state.db, *trophy_list).value_or(0);
    // The outcome of storing the online id is ignored, as the outcome of fetching it is.
    if (online_id)
      if (auto stmt = state.db.prepare("UPDATE platform_accounts SET online_id = ?1 WHERE platform = 'psn'"))
        (void)stmt->bind(1, *online_id).run();
    // Recorded only after the titles were committed, so a failure here fails the sync although the
    // titles are already stored.
    if (auto recorded = record_psn_sync_result(state.db, client.now(), "ok", std::nullopt); !recorded)
      return std::unexpected(PsnError::unexpected(recorded.error().display()));
  }
  // Covers are fetched after the lock is released; the summary is returned however many of them
  // arrive.
  download_psn_covers(state, client);
  if (trophy_list)
    return std::optional<std::string>(
        fmt::format("{} Spiele synchronisiert, Trophäen für {} zugeordnet.", games->size(), matched));
  return std::optional<std::string>(fmt::format(
      "{} Spiele synchronisiert. Trophäen sind nicht abrufbar (Einstellungen zur Privatsphäre?).", games->size()));
}
