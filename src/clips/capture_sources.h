#pragma once
// Which monitor the replay buffer records: the monitors as the display lists them, the game
// window in front, and the choice between them. Pure; the X11 side lists, this side decides.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CaptureRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool operator==(const CaptureRect&) const = default;
};

struct CaptureOutput {
  uint32_t index = 0;  // position in the display's monitor list
  CaptureRect rect;
  bool operator==(const CaptureOutput&) const = default;
};

// The first output the window covers, 2 pixels of tolerance on every side (a full-screen or
// borderless game covers its monitor; an ordinary window covers none).
std::optional<uint32_t> find_output_for_window(const std::vector<CaptureOutput>& outputs, const CaptureRect& window);
// The covered output; else the one holding the window's centre; else the one holding the desktop
// origin (the primary); else the first; 0 without outputs. Gives the output's index.
uint32_t choose_capture_output(const std::vector<CaptureOutput>& outputs, const std::optional<CaptureRect>& window);
// The output with that index, if listed.
std::optional<CaptureRect> output_rect(const std::vector<CaptureOutput>& outputs, uint32_t index);

// x11grab's part of the record command line for a monitor: size made even (yuv420p needs it).
struct GrabArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
GrabArea grab_area(const CaptureRect& rect);
