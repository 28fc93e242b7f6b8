#pragma once
// The Epic games' cover and hero images from the addresses of the last Epic scan, into
// "images/epic". Each (game, kind) is tried at most once per program run unless a pass is
// forced, and a cached image is replaced only by a forced pass. No rows are kept for them.
#include "metadata/steam_images.h"

// True when at least one image was stored. Stops before the next image once the program is
// closing; failures are logged as warnings.
bool fill_epic_images(ImageFill& fill, bool forced);
