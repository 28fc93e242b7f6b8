// The full-window screen while an update downloads and installs; it stays until the program
// closes itself for the installer.
import { useId } from 'react';
import { dragRegion } from '../bridge';
import { formatOneDecimal } from '../components/format';
import { LogoMark, Wordmark } from '../components/marks';
import { WindowControls } from '../tracking/WindowControls';
import type { UpdateProgress } from '../bridge';

/** Megabytes of 1,048,576 bytes with one decimal (decimal comma). */
export const formatMegabytes = (bytes: number) => formatOneDecimal(bytes / 1_048_576);

export interface InstallProgressView {
  done: boolean;
  /** 0..1, or null while the size is unknown. */
  fraction: number | null;
  detail: string;
}

export function installProgressView(progress: UpdateProgress | null): InstallProgressView {
  const total = progress?.total ?? null;
  const downloaded = progress?.downloaded ?? 0;
  const done = progress?.done === true;
  const fraction = done ? 1 : total ? Math.min(1, downloaded / total) : null;
  let detail: string;
  if (done) detail = 'Quellarc schließt sich kurz und startet gleich wieder.';
  else if (total) detail = `${formatMegabytes(downloaded)} von ${formatMegabytes(total)} MB`;
  else if (downloaded > 0) detail = `${formatMegabytes(downloaded)} MB`;
  else detail = 'Verbindung wird hergestellt …';
  return { done, fraction, detail };
}

export function InstallScreen({ version, progress }: { version: string; progress: UpdateProgress | null }) {
  const stepId = useId();
  const detailId = useId();
  const { done, fraction, detail } = installProgressView(progress);
  const step = done ? 'Wird installiert' : 'Wird heruntergeladen';
  const percent = fraction === null ? null : Math.round(fraction * 100);
  return (
    <div className="install-screen" role="alertdialog" aria-modal="true" aria-labelledby={stepId} aria-describedby={detailId} {...dragRegion}>
      <WindowControls className="install-controls" />
      <div className="install-col" {...dragRegion}>
        <div className="install-mark">
          <svg className="install-orbit" viewBox="0 0 120 120" aria-hidden>
            <circle className="install-ring" cx="60" cy="60" r="56" />
          </svg>
          <svg className="install-orbit install-spin" viewBox="0 0 120 120" aria-hidden>
            <circle className="install-arc" cx="60" cy="60" r="56" />
          </svg>
          <LogoMark size={64} className="install-logo" />
        </div>
        <h1 className="install-word">
          <Wordmark />
        </h1>
        <div id={stepId} className="install-step">
          {step} <span className="install-version">Version {version}</span>
        </div>
        <div
          className={'install-track' + (fraction === null ? ' is-unknown' : '')}
          role="progressbar"
          aria-label={step}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent ?? undefined}
        >
          <div className="install-fill" style={fraction === null ? undefined : { transform: `scaleX(${fraction})` }} />
        </div>
        <div id={detailId} className="install-detail" aria-live="polite">
          {detail}
          {!done && percent !== null && <span className="install-percent"> {percent} %</span>}
        </div>
      </div>
      <div className="install-hint">Bitte Quellarc nicht beenden, bis das Update fertig ist.</div>
    </div>
  );
}
