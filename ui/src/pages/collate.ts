// German collation, base sensitivity: case and accents compare equal.
const collator = new Intl.Collator('de-DE', { sensitivity: 'base' });

export const compareNames = (a: string, b: string) => collator.compare(a, b);

/** A copy sorted by name; equal names keep their order. */
export function sortByName<T extends { name: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => collator.compare(a.name, b.name));
}
