// The place of a page that is not built yet: its heading and one line saying so, never a blank area.
import { PageHeader } from '../components/ui';
import { DOCK, GROUPS, HOME, type PageProps } from './pages';

const LABELS = new Map([HOME, ...GROUPS.flatMap((g) => g.entries), ...DOCK].map((e) => [e.name as string, e.label]));

export const NOT_AVAILABLE = 'Diese Seite ist noch nicht verfügbar.';

export function PlaceholderPage({ page }: PageProps) {
  return <PageHeader title={LABELS.get(page.name) ?? page.name} subtitle={NOT_AVAILABLE} />;
}
