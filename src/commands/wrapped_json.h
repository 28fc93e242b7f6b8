#pragma once
// The pages' JSON of the Wrapped summary ("get_wrapped"), keys in their fixed order, absent
// records as null.
#include <nlohmann/json.hpp>

#include "wrapped/wrapped_report.h"

nlohmann::ordered_json serialize_wrapped(const WrappedReport& report);
