/*
 * Sends the metadata pass's library change to the page as an event with no payload.
 */
#include "commands/metadata_page_events.h"

void MetadataPageEvents::library_changed() { app_.emit("library-changed", nullptr); }
