import { useUpdate } from '../../update';

// Row actions whose program side is not part of this build yet: their rows say so instead of
// answering with a failure.
export const EXPORT_AVAILABLE = true;

/** Whether the automatic update check runs (it asks the update server for the version), and
 * whether this build has updates at all. */
export function useUpdateAutoCheck(): { autoCheck: boolean; configured: boolean } {
  const status = useUpdate().status;
  return { autoCheck: status?.autoCheck ?? false, configured: status?.configured !== false };
}
