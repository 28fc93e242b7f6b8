// The sidebar's notice while an update is available; opens the update dialog.
import { Download } from 'lucide-react';
import { useUpdate } from './store';

export function UpdateNotice({ collapsed }: { collapsed: boolean }) {
  const { status, openDialog } = useUpdate();
  const version = status?.available?.version;
  if (!version) return null;
  const label = `Update auf ${version} verfügbar`;
  return (
    <button
      type="button"
      className={'update-notice' + (collapsed ? ' is-collapsed' : '')}
      aria-label={label}
      data-tip={collapsed ? label : undefined}
      data-tip-side={collapsed ? 'right' : undefined}
      onClick={openDialog}
    >
      <span className="update-notice-icon" aria-hidden>
        <Download size={15} strokeWidth={2} color="#fff" />
      </span>
      {!collapsed && (
        <span className="update-notice-text">
          <span className="update-notice-title">Update verfügbar</span>
          <span className="update-notice-version">Version {version}</span>
        </span>
      )}
    </button>
  );
}
