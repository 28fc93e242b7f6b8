// Row actions whose program side is not part of this build yet: their rows say so instead of
// answering with a failure.
export const EXPORT_AVAILABLE = false;

/** Whether the automatic update check runs; a build without the updater makes no such request. */
export function useUpdateAutoCheck(): boolean {
  return false;
}
