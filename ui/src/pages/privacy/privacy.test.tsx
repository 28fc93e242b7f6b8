import { describe, expect, it } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { settingsInfo } from '../settings/fixtures';
import { PrivacyPage } from './Privacy';
import { connectionRows } from './privacy';

const rowState = (service: string) => document.querySelector(`[data-service="${service}"] .status-pill`)?.textContent;

describe('privacy connections', () => {
  it('each row follows its own switch', () => {
    const base = { onlineMetadata: true, epicDetected: false, psnConnected: false, discordEnabled: false, updateAutoCheck: true };
    const active = (x: typeof base) => connectionRows(x).filter((r) => r.active).map((r) => r.service);
    expect(active(base)).toEqual(['Steam', 'Quellarc Website']);
    expect(active({ ...base, epicDetected: true, psnConnected: true, discordEnabled: true })).toEqual(['Steam', 'Epic Games', 'PlayStation', 'Discord', 'Quellarc Website']);
    expect(active({ ...base, onlineMetadata: false, epicDetected: true, updateAutoCheck: false })).toEqual([]);
  });
});

describe('privacy page', () => {
  it('shows the live state of the switches and follows the data version', async () => {
    const bridge = bridgeWithTracking();
    let online = true;
    bridge.answer('get_settings_info', () => settingsInfo({ onlineMetadata: online, backupAt: null }));
    bridge.answer('get_platforms', { steam: {}, epic: { detected: true }, psn: { connected: false } });
    bridge.fail('get_discord_status', 'Command get_discord_status not found');
    await renderPage(<PrivacyPage page={{ name: 'privacy' }} query="" onNavigate={() => {}} />);
    expect(rowState('Steam')).toBe('Aktiv');
    expect(rowState('Epic Games')).toBe('Aktiv');
    expect(rowState('Discord')).toBe('Aus');
    expect(screen.getByText('Noch keine')).toBeTruthy();
    online = false;
    bridge.emit('library-changed');
    await settle();
    expect(rowState('Steam')).toBe('Aus');
    expect(rowState('Epic Games')).toBe('Aus');
  });

  it('in-memory start: no backup row; details open on request and name the memory', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_settings_info', settingsInfo({ inMemory: true, logPath: null, imageCacheBytes: 0 }));
    await renderPage(<PrivacyPage page={{ name: 'privacy' }} query="" onNavigate={() => {}} />);
    expect(screen.getByText('Nur im Arbeitsspeicher (Start ohne Speicherung)')).toBeTruthy();
    expect(screen.getByText('– Cover')).toBeTruthy();
    expect(screen.queryByText('Sicherung')).toBeNull();
    const details = screen.getByRole('button', { name: /Technische Details/ });
    expect(details.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(details);
    expect(screen.getByText('Arbeitsspeicher')).toBeTruthy();
    expect(screen.queryByText('Protokoll', { selector: 'dt' })).toBeNull();
  });

  it('a failed load shows the program text and nothing else', async () => {
    const bridge = bridgeWithTracking();
    bridge.fail('get_settings_info', 'Datenbankfehler: disk I/O error');
    await renderPage(<PrivacyPage page={{ name: 'privacy' }} query="" onNavigate={() => {}} />);
    expect(screen.getByRole('alert').textContent).toBe('Datenbankfehler: disk I/O error');
    expect(screen.queryByRole('table')).toBeNull();
  });
});
