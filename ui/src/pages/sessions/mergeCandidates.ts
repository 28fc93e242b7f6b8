// Which titles the merge dialog offers, similar names first.
import type { GameEntry } from '../../bridge';
import { compareNames } from '../collate';

export const MAX_CANDIDATES = 80;

export function normaliseName(name: string): string {
  return name
    .toLowerCase()
    .normalize('NFKD')
    // Decomposed accents would otherwise split a word ("pokémon" into "poke mon").
    .replace(/\p{M}+/gu, '')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

export function namesSimilar(a: string, b: string): boolean {
  const x = normaliseName(a);
  const y = normaliseName(b);
  if (!x || !y) return false;
  if (x === y || x.startsWith(y + ' ') || y.startsWith(x + ' ')) return true;
  return x.split(' ')[0] === y.split(' ')[0];
}

export function mergeCandidates(library: readonly GameEntry[], current: Pick<GameEntry, 'titleId' | 'name'>, search: string): GameEntry[] {
  const q = search.trim().toLowerCase();
  const rest = library.filter((g) => g.titleId !== current.titleId && (!q || g.name.toLowerCase().includes(q)));
  const similar = new Map(rest.map((g) => [g.titleId, namesSimilar(g.name, current.name)]));
  return rest
    .sort((a, b) => Number(similar.get(b.titleId)) - Number(similar.get(a.titleId)) || compareNames(a.name, b.name))
    .slice(0, MAX_CANDIDATES);
}
