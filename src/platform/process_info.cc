/*
 * Scans in order and returns at the first exe_name that ascii_iequals matches; an empty list gives
 * false.
 */
#include "platform/process_info.h"

#include "base/text_util.h"

bool names_contain_ignore_case(const std::vector<ProcessInfo>& processes, std::string_view name) {
  for (const ProcessInfo& p : processes)
    if (ascii_iequals(p.exe_name, name)) return true;
  return false;
}
