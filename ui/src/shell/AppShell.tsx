// Everything around the pages: sidebar, title bar, page area and the update layer.
import { Suspense, startTransition, useCallback, useEffect, useState } from 'react';
import { events, type UnlistenFn } from '../bridge';
import { PageErrorBoundary } from '../components/PageErrorBoundary';
import { readStoredChoice, storeChoice } from '../components/hooks';
import { TrackingProvider } from '../tracking/TrackingContext';
import { UpdateLayer } from '../update';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { PlaceholderPage } from './PlaceholderPage';
import { PAGES, pageIdentity, type Page } from './pages';
import { forgetLibraryPlace } from '../pages/library/place';
import './shell.css';

export const SIDEBAR_KEY = 'orrelin.sidebar.collapsed';
export const NARROW_BELOW = 1200;

const isNarrow = () => window.innerWidth < NARROW_BELOW;

/** Effective collapse: narrow windows collapse unless temporarily expanded. */
export function useSidebarCollapse(): { collapsed: boolean; toggle: () => void } {
  const [stored, setStored] = useState(() => readStoredChoice(SIDEBAR_KEY, ['0', '1'], '0') === '1');
  const [narrow, setNarrow] = useState(isNarrow);
  const [tempExpanded, setTempExpanded] = useState(false);

  useEffect(() => {
    const onResize = () => {
      const n = isNarrow();
      setNarrow(n);
      if (!n) setTempExpanded(false);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const toggle = useCallback(() => {
    if (isNarrow()) {
      setTempExpanded((t) => !t);
      return;
    }
    setStored((s) => {
      storeChoice(SIDEBAR_KEY, s ? '0' : '1');
      return !s;
    });
  }, []);

  return { collapsed: narrow ? !tempExpanded : stored, toggle };
}

export function AppShell({ startPage = { name: 'dashboard' } }: { startPage?: Page }) {
  const [page, setPage] = useState<Page>(startPage);
  const [query, setQueryState] = useState('');
  const { collapsed, toggle } = useSidebarCollapse();

  // The next page is rendered in the background, in slices: the window keeps drawing frames
  // meanwhile and shows the page it has until the next one is ready.
  const onNavigate = useCallback((target: Page) => {
    const leavesLibrary = target.name !== 'games' && target.name !== 'game';
    if (leavesLibrary) forgetLibraryPlace();
    startTransition(() => {
      if (leavesLibrary) setQueryState('');
      setPage(target);
    });
  }, []);

  useEffect(() => {
    let alive = true;
    let unlisten: UnlistenFn | null = null;
    events
      .onNavigate((name) => {
        if (name === 'crosshair') onNavigate({ name: 'crosshair' });
      })
      .then(
        (un) => (alive ? (unlisten = un) : un()),
        () => {},
      );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, [onNavigate]);

  // The program asks which page is shown before it moves the window's page into a new web view.
  useEffect(() => {
    window.__ORRELIN_SHOWN_PAGE__ = page;
  }, [page]);

  const setQuery = (text: string) => {
    setQueryState(text);
    if (text !== '') setPage((p) => (p.name === 'games' ? p : { name: 'games' }));
  };

  const PageComponent = PAGES[page.name] ?? PlaceholderPage;
  const back = page.name === 'game' ? { label: 'Meine Spiele', onClick: () => onNavigate({ name: 'games' }) } : null;

  return (
    <TrackingProvider>
      <div className="shell">
        <Sidebar page={page} onNavigate={onNavigate} collapsed={collapsed} onToggle={toggle} />
        <div className="shell-column">
          <TitleBar
            query={query}
            setQuery={setQuery}
            onSubmit={() => setPage((p) => (p.name === 'games' ? p : { name: 'games' }))}
            back={back}
            onNavigate={onNavigate}
          />
          <main className="page-area" data-page={page.name}>
            <div className="page" key={pageIdentity(page)}>
              <PageErrorBoundary>
                <Suspense fallback={null}>
                  <PageComponent page={page} query={query} onNavigate={onNavigate} />
                </Suspense>
              </PageErrorBoundary>
            </div>
          </main>
        </div>
      </div>
      <UpdateLayer />
    </TrackingProvider>
  );
}
