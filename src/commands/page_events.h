#pragma once
// Registers the page-event side of what the start-up status, the self-update and the features
// report as managed states of the application (StartupEvents, UpdateEvents, ClipsEvents,
// CrosshairEvents, DiscordEvents, MetadataEvents, PsnEvents); the tracker's goes through the
// start-up run.
#include "app/app_handle.h"

void manage_page_events(AppHandle& app);
