/*
 * Registers one page-emitting implementation under each listed feature's event interface, and
 * every one of them is built around the same application handle. Later code that looks up one of
 * these interfaces in the managed states reaches the page through it.
 */
#include "commands/page_events.h"

#include "commands/clips_page_events.h"
#include "commands/crosshair_page_events.h"
#include "commands/discord_page_events.h"
#include "commands/metadata_page_events.h"
#include "commands/psn_page_events.h"
#include "commands/startup_page_events.h"
#include "commands/update_page_events.h"

// The type given to manage is the key that lookups use, so each implementation is registered under
// the interface it overrides. The handle passed in must outlive these states, because the shown
// implementations keep it by reference.
void manage_page_events(AppHandle& app) {
  app.states().manage<StartupEvents>(std::make_shared<StartupPageEvents>(app));
  app.states().manage<UpdateEvents>(std::make_shared<UpdatePageEvents>(app));
  app.states().manage<ClipsEvents>(std::make_shared<ClipsPageEvents>(app));
  app.states().manage<CrosshairEvents>(std::make_shared<CrosshairPageEvents>(app));
  app.states().manage<DiscordEvents>(std::make_shared<DiscordPageEvents>(app));
  app.states().manage<MetadataEvents>(std::make_shared<MetadataPageEvents>(app));
  app.states().manage<PsnEvents>(std::make_shared<PsnPageEvents>(app));
}
