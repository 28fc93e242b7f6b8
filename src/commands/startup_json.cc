/*
 * Builds the start-up status object. Steps and background steps share one step shape, both plans
 * share one row shape, and the state becomes its word through startup_state_word.
 */
#include "commands/startup_json.h"

#include "commands/command_reply.h"

namespace {

nlohmann::ordered_json step_json(const StartupStep& step) {
  nlohmann::ordered_json j;
  j["id"] = step.id;
  j["label"] = step.label;
  j["status"] = step.status;
  j["detail"] = opt_json(step.detail);
  j["durationMs"] = step.duration_ms;
  j["startedMs"] = step.started_ms;
  return j;
}

nlohmann::ordered_json plan_json(const std::vector<StartupPlanEntry>& plan) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& row : plan) {
    nlohmann::ordered_json j;
    j["id"] = row.id;
    j["label"] = row.label;
    j["phase"] = row.phase;
    arr.push_back(std::move(j));
  }
  return arr;
}

}  // namespace

nlohmann::ordered_json serialize_startup_status(const StartupStatus& status) {
  nlohmann::ordered_json j;
  j["state"] = startup_state_word(status.state);
  // Each array is created before it is filled, so an empty list is written as [] rather than left
  // out.
  j["steps"] = nlohmann::ordered_json::array();
  for (const auto& s : status.steps) j["steps"].push_back(step_json(s));
  j["background"] = nlohmann::ordered_json::array();
  for (const auto& s : status.background) j["background"].push_back(step_json(s));
  // error goes through opt_json. The remaining fields are copied as they are.
  j["error"] = opt_json(status.error);
  j["attempt"] = status.attempt;
  j["inMemory"] = status.in_memory;
  j["stepCount"] = status.step_count;
  j["plan"] = plan_json(status.plan);
  j["backgroundPlan"] = plan_json(status.background_plan);
  j["version"] = status.version;
  j["testMode"] = status.test_mode;
  return j;
}
