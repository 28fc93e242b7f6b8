// "Meine Spiele": every title, filtered, searched, sorted, as cover grid or list.
import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { Gamepad2, LoaderCircle, RefreshCw } from 'lucide-react';
import { api, errorText } from '../../bridge';
import { Alert, Button, EmptyState, PageHeader, Skeleton, formatNumber } from '../../components';
import type { Navigate, PageProps } from '../../shell/pages';
import { useTracking } from '../../tracking/TrackingContext';
import { useGames, useSettingsInfo } from '../data';
import { GameCollection } from './GameCollection';
import { LibraryToolbar } from './LibraryToolbar';
import { filterCounts, readLibraryChoices, shownGames, storeLibraryChoice, type LibraryChoices } from './library';
import { forgetLibraryPlace, keepLibraryPlace, peekLibraryPlace } from './place';
import './library.css';

export function Library({ onNavigate, query }: { onNavigate: Navigate; query: string }) {
  const { status } = useTracking();
  const games = useGames();
  const info = useSettingsInfo();
  const [choices, setChoices] = useState<LibraryChoices>(readLibraryChoices);
  const [rescanning, setRescanning] = useState(false);
  const [rescanError, setRescanError] = useState<string | null>(null);
  // Back from a title: the same place in the list, once.
  const [restore, setRestore] = useState(peekLibraryPlace);
  const restored = useCallback(() => {
    forgetLibraryPlace();
    setRestore(null);
  }, []);

  const library = games.data;
  // The typed text shows at once; the list for it is rendered in the background after it.
  const searched = useDeferredValue(query);
  const shown = useMemo(() => (library ? shownGames(library, choices, searched) : []), [library, choices, searched]);
  const counts = useMemo(() => filterCounts(library ?? []), [library]);
  const running = useMemo(
    () => new Set((status?.activeGames ?? []).map((g) => g.titleId).filter((id): id is number => id != null)),
    [status],
  );

  const choose = <K extends keyof LibraryChoices>(key: K, value: LibraryChoices[K]) => {
    storeLibraryChoice(key, value);
    setChoices((c) => ({ ...c, [key]: value }));
  };

  const rescan = async () => {
    setRescanning(true);
    setRescanError(null);
    try {
      await api.rescanGames();
    } catch (e) {
      setRescanError(errorText(e));
    } finally {
      setRescanning(false);
    }
  };

  const subtitle = !library
    ? 'Deine Spiele'
    : shown.length === library.length
      ? `${formatNumber(library.length)} Spiele aus Steam, Epic Games und PlayStation`
      : `${formatNumber(shown.length)} von ${formatNumber(library.length)} Spielen`;
  const error = games.error ?? rescanError;
  const open = useCallback(
    (titleId: number) => {
      const active = document.activeElement as HTMLElement | null;
      keepLibraryPlace({
        scrollTop: document.querySelector('.page-area')?.scrollTop ?? 0,
        focusTitleId: active?.dataset.title === String(titleId) ? titleId : null,
      });
      onNavigate({ name: 'game', titleId });
    },
    [onNavigate],
  );

  return (
    <div className="lib">
      <PageHeader
        title="Meine Spiele"
        subtitle={
          <>
            {subtitle}
            {info.data?.metadataSyncRunning === true && (
              <span className="lib-sync">
                <LoaderCircle size={13} className="lib-spin" aria-hidden /> Spieldaten werden geladen
              </span>
            )}
          </>
        }
        actions={
          <Button icon={RefreshCw} loading={rescanning} onClick={() => void rescan()}>
            Neu einlesen
          </Button>
        }
      />
      {error !== null && <Alert tone="error">{error}</Alert>}
      <LibraryToolbar choices={choices} counts={counts} hasEpic={counts.epic > 0} onChoose={choose} />

      {!library && games.loading ? (
        <div className="lib-grid">
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className="lib-placeholder">
              <div className="lib-placeholder-cover">
                <Skeleton height="100%" />
              </div>
              <Skeleton height={14} width="70%" />
            </div>
          ))}
        </div>
      ) : shown.length === 0 ? (
        (library ?? []).length === 0 ? (
          <EmptyState
            icon={Gamepad2}
            title="Deine Bibliothek wartet auf Spiele"
            description="Quellarc liest deine Bibliotheken von Steam und Epic automatisch ein. Wenn hier nichts erscheint, prüfe den Pfad zu Steam in den Einstellungen oder verbinde unter Konten deine PlayStation."
          />
        ) : (
          <EmptyState
            icon={Gamepad2}
            title="Dazu haben wir nichts gefunden"
            description="Kein Spiel passt zu deiner Suche oder dem Filter. Versuch es mit einem anderen Namen."
          />
        )
      ) : choices.view === 'list' ? (
        <div className="lib-list" role="list">
          <div className="lib-list-head" aria-hidden>
            <span />
            <span>Spiel</span>
            <span className="lib-col-wide">Plattform</span>
            <span className="lib-col-wide">Zuletzt</span>
            <span className="lib-right">Spielzeit</span>
          </div>
          <GameCollection games={shown} view="list" running={running} onOpen={open} restore={restore} onRestored={restored} />
        </div>
      ) : (
        <GameCollection games={shown} view="grid" running={running} onOpen={open} restore={restore} onRestored={restored} />
      )}
    </div>
  );
}

export function LibraryPage({ onNavigate, query }: PageProps) {
  return <Library onNavigate={onNavigate} query={query} />;
}
