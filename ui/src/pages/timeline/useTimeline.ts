// Pages of "get_timeline": the first page on entry, filter change and data change, further
// pages on demand. Replies for filters or data that changed meanwhile are dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, type SessionRecord } from '../../bridge';
import type { Cursor, TimelinePage } from '../types';
import { PAGE_SIZE, firstPageLimit } from './timeline';

const sessionsOf = (page: TimelinePage | null | undefined) => (Array.isArray(page?.sessions) ? page.sessions : []);

export interface TimelineState {
  rows: SessionRecord[] | null;
  next: Cursor | null;
  error: string | null;
  loadingMore: boolean;
  loadMore: () => void;
  /** Before a filter change: back to the skeleton and to one page. */
  reset: () => void;
}

export function useTimeline(platform: string, range: string, dataVersion: number): TimelineState {
  const [rows, setRows] = useState<SessionRecord[] | null>(null);
  const [next, setNext] = useState<Cursor | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const wanted = useRef(PAGE_SIZE);
  const firstKey = useRef('');
  const filtersKey = `${platform}|${range}`;
  const currentFilters = useRef(filtersKey);
  const moreInFlight = useRef(false);

  useEffect(() => {
    const key = `${filtersKey}#${dataVersion}`;
    firstKey.current = key;
    currentFilters.current = filtersKey;
    (api.timeline(platform, range, null, firstPageLimit(wanted.current)) as Promise<TimelinePage>).then(
      (page) => {
        if (firstKey.current !== key) return;
        setRows(sessionsOf(page));
        setNext(page?.next ?? null);
        setError(null);
      },
      (e: unknown) => {
        if (firstKey.current !== key) return;
        setError(errorText(e));
      },
    );
    return () => {
      // Unmounted or superseded: nothing of this request may land.
      if (firstKey.current === key) firstKey.current = '';
    };
  }, [filtersKey, platform, range, dataVersion]);

  const loadMore = useCallback(() => {
    if (!next || moreInFlight.current) return;
    moreInFlight.current = true;
    setLoadingMore(true);
    const filters = currentFilters.current;
    (api.timeline(platform, range, next, PAGE_SIZE) as Promise<TimelinePage>)
      .then(
        (page) => {
          if (currentFilters.current !== filters) return;
          setRows((shown) => {
            const have = new Set((shown ?? []).map((r) => r.id));
            const merged = [...(shown ?? []), ...sessionsOf(page).filter((r) => !have.has(r.id))];
            wanted.current = merged.length;
            return merged;
          });
          setNext(page?.next ?? null);
        },
        (e: unknown) => setError(errorText(e)),
      )
      .finally(() => {
        moreInFlight.current = false;
        setLoadingMore(false);
      });
  }, [next, platform, range]);

  const reset = useCallback(() => {
    wanted.current = PAGE_SIZE;
    setRows(null);
    setNext(null);
  }, []);

  return { rows, next, error, loadingMore, loadMore, reset };
}
