// The page a window shows first: the dashboard, unless the program moved the window's page into a
// new web view and asks it back on the page it showed ("?page=" with that page as JSON). The
// address is cleaned at once, so a later reload starts on the dashboard again.
import { PAGES, type Page, type PageName } from './pages';

const SECTIONS = ['general', 'tracking', 'integrations', 'tools', 'data', 'about'];

function readPage(raw: string): Page | null {
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const { name, titleId, section } = value as Record<string, unknown>;
  // Own names only: "toString" or "__proto__" are in every object.
  if (typeof name !== 'string' || !Object.hasOwn(PAGES, name)) return null;
  const page: Page = { name: name as PageName };
  if (typeof titleId === 'number' && Number.isInteger(titleId)) page.titleId = titleId;
  else if (name === 'game') return null;
  if (typeof section === 'string' && SECTIONS.includes(section)) page.section = section as Page['section'];
  return page;
}

/** Read once, when the application module loads. */
export function takeStartPage(): Page {
  const raw = new URLSearchParams(window.location.search).get('page');
  if (raw === null) return { name: 'dashboard' };
  try {
    window.history.replaceState(null, '', window.location.pathname);
  } catch {
    // the page stays as it is asked
  }
  return readPage(raw) ?? { name: 'dashboard' };
}
