#pragma once
// Copies of lock-guarded state taken under its lock, for the assertions of tests (the
// thread-safety analysis checks tests too).
#include "app/app_state.h"

inline PlatformSessions steam_sessions_copy(AppState& st) {
  MutexLock lock(st.steam_sessions_mutex);
  return st.steam_sessions;
}

inline PlatformSessions epic_sessions_copy(AppState& st) {
  MutexLock lock(st.epic_sessions_mutex);
  return st.epic_sessions;
}

inline PlatformSessions psn_sessions_copy(AppState& st) {
  MutexLock lock(st.psn_sessions_mutex);
  return st.psn_sessions;
}

inline AppSessionState app_sessions_copy(AppState& st) {
  MutexLock lock(st.app_sessions_mutex);
  return st.app_sessions;
}
