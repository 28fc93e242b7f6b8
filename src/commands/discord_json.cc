/*
 * Converts Discord status, preview and presence settings into the camelCase records the pages
 * read, with each absent optional written as null.
 */
#include "commands/discord_json.h"

#include "commands/command_reply.h"

using nlohmann::ordered_json;

ordered_json serialize_discord_preview(const DiscordPreview& preview) {
  ordered_json out;
  out["details"] = preview.details;
  out["state"] = preview.state;
  // start is written under the key startedAt, or null when it is unset.
  out["startedAt"] = preview.start ? ordered_json(*preview.start) : nullptr;
  out["largeImage"] = opt_json(preview.large_image);
  out["largeText"] = opt_json(preview.large_text);
  out["smallImage"] = opt_json(preview.small_image);
  out["smallText"] = opt_json(preview.small_text);
  ordered_json buttons = ordered_json::array();
  // Each button becomes {label, url}; with no buttons the member is an empty array, not null.
  for (const PresenceButton& b : preview.buttons) buttons.push_back({{"label", b.label}, {"url", b.url}});
  out["buttons"] = std::move(buttons);
  return out;
}

ordered_json serialize_discord_status(const DiscordStatus& status) {
  ordered_json out;
  out["configured"] = status.configured;
  out["enabled"] = status.enabled;
  out["state"] = status.state;
  out["message"] = opt_json(status.message);
  // preview is null when there is none, otherwise the full preview record.
  out["preview"] = status.preview ? serialize_discord_preview(*status.preview) : nullptr;
  out["communityConfigured"] = status.community_configured;
  return out;
}

ordered_json serialize_discord_presence_config(const DiscordPresenceConfig& config) {
  ordered_json out;
  out["buttons"] = config.buttons;
  out["stats"] = config.stats;
  // buttons comes from the returned config; the set command's buttons argument never reaches it.
  out["apps"] = config.apps;
  out["websiteUrl"] = opt_json(config.website_url);
  out["inviteUrl"] = opt_json(config.invite_url);
  return out;
}
