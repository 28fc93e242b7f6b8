import { describe, expect, it } from 'vitest';
import { game } from '../fixtures';
import { MAX_CANDIDATES, mergeCandidates, namesSimilar } from './mergeCandidates';
import { fromLocalInput, toLocalInput, validateSessionTimes } from './sessionTimes';

describe('session times', () => {
  const now = fromLocalInput('2025-03-12T20:00')!;
  const at = (text: string) => toLocalInput(fromLocalInput(text)!);

  it.each([
    ['', '2025-03-12T10:00', 'Bitte Beginn und Ende angeben.'],
    ['2025-03-12T10:00', 'kaputt', 'Bitte Beginn und Ende angeben.'],
    ['2025-03-12T10:00', '2025-03-12T10:00', 'Das Ende muss nach dem Beginn liegen.'],
    ['2025-03-12T11:00', '2025-03-12T10:00', 'Das Ende muss nach dem Beginn liegen.'],
    ['2025-03-12T19:00', '2025-03-12T20:01', null],
    ['2025-03-12T19:00', '2025-03-12T20:02', 'Eine Session kann nicht in der Zukunft enden.'],
    ['2025-03-10T20:00', '2025-03-12T20:00', null],
    ['2025-03-10T19:59', '2025-03-12T20:00', 'Eine Session kann höchstens 48 Stunden dauern.'],
  ])('%s to %s', (start, end, message) => {
    expect(validateSessionTimes(start, end, now)).toBe(message);
  });

  it('converts field texts and back, dropping seconds', () => {
    expect(at('2025-01-05T09:07')).toBe('2025-01-05T09:07');
    expect(toLocalInput(fromLocalInput('2025-01-05T09:07')! + 59)).toBe('2025-01-05T09:07');
    expect(fromLocalInput('2025-02-30T10:00')).toBeNull();
    expect(fromLocalInput('')).toBeNull();
  });
});

describe('merge candidates', () => {
  it.each([
    ['Ashen Meridian', 'Ashen Meridian: Embers', true],
    ['Ashen Meridian', 'ASHEN-MERIDIAN!', true],
    ['Ashen Meridian', 'Ashen', true],
    ['Ashen Meridian', 'Ashenvale', false],
    ['Ashen Meridian', 'Meridian', false],
    ['Pokémon Blau', 'pokemon gelb', true],
    ['!!!', '!!!', false],
  ])('%s ~ %s: %s', (a, b, similar) => {
    expect(namesSimilar(a, b)).toBe(similar);
  });

  it('lists similar names first, then by German collation, without the current title', () => {
    const current = game(1, 'Ashen Meridian');
    const library = [current, game(2, 'Zephyr'), game(3, 'Ashen Meridian: Embers'), game(4, 'Äther'), game(5, 'ashen')];
    expect(mergeCandidates(library, current, '').map((g) => g.name)).toEqual(['ashen', 'Ashen Meridian: Embers', 'Äther', 'Zephyr']);
    expect(mergeCandidates(library, current, ' ZEP ').map((g) => g.name)).toEqual(['Zephyr']);
  });

  it('shows at most 80 candidates; typing narrows the list', () => {
    const library = Array.from({ length: 120 }, (_, i) => game(i + 2, `Titel ${String(i).padStart(3, '0')}`));
    expect(mergeCandidates(library, game(1, 'Anders'), '')).toHaveLength(MAX_CANDIDATES);
    expect(mergeCandidates(library, game(1, 'Anders'), '11')).toHaveLength(11);
  });
});
