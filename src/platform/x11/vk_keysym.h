#pragma once
// Windows virtual-key codes (the stored form of shortcuts) to X keysyms. Punctuation keys follow
// the US layout, as the browser's keyCode does.
#include <cstdint>

// The keysym for `vk`, or 0 when there is none.
uint32_t vk_to_keysym(uint32_t vk);
