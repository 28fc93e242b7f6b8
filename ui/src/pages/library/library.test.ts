import { describe, expect, it } from 'vitest';
import { entry, game } from '../fixtures';
import { CHOICE_KEYS, filterCounts, matchesSearch, readLibraryChoices, shownGames, sortGames } from './library';

const any = { filter: 'all', status: 'any', sort: 'name', time: 'any' } as const;

describe('library list', () => {
  const library = [
    game(1, 'Hollow Tide', { platforms: [entry({ platform: 'epic', externalId: 'Fennel1203', manifestName: 'HollowTideShipping' })], totalSeconds: 36_000 }),
    game(2, 'Starfall Tactics', { platforms: [entry({ externalId: '381204', manifestName: 'STARFALL_TACTICS' })], totalSeconds: 35_999, playStatus: 'playing' }),
    game(3, 'Copper Lanterns', { platforms: [entry({ platform: 'psn', externalId: 'PPSA01205_00', device: 'PS5' })], installStatus: 'console' }),
    game(4, 'Glass Kingdom', { installStatus: 'uninstalled', totalSeconds: 60, playStatus: 'completed' }),
  ];
  const names = (list: { name: string }[]) => list.map((g) => g.name);

  it.each([
    ['steam', 'any', 'any', ['Glass Kingdom', 'Starfall Tactics']],
    ['epic', 'any', 'any', ['Hollow Tide']],
    ['psn', 'any', 'any', ['Copper Lanterns']],
    ['uninstalled', 'any', 'any', ['Glass Kingdom']],
    ['all', 'none', 'any', ['Copper Lanterns', 'Hollow Tide']],
    ['all', 'playing', 'any', ['Starfall Tactics']],
    ['all', 'any', 'long', ['Hollow Tide']],
    ['all', 'any', 'played', ['Glass Kingdom', 'Hollow Tide', 'Starfall Tactics']],
    ['all', 'any', 'never', ['Copper Lanterns']],
  ] as const)('filter %s, status %s, time %s', (filter, status, time, expected) => {
    expect(names(shownGames(library, { ...any, filter, status, time }, ''))).toEqual(expected);
  });

  it.each([
    ['tide', true, 'part of the name'],
    ['  HOLLOW ', true, 'trimmed and case-blind'],
    ['shipping', true, 'part of a manifest name'],
    ['fennel1203', true, 'the full external id'],
    ['fennel12', false, 'only part of an external id'],
    ['1203', false, 'an id fragment that is no name part'],
  ])('search %j finds the title: %s (%s)', (query, found) => {
    expect(matchesSearch(library[0], query)).toBe(found);
  });

  it('a full Steam app id finds its title, a fragment of it does not', () => {
    expect(names(shownGames(library, any, '381204'))).toEqual(['Starfall Tactics']);
    expect(names(shownGames(library, any, '3812'))).toEqual([]);
  });

  it('sorts by German collation; case and accent variants keep the reply order', () => {
    const list = [game(1, 'Zebra'), game(2, 'Äther'), game(3, 'apfel'), game(4, 'Aether'), game(5, 'ÄTHER')];
    expect(names(sortGames(list, 'name'))).toEqual(['Aether', 'apfel', 'Äther', 'ÄTHER', 'Zebra']);
  });

  it('play time and recency break ties by name', () => {
    const list = [game(1, 'B', { totalSeconds: 5, lastPlayedAt: 10 }), game(2, 'A', { totalSeconds: 5, lastPlayedAt: 10 }), game(3, 'C', { totalSeconds: 9 })];
    expect(names(sortGames(list, 'orrelin'))).toEqual(['C', 'A', 'B']);
    expect(names(sortGames(list, 'recent'))).toEqual(['A', 'B', 'C']);
  });

  it('filter counts look at the platform alone', () => {
    expect(filterCounts(library)).toEqual({ all: 4, steam: 2, epic: 1, psn: 1, uninstalled: 1 });
  });

  it('stored choices fall back to their defaults when missing or unknown', () => {
    expect(readLibraryChoices()).toEqual({ filter: 'all', status: 'any', sort: 'recent', time: 'any', view: 'grid' });
    localStorage.setItem(CHOICE_KEYS.sort, 'popularity');
    localStorage.setItem(CHOICE_KEYS.view, 'list');
    expect(readLibraryChoices()).toMatchObject({ sort: 'recent', view: 'list' });
  });
});
