#pragma once
// The "art" member of every reply record that names a title's images.
#include <nlohmann/json.hpp>

#include "commands/command_reply.h"
#include "db/art_ref.h"

// Writes the member "art" of `object`: null or {"platform", "id"} in that order.
void serialize_art_ref(nlohmann::ordered_json& object, const ArtRef& art);
