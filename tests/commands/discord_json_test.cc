/*
 * Checks that the Discord JSON serializers write keys in a fixed order and write unset optional
 * fields as null, by comparing dump() output character for character. It covers a presence config
 * loaded from a test database while both URL variables are set, a default-constructed config, an
 * initial status, and previews with and without their optional fields.
 */
#include "commands/discord_json.h"

#include <gtest/gtest.h>

#include "app/app_links.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

// Opens a fresh test database on each call, so the URLs in the result depend on whichever
// ScopedEnv values are active when it is called.
DiscordPresenceConfig loaded_options() {
  Database db = open_test_database();
  return load_presence_config(db);
}

TEST(DiscordJson, OptionsAndStatusKeepTheirKeyOrder) {
  ScopedEnv website(kWebsiteUrlVariable, "https://quellarc.example");
  ScopedEnv community(kCommunityUrlVariable, "https://quellarc.example/discord");
  EXPECT_EQ(serialize_discord_presence_config(loaded_options()).dump(),
            R"({"buttons":true,"stats":true,"apps":false,"websiteUrl":"https://quellarc.example",)"
            R"("inviteUrl":"https://quellarc.example/discord"})");
  // A default-constructed config keeps the flags true, true, false and writes both URLs as null
  // instead of leaving the keys out.
  DiscordPresenceConfig bare;
  EXPECT_EQ(serialize_discord_presence_config(bare).dump(),
            R"({"buttons":true,"stats":true,"apps":false,"websiteUrl":null,"inviteUrl":null})");

  // With both flags true the status starts as "connecting", and communityConfigured is true here,
  // where the loaded options carry the community URL.
  DiscordStatus status = initial_discord_status(true, true, loaded_options());
  EXPECT_EQ(serialize_discord_status(status).dump(),
            R"({"configured":true,"enabled":true,"state":"connecting","message":null,"preview":null,)"
            R"("communityConfigured":true})");
  DiscordPreview preview;
  preview.details = "Portal";
  preview.state = "Steam";
  status.preview = preview;
  status.message = "M";
  // Unset preview fields still appear as null, and buttons appears as an empty array rather than
  // being left out.
  EXPECT_EQ(serialize_discord_status(status)["preview"].dump(),
            R"({"details":"Portal","state":"Steam","startedAt":null,"largeImage":null,"largeText":null,)"
            R"("smallImage":null,"smallText":null,"buttons":[]})");
  // startedAt is written as a plain integer, and each button becomes a label/url object in the
  // order it was given.
  preview.start = 1'700'000'000;
  preview.large_image = "https://i/x.jpg";
  preview.large_text = "Portal · 1 Std. gespielt";
  preview.buttons = {{"Quellarc", "https://quellarc.example"}, {"Discord", "https://quellarc.example/discord"}};
  EXPECT_EQ(serialize_discord_preview(preview).dump(),
            R"({"details":"Portal","state":"Steam","startedAt":1700000000,"largeImage":"https://i/x.jpg",)"
            R"("largeText":"Portal · 1 Std. gespielt","smallImage":null,"smallText":null,"buttons":[)"
            R"({"label":"Quellarc","url":"https://quellarc.example"},)"
            R"({"label":"Discord","url":"https://quellarc.example/discord"}]})");
}

}  // namespace
