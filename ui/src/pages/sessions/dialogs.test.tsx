import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen } from '@testing-library/react';
import { deferred, entry, game, session } from '../fixtures';
import { loadGames } from '../data';
import { MergeTitleDialog } from './MergeTitleDialog';
import { chooseOption, comboboxes, optionLabels } from '../../test/select';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { AddSessionDialog } from './AddSessionDialog';
import { SessionDialog } from './SessionDialog';
import { toLocalInput } from './sessionTimes';

const inputs = () => Array.from(document.querySelectorAll('input[type="datetime-local"]')) as HTMLInputElement[];

describe('session dialog', () => {
  it('refuses bad times itself and sends nothing', async () => {
    const bridge = bridgeWithTracking();
    await renderPage(<SessionDialog session={session(4)} onClose={() => {}} onChanged={() => {}} />);
    fireEvent.click(screen.getByText('Bearbeiten'));
    fireEvent.change(inputs()[1], { target: { value: inputs()[0].value } });
    expect(screen.getByText('–')).toBeTruthy();
    // Saving stays possible; the check answers with the rule instead.
    expect((screen.getByText('Speichern').closest('button') as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByText('Speichern'));
    expect(screen.getByRole('alert').textContent).toBe('Das Ende muss nach dem Beginn liegen.');
    expect(bridge.calls('update_session')).toEqual([]);
  });

  it('shows the program refusal and stays open with the fields as typed', async () => {
    const bridge = bridgeWithTracking();
    bridge.fail('update_session', 'Die Session überschneidet sich mit einer anderen Session.');
    const onChanged = vi.fn();
    const onClose = vi.fn();
    const s = session(4, { startedAt: 1_699_999_980, endedAt: 1_700_003_580 });
    await renderPage(<SessionDialog session={s} onClose={onClose} onChanged={onChanged} />);
    fireEvent.click(screen.getByText('Bearbeiten'));
    const earlier = toLocalInput(s.startedAt - 1800);
    fireEvent.change(inputs()[0], { target: { value: earlier } });
    fireEvent.click(screen.getByText('Speichern'));
    await settle();
    expect(bridge.calls('update_session')).toEqual([{ id: 4, startedAt: s.startedAt - 1800, endedAt: s.endedAt }]);
    expect(screen.getByRole('alert').textContent).toBe('Die Session überschneidet sich mit einer anderen Session.');
    expect(inputs()[0].value).toBe(earlier);
    expect(onChanged).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('an interrupted idle session without recorded end shows every fact', async () => {
    bridgeWithTracking();
    await renderPage(
      <SessionDialog session={session(4, { endedAt: null, status: 'interrupted', endReason: 'idle', lastSeenAt: 1_700_001_800 })} onClose={() => {}} onChanged={() => {}} />,
    );
    const text = document.querySelector('.facts')!.textContent!;
    expect(text).toContain('~ ');
    expect(text).toContain('30 Min.');
    expect(text).toContain('unterbrochen (Standby, Absturz oder Neustart), letzter bestätigter Zeitpunkt');
    expect(text).toContain('wegen Inaktivität (AFK)');
  });

  it('a running session offers only Zum Spiel and Schließen', async () => {
    bridgeWithTracking();
    await renderPage(<SessionDialog session={session(4, { status: 'active', endedAt: null })} onClose={() => {}} onChanged={() => {}} onOpenGame={() => {}} />);
    const labels = Array.from(document.querySelectorAll('.modal-actions button')).map((b) => b.textContent);
    expect(labels).toEqual(['Zum Spiel', 'Schließen']);
  });
});

describe('add-session dialog', () => {
  it('offers the title platforms in entry order and sends the chosen one', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_games', [
      game(2, 'Zeta'),
      game(1, 'Ashen Meridian', { platforms: [entry({ platform: 'steam' }), entry({ platform: 'psn', device: 'PS5', localId: 9 }), entry({ platform: 'steam', localId: 3 })] }),
    ]);
    bridge.answer('add_manual_session', session(9));
    const onChanged = vi.fn();
    await renderPage(<AddSessionDialog open onClose={() => {}} onChanged={onChanged} />);
    expect(optionLabels(comboboxes()[0])).toEqual(['Spiel auswählen …', 'Ashen Meridian', 'Zeta']);
    chooseOption(comboboxes()[0], 'Ashen Meridian');
    expect(optionLabels(comboboxes()[1])).toEqual(['Steam', 'PlayStation']);
    expect(comboboxes()[1].textContent).toBe('Steam');
    chooseOption(comboboxes()[1], 'PlayStation');
    fireEvent.click(screen.getByText('Hinzufügen'));
    await settle();
    expect(bridge.calls('add_manual_session')[0]).toMatchObject({ titleId: 1, platform: 'psn' });
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('a PlayStation-only title has no platform select and sends psn', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_games', [game(1, 'Copper Lanterns', { platforms: [entry({ platform: 'psn', device: 'PS5' })] })]);
    bridge.answer('add_manual_session', session(9));
    await renderPage(<AddSessionDialog open titleId={1} onClose={() => {}} onChanged={() => {}} />);
    expect(comboboxes()).toHaveLength(0);
    fireEvent.click(screen.getByText('Hinzufügen'));
    await settle();
    expect(bridge.calls('add_manual_session')[0]).toMatchObject({ titleId: 1, platform: 'psn' });
  });
});

describe('merge dialog', () => {
  it('lists the last known library in its first frame, then the fresh one; each opening starts afresh', async () => {
    const bridge = bridgeWithTracking();
    const current = game(1, 'Hollow Tide');
    bridge.answer('get_games', [current, game(2, 'Hollow Tide Remastered'), game(3, 'Ashen Meridian')]);
    await loadGames();
    const pending = deferred<unknown>();
    bridge.answer('get_games', () => pending.promise);
    const { rerender } = await renderPage(<MergeTitleDialog open={false} game={current} onClose={() => {}} onMerged={() => {}} />);
    rerender(<MergeTitleDialog open game={current} onClose={() => {}} onMerged={() => {}} />);
    const names = () => screen.queryAllByRole('option').map((o) => o.querySelector('.merge-name')?.textContent);
    expect(names()).toEqual(['Hollow Tide Remastered', 'Ashen Meridian']);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Spiel suchen' }), { target: { value: 'ash' } });
    expect(names()).toEqual(['Ashen Meridian']);
    fireEvent.click(screen.getByRole('button', { name: 'Suche leeren' }));
    expect(names()).toHaveLength(2);
    await act(async () => pending.resolve([current, game(3, 'Ashen Meridian')]));
    expect(names()).toEqual(['Ashen Meridian']);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Spiel suchen' }), { target: { value: 'zzz' } });
    rerender(<MergeTitleDialog open={false} game={current} onClose={() => {}} onMerged={() => {}} />);
    rerender(<MergeTitleDialog open game={current} onClose={() => {}} onMerged={() => {}} />);
    expect((screen.getByRole('searchbox', { name: 'Spiel suchen' }) as HTMLInputElement).value).toBe('');
    expect(names()).toEqual(['Ashen Meridian']);
  });
});
