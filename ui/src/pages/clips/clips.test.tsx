import { describe, expect, it } from 'vitest';
import { fireEvent, screen, act } from '@testing-library/react';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { ClipsPage } from './ClipsPage';
import { clipLengthLabel, fileNameOf, gameGroups, playerBlock, resolutionBadge, shortFolder, type ClipRecord, type ClipsState } from './clips';
import { ToastView } from '../../overlay/ToastView';

function state(over: Partial<ClipsState> = {}): ClipsState {
  return {
    enabled: true, status: 'waiting', message: null, seconds: 30, fps: 60, quality: 'high', audio: true,
    hotkey: { mods: 1, vk: 119, label: 'Alt + F8', isDefault: true }, hotkeyError: null,
    folder: '/home/a/Videos/Quellarc Clips', encoder: null, game: null, ffmpeg: true,
    secondsChoices: [15, 30, 60, 90, 120], toasts: true, noOverlap: false, ...over,
  };
}

function clip(id: number, gameName: string | null, over: Partial<ClipRecord> = {}): ClipRecord {
  return {
    id, filePath: `/v/${gameName ?? 'Clip'} ${id}.mp4`, thumbPath: `/t/${id}.jpg`, gameName, titleId: null, platform: null,
    sessionId: null, createdAt: 1_700_000_000 + id, durationSeconds: 29.4, sizeBytes: 1_000_000, width: 1920, height: 1080, ...over,
  };
}

const page = () => renderPage(<ClipsPage page={{ name: 'clips' }} query="" onNavigate={() => {}} />);

describe('clip rules', () => {
  it('labels lengths, resolutions and file names', () => {
    expect([15, 30, 60, 90, 120].map(clipLengthLabel)).toEqual(['15 s', '30 s', '1 min', '1:30 min', '2 min']);
    expect([1440, 1600, 1080, 720, null].map(resolutionBadge)).toEqual(['1440p', '1440p', '1080p', '720p', null]);
    expect(fileNameOf('C:\\Videos/Quellarc Clips\\Racer 2025.mp4')).toBe('Racer 2025.mp4');
    expect(shortFolder('/home/a/Videos/Quellarc Clips/')).toBe('Videos/Quellarc Clips');
  });

  it('a clip plays only from a folder the player reads; a refused folder says so in every run', () => {
    const folders = ['/home/a/.local/share/app.orrelin.tracker/clip-thumbs', '/home/a/Videos/Quellarc Clips', '/mnt/x/'];
    const refused = ['/home/a', '/'];
    type Case = [string, string[] | undefined, string[] | undefined, 'refused' | 'restart' | null];
    const cases: Case[] = [
      ['/home/a/Videos/Quellarc Clips/Racer 1.mp4', folders, refused, null],
      ['/home/a/Videos/Quellarc Clips/neu/Racer 1.mp4', folders, refused, null],
      ['/mnt/x/Racer 1.mp4', folders, refused, null],
      ['/home/a/Videos/Quellarc Clips 2/Racer 1.mp4', folders, refused, 'restart'],
      ['/home/a/Gewählt/Racer 1.mp4', folders, refused, 'restart'],
      ['/home/a/Gewählt/Racer 1.mp4', [], undefined, 'restart'],
      ['/home/a/Gewählt/Racer 1.mp4', undefined, refused, null],
      ['/home/a/Racer 1.mp4', folders, refused, 'refused'],
      ['/home/a/Racer 1.mp4', folders, ['/home/a/'], 'refused'],
      ['/Racer 1.mp4', folders, refused, 'refused'],
    ];
    for (const [file, given, no, block] of cases) expect([file, playerBlock(file, given, no)]).toEqual([file, block]);
  });

  it('groups clips by game, most first, ties in order of appearance', () => {
    const groups = gameGroups([clip(1, 'B'), clip(2, null), clip(3, 'A'), clip(4, 'A'), clip(5, null)]);
    expect(groups).toEqual([
      { name: 'Ohne Spiel', count: 2 },
      { name: 'A', count: 2 },
      { name: 'B', count: 1 },
    ]);
  });
});

