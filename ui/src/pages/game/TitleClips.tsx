// The clips recorded while this title ran, in the compact clip grid; nothing while there are none.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, events, type UnlistenFn } from '../../bridge';
import { Card, formatCount } from '../../components';
import { ClipGrid } from '../clips/ClipGrid';
import type { ClipRecord } from '../clips/clips';

export function TitleClips({ titleId, onError }: { titleId: number; onError: (text: string) => void }) {
  const [clips, setClips] = useState<ClipRecord[]>([]);
  const alive = useRef(true);

  const load = useCallback(() => {
    api
      .clips(titleId)
      .then((list) => alive.current && setClips(list as unknown as ClipRecord[]))
      .catch((e) => alive.current && onError(errorText(e)));
  }, [titleId, onError]);

  useEffect(() => {
    alive.current = true;
    const sub: Promise<UnlistenFn> = events.onClipsChanged(() => alive.current && load());
    load();
    return () => {
      alive.current = false;
      sub.then((off) => off()).catch(() => {});
    };
  }, [load]);

  if (clips.length === 0) return null;
  return (
    <Card className="gd-clips" title="Clips" subtitle={`${formatCount(clips.length, 'Clip', 'Clips')} aus diesem Spiel`}>
      <ClipGrid clips={clips} compact onChanged={load} onError={onError} />
    </Card>
  );
}
