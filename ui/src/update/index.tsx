// The update notice, dialog and install screen, and the store they share with the settings
// page's updates card.
import { InstallScreen } from './InstallScreen';
import { UpdateDialog } from './UpdateDialog';
import { useUpdate } from './store';
import './update.css';

export { UpdateNotice } from './UpdateNotice';
export { UPDATES_NOT_SET_UP, splitReleaseNotes, updateActions, useUpdate, type UpdateView } from './store';

/** Placed after the shell: the install screen while installing, else the open dialog. */
export function UpdateLayer() {
  const update = useUpdate();
  const available = update.status?.available;
  if (!available) return null;
  if (update.installing) return <InstallScreen version={available.version} progress={update.progress} />;
  if (update.dialogOpen) return <UpdateDialog update={update} />;
  return null;
}