describe('clips page', () => {
  it('off without ffmpeg: the opt-in warns and the header has no actions', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clips_state', state({ enabled: false, ffmpeg: false, status: 'off' }));
    bridge.answer('list_clips', []);
    await page();
    expect(screen.getByText('In dieser Installation fehlt FFmpeg. Clips sind daher nicht verfügbar.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Clips einschalten' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Jetzt speichern' })).toBeNull();
    expect(screen.getByText('Schalte Clips oben ein, dann sicherst du Highlights per Tastendruck.')).toBeTruthy();
    expect(screen.getByText('Videos/Quellarc Clips')).toBeTruthy();
  });

  it('a filter whose game lost its last clip gives way to all clips', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clips_state', state());
    bridge.answer('list_clips', [clip(1, 'Racer'), clip(2, 'Racer'), clip(3, 'Golf')]);
    await page();
    fireEvent.click(screen.getByRole('tab', { name: /Golf/ }));
    expect(screen.queryByRole('button', { name: /Racer/ })).toBeNull();
    bridge.answer('list_clips', [clip(1, 'Racer'), clip(2, 'Racer')]);
    act(() => bridge.emit('clips-changed'));
    await settle();
    expect(screen.queryByRole('tablist', { name: 'Nach Spiel filtern' })).toBeNull();
    expect(screen.queryByText('Noch keine Clips')).toBeNull();
    expect(screen.getAllByRole('button', { name: /Racer/ })).toHaveLength(2);
    // A new clip of that game later is not filtered away.
    bridge.answer('list_clips', [clip(4, 'Golf'), clip(1, 'Racer'), clip(2, 'Racer')]);
    act(() => bridge.emit('clips-changed'));
    await settle();
    expect(screen.getAllByRole('button', { name: /Racer|Golf/ })).toHaveLength(3);
  });

  it('recording shows the game line, saves from the page and follows events', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clips_state', state({ status: 'recording', game: 'Racer', encoder: 'x264 (Prozessor)' }));
    bridge.answer('list_clips', [clip(1, 'Racer'), clip(2, 'Racer'), clip(3, null, { height: null, thumbPath: null })]);
    bridge.answer('save_clip', clip(4, 'Racer'));
    await page();
    expect(screen.getByText('Replay-Puffer läuft')).toBeTruthy();
    expect(screen.getByText('Racer · letzte 30 s · 60 fps · mit Ton · x264 (Prozessor)')).toBeTruthy();
    expect(screen.getByText('zum Speichern drücken')).toBeTruthy();
    expect(screen.getAllByText('1080p')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Jetzt speichern' }));
    await settle();
    expect(screen.getByText('Gespeichert: Racer · 0:29')).toBeTruthy();
    act(() => bridge.emit('clips-state', state({ status: 'error', message: null })));
    expect(screen.getByText('Aufnahme gestört')).toBeTruthy();
    expect(screen.getByText('Unbekannter Fehler')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Jetzt speichern' }) as HTMLButtonElement).disabled).toBe(true);
    act(() => bridge.emit('clips-error', 'Es warten schon mehrere Clips aufs Speichern.'));
    expect(screen.getByText('Es warten schon mehrere Clips aufs Speichern.')).toBeTruthy();
    const before = bridge.calls('list_clips').length;
    act(() => bridge.emit('clips-changed'));
    await settle();
    expect(bridge.calls('list_clips').length).toBe(before + 1);
  });

  it('settings send one key each; a refusal keeps the shown state', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clips_state', state());
    bridge.answer('list_clips', []);
    bridge.answer('set_clips_settings', (a: Record<string, unknown>) => state({ ...(a as Partial<ClipsState>) }));
    await page();
    fireEvent.click(screen.getByRole('tab', { name: '1:30 min' }));
    await settle();
    expect(bridge.calls('set_clips_settings').at(-1)).toEqual({ seconds: 90 });
    fireEvent.click(screen.getByRole('switch', { name: 'Ton aufnehmen' }));
    await settle();
    expect(bridge.calls('set_clips_settings').at(-1)).toEqual({ audio: false });
    bridge.fail('set_clips_settings', 'Ungültiger Wert.');
    fireEvent.click(screen.getByRole('tab', { name: '30 fps' }));
    await settle();
    expect(screen.getByText('Ungültiger Wert.')).toBeTruthy();
    expect(screen.getByText('Noch keine Clips')).toBeTruthy();
    expect(screen.getByText('Starte ein Spiel und drücke Alt + F8, wenn etwas Geiles passiert.')).toBeTruthy();
  });

  it('captures a new hotkey: modifiers alone go on, Escape alone changes nothing', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clips_state', state());
    bridge.answer('list_clips', []);
    bridge.answer('set_clips_hotkey', null);
    bridge.answer('clips_capture_hotkey', null);
    await page();
    fireEvent.click(screen.getByRole('button', { name: 'Alt + F8' }));
    await settle();
    expect(bridge.calls('clips_capture_hotkey')).toEqual([{ capturing: true }]);
    fireEvent.keyDown(window, { key: 'Shift', keyCode: 16, shiftKey: true });
    expect(screen.getByText('Taste drücken …')).toBeTruthy();
    bridge.answer('get_clips_state', state({ hotkey: { mods: 4, vk: 120, label: 'Umschalt + F9' } }));
    fireEvent.keyDown(window, { key: 'F9', keyCode: 120, shiftKey: true });
    await settle();
    await settle();
    expect(bridge.calls('set_clips_hotkey')).toEqual([{ mods: 4, vk: 120 }]);
    expect(bridge.calls('clips_capture_hotkey')).toEqual([{ capturing: true }, { capturing: false }]);
    expect(screen.getByRole('button', { name: 'Umschalt + F9' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Alt+F8 wiederherstellen' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Umschalt + F9' }));
    await settle();
    fireEvent.keyDown(window, { key: 'Escape', keyCode: 27 });
    await settle();
    expect(bridge.calls('set_clips_hotkey')).toHaveLength(1);
  });

  it('the player covers the window and deletes through a confirmation in front of it', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clips_state', state());
    bridge.answer('list_clips', [clip(1, 'Racer')]);
    bridge.answer('delete_clip', null);
    await page();
    fireEvent.click(screen.getByRole('button', { name: /Racer/ }));
    // Straight in the document's body, outside the page (a size container that would confine it).
    const backdrop = screen.getByRole('dialog', { name: 'Racer' }).parentElement!;
    expect(backdrop.className).toBe('clip-player-backdrop');
    expect(backdrop.parentElement).toBe(document.body);
    fireEvent.click(screen.getByRole('button', { name: 'Löschen' }));
    expect(screen.getByText('„Racer 1.mp4“ wird in den Papierkorb verschoben. Von dort kannst du ihn wiederherstellen.')).toBeTruthy();
    // After the player, which the style sheet needs to put it in front.
    const confirmation = screen.getByRole('dialog', { name: 'Clip löschen?' }).parentElement!;
    expect(backdrop.compareDocumentPosition(confirmation) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'In den Papierkorb' }));
    await settle();
    expect(bridge.calls('delete_clip')).toEqual([{ id: 1 }]);
    expect(screen.queryByRole('dialog', { name: 'Racer' })).toBeNull();
  });

  it('a clip the player cannot read this run says so instead of a broken video', async () => {
    window.__ORRELIN_MEDIA_FOLDERS__ = ['/v'];
    try {
      const bridge = bridgeWithTracking();
      bridge.answer('get_clips_state', state());
      bridge.answer('list_clips', [clip(1, 'Racer'), clip(2, 'Later', { filePath: '/neu/Later 2.mp4' })]);
      await page();
      fireEvent.click(screen.getByRole('button', { name: /Racer/ }));
      expect(screen.getByRole('dialog', { name: 'Racer' }).querySelector('video')).not.toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
      fireEvent.click(screen.getByRole('button', { name: /Later/ }));
      const player = screen.getByRole('dialog', { name: 'Later' });
      expect(player.querySelector('video')).toBeNull();
      expect(player.textContent).toContain('Dieser Clip lässt sich erst nach dem nächsten Start von Quellarc abspielen');
      fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
      // A folder the sandbox refused (learnt while the page runs): never in the window, in any run.
      window.__ORRELIN_REFUSED_FOLDERS__ = ['/neu'];
      fireEvent.click(screen.getByRole('button', { name: /Later/ }));
      const refused = screen.getByRole('dialog', { name: 'Later' });
      expect(refused.querySelector('video')).toBeNull();
      expect(refused.textContent).toContain('Clips aus diesem Ordner lassen sich im Fenster nicht abspielen');
      expect(refused.textContent).not.toContain('nächsten Start');
      expect(screen.getByRole('button', { name: 'Im Ordner zeigen' })).toBeTruthy();
    } finally {
      delete window.__ORRELIN_MEDIA_FOLDERS__;
      delete window.__ORRELIN_REFUSED_FOLDERS__;
    }
  });
});

describe('clip notice view', () => {
  it('shows the stored notice at start, then the newest, and fades only its own', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_clip_toast', { kind: 'recording', title: 'Replay-Puffer aktiv', text: 'Alt + F8 speichert die letzten 30 s', thumb: null, id: 1 });
    await renderPage(<ToastView />);
    expect(screen.getByText('Replay-Puffer aktiv')).toBeTruthy();
    act(() => bridge.emit('clip-toast', { kind: 'saved', title: 'Clip gespeichert', text: 'Racer · 0:29', thumb: '/t/1.jpg', id: 2 }));
    expect(screen.getByText('Clip gespeichert')).toBeTruthy();
    act(() => bridge.emit('clip-toast-hide', 1));
    expect(screen.getByRole('status').className).not.toContain('toast-leaving');
    act(() => bridge.emit('clip-toast-hide', 2));
    expect(screen.getByRole('status').className).toContain('toast-leaving');
  });
});
