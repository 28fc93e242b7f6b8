import { describe, expect, it } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { settingsInfo } from '../settings/fixtures';
import { PrivacyPage } from './Privacy';
import { connectionRows } from './privacy';

const rowState = (service: string) => document.querySelector(`[data-service="${service}"] .status-pill`)?.textContent;

describe('privacy connections', () => {
  it('each row follows its own switch', () => {
    const base = {
      onlineMetadata: true, epicDetected: false, psnConnected: false, discordEnabled: false, discordConfigured: true, updateAutoCheck: true, updatesConfigured: true,
    };
    const active = (x: typeof base) => connectionRows(x).filter((r) => r.active).map((r) => r.service);
    expect(active(base)).toEqual(['Steam', 'Quellarc Website']);
    expect(active({ ...base, epicDetected: true, psnConnected: true, discordEnabled: true })).toEqual(['Steam', 'Epic Games', 'PlayStation', 'Discord', 'Quellarc Website']);
    expect(active({ ...base, onlineMetadata: false, epicDetected: true, updateAutoCheck: false })).toEqual([]);
  });

  it('a feature this build lacks is off, whatever its setting says, and says why', () => {
    const rows = connectionRows({
      onlineMetadata: true, epicDetected: true, psnConnected: false, discordEnabled: true, discordConfigured: false, updateAutoCheck: true, updatesConfigured: false,
    });
    const row = (service: string) => rows.find((r) => r.service === service)!;
    expect(row('Discord')).toMatchObject({ active: false, condition: 'Discord ist in diesem Build nicht eingerichtet.' });
    expect(row('Quellarc Website')).toMatchObject({ active: false, condition: 'Updates sind in diesem Build nicht eingerichtet.' });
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

  it('a build without a Discord application or release hosts lists both as off, set up nowhere', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_settings_info', settingsInfo());
    bridge.answer('get_discord_status', { configured: false, enabled: true, state: 'not_configured', message: null, preview: null, communityConfigured: false });
    bridge.answer('get_update_status', {
      currentVersion: '0.1.0', available: null, checking: false, installing: false, lastCheckedAt: null, lastError: null, autoCheck: true, configured: false,
    });
    await renderPage(<PrivacyPage page={{ name: 'privacy' }} query="" onNavigate={() => {}} />);
    await settle();
    const condition = (service: string) => document.querySelector(`[data-service="${service}"] .privacy-condition`)?.textContent;
    expect(rowState('Discord')).toBe('Aus');
    expect(condition('Discord')).toBe('Discord ist in diesem Build nicht eingerichtet.');
    expect(rowState('Quellarc Website')).toBe('Aus');
    expect(condition('Quellarc Website')).toBe('Updates sind in diesem Build nicht eingerichtet.');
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
