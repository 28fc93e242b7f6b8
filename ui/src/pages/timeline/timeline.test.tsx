import { describe, expect, it } from 'vitest';
import { act, fireEvent, screen } from '@testing-library/react';
import { deferred, session } from '../fixtures';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { Timeline } from './Timeline';
import { dayLabel, groupByDay, rowMarkers, shownDuration } from './timeline';

const local = (y: number, m: number, d: number, h: number, min = 0) => new Date(y, m - 1, d, h, min).getTime() / 1000;

describe('timeline logic', () => {
  it('a session from 23:30 to 00:30 stays on the day it started', () => {
    const rows = [
      session(3, { startedAt: local(2025, 3, 11, 9) }),
      session(2, { startedAt: local(2025, 3, 10, 23, 30), endedAt: local(2025, 3, 11, 0, 30) }),
      session(1, { startedAt: local(2025, 3, 10, 8) }),
    ];
    expect(groupByDay(rows).map((g) => g.rows.map((r) => r.id))).toEqual([[3], [2, 1]]);
  });

  it('day labels: today, yesterday, the date, the year only for other years', () => {
    const now = new Date(2025, 2, 12, 10);
    expect(dayLabel(local(2025, 3, 12, 0, 5), now)).toBe('Heute');
    expect(dayLabel(local(2025, 3, 11, 23, 59), now)).toBe('Gestern');
    expect(dayLabel(local(2025, 1, 5, 12), now)).toBe('Sonntag, 5. Januar');
    expect(dayLabel(local(2024, 12, 31, 12), now)).toBe('Dienstag, 31. Dezember 2024');
  });

  it('shown durations and markers', () => {
    const running = session(1, { status: 'active', endedAt: null, startedAt: 1000, lastSeenAt: 1100 });
    const lost = session(2, { endedAt: null, startedAt: 1000, lastSeenAt: 1900, status: 'interrupted' });
    const cut = session(3, { status: 'interrupted', durationSeconds: 300 });
    expect(shownDuration(running, 1600)).toBe(600);
    expect(shownDuration(lost, 5000)).toBe(900);
    expect(shownDuration(cut, 5000)).toBe(300);
    expect(rowMarkers(lost).map((m) => m.text)).toEqual([' · Ende unbekannt']);
    expect(rowMarkers(cut).map((m) => m.text)).toEqual([' · unterbrochen']);
    expect(rowMarkers(running)).toEqual([]);
    expect(rowMarkers(session(4, { source: 'manual', editedAt: 5, endReason: 'idle' })).map((m) => m.text)).toEqual([
      ' · manuell', ' · bearbeitet', ' · AFK beendet',
    ]);
  });
});

function pageOf(from: number, count: number, more: boolean) {
  const sessions = Array.from({ length: count }, (_, i) => session(from + i, { startedAt: 1_700_000_000 - (from + i) * 60 }));
  return { sessions, next: more ? { startedAt: sessions[count - 1].startedAt, id: sessions[count - 1].id } : null };
}

describe('timeline page', () => {
  it('starts on all platforms and all time, and shows the journal texts when empty', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_timeline', { sessions: [], next: null });
    await renderPage(<Timeline onNavigate={() => {}} />);
    expect(bridge.calls('get_timeline')[0]).toEqual({ platform: 'all', range: 'all', before: null, limit: 60 });
    expect(screen.getByText('Dein Journal ist noch leer')).toBeTruthy();
  });

  it('PlayStation filter without an account asks to connect instead of the empty journal', async () => {
    localStorage.setItem('orrelin.timeline.platform', 'psn');
    const bridge = bridgeWithTracking();
    bridge.answer('get_timeline', { sessions: [], next: null });
    const pages: string[] = [];
    await renderPage(<Timeline onNavigate={(p) => pages.push(p.name)} />);
    expect(screen.getByText('PlayStation ist nicht verbunden')).toBeTruthy();
    expect(screen.queryByText(/aus dem Onlinestatus geschätzt/)).toBeNull();
    // Accounts are connected on the accounts page, and the text and button lead there.
    expect(screen.getByText(/^Verbinde dein Konto unter Konten\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Zu den Konten' }));
    expect(pages).toEqual(['accounts']);
  });

  it('drops a first page that answers after the filter changed', async () => {
    const bridge = bridgeWithTracking();
    const slow = deferred<unknown>();
    bridge.answer('get_timeline', (args: Record<string, unknown>) => (args.range === 'all' ? slow.promise : { sessions: [session(7, { gameName: 'Neu' })], next: null }));
    await renderPage(<Timeline onNavigate={() => {}} />);
    fireEvent.click(screen.getByRole('tab', { name: '7 Tage' }));
    await settle();
    const names = () => Array.from(document.querySelectorAll('.tl-name')).map((n) => n.textContent);
    expect(names()).toEqual(['Neu']);
    await act(async () => slow.resolve({ sessions: [session(8, { gameName: 'Alt' })], next: null }));
    expect(names()).toEqual(['Neu']);
    expect(localStorage.getItem('orrelin.timeline.range')).toBe('last7');
  });

  it('pages on, skips repeats, and reloads as many rows as were shown (at most 200)', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_timeline', (args: Record<string, unknown>) => {
      const before = args.before as { id: number } | null;
      if (!before) return pageOf(1, Math.min(Number(args.limit), 300), true);
      // Each next page repeats the last row it continues from.
      return pageOf(before.id, 61, true);
    });
    await renderPage(<Timeline onNavigate={() => {}} />);
    for (let i = 0; i < 3; i++) {
      fireEvent.click(screen.getByText('Ältere Sessions laden'));
      await settle();
    }
    const more = bridge.calls('get_timeline').filter((a) => a.before);
    expect(more.map((a) => a.limit)).toEqual([60, 60, 60]);
    expect(document.querySelectorAll('.tl-row')).toHaveLength(240);
    act(() => bridge.emit('sessions-changed'));
    await settle();
    expect(bridge.calls('get_timeline').at(-1)).toMatchObject({ before: null, limit: 200 });
    expect(document.querySelectorAll('.tl-row')).toHaveLength(200);
  });

  it('a failed page shows the program text and keeps the rows', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_timeline', (args: Record<string, unknown>) => {
      if (args.before) throw new Error('Datenbankfehler: disk I/O error');
      return pageOf(1, 60, true);
    });
    await renderPage(<Timeline onNavigate={() => {}} />);
    fireEvent.click(screen.getByText('Ältere Sessions laden'));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Datenbankfehler: disk I/O error');
    expect(document.querySelectorAll('.tl-row')).toHaveLength(60);
  });
});
