#pragma once
// The pages' JSON of the analytics report ("get_analytics"), keys in their fixed order, absent
// records as null.
#include <nlohmann/json.hpp>

#include "analytics/analytics_report.h"

nlohmann::ordered_json serialize_analytics(const AnalyticsReport& report);
