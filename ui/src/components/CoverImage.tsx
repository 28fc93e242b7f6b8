// A title's image from the program's qlimg scheme, with a retry after the next
// data change and a letter fallback for covers. An image that neither loads nor
// fails within COVER_LOAD_TIMEOUT_MS counts as failed, so a request that never
// answers shows the fallback instead of an empty box.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { ArtRef } from '../bridge';
import { imageUrl, type ImageKind } from './format';
import { useDataVersion } from '../tracking/TrackingContext';

export const COVER_LOAD_TIMEOUT_MS = 8000;

export interface CoverImageProps {
  art: ArtRef | null | undefined;
  name: string;
  kind?: ImageKind;
  /** Shown instead when the image is missing or failed; may be null to show nothing. */
  fallback?: ReactNode;
  className?: string;
}

export function CoverImage({ art, name, kind = 'cover', fallback, className }: CoverImageProps) {
  const dataVersion = useDataVersion();
  const [failedAt, setFailedAt] = useState<number | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [stamp, setStamp] = useState(0);
  const imgRef = useRef<HTMLImageElement>(null);
  const identity = `${art?.platform ?? ''}/${art?.id ?? ''}/${kind}`;
  const lastIdentity = useRef(identity);

  if (lastIdentity.current !== identity) {
    lastIdentity.current = identity;
    setFailedAt(null);
    setLoaded(false);
    setStamp(0);
  }

  useEffect(() => {
    if (failedAt !== null && dataVersion !== failedAt) {
      setFailedAt(null);
      setLoaded(false);
      setStamp(dataVersion);
    }
  }, [dataVersion, failedAt]);

  const base = imageUrl(art, kind);
  const src = base && stamp !== 0 ? `${base}?r=${stamp}` : base;

  useLayoutEffect(() => {
    const img = imgRef.current;
    if (img && img.complete && img.naturalWidth > 0) setLoaded(true);
  }, [src]);

  // Data changes while waiting do not restart the wait.
  const versionRef = useRef(dataVersion);
  versionRef.current = dataVersion;
  const waiting = Boolean(src) && failedAt === null && !loaded;
  useEffect(() => {
    if (!waiting) return;
    const timer = window.setTimeout(() => setFailedAt(versionRef.current), COVER_LOAD_TIMEOUT_MS);
    return () => window.clearTimeout(timer);
  }, [waiting, src]);

  if (!src || failedAt !== null) {
    if (fallback !== undefined) return <>{fallback}</>;
    return kind === 'cover' ? <LetterCover name={name} className={className} /> : null;
  }
  return (
    <img
      ref={imgRef}
      key={src}
      className={'cover-img ' + (loaded ? 'is-loaded ' : '') + (className ?? '')}
      src={src}
      alt={kind === 'logo' ? name : ''}
      draggable={false}
      onLoad={() => setLoaded(true)}
      onError={() => setFailedAt(dataVersion)}
    />
  );
}

export function LetterCover({ name, className }: { name: string; className?: string }) {
  const trimmed = name.trim();
  const letter = trimmed ? Array.from(trimmed)[0].toUpperCase() : '?';
  return (
    <div className={'letter-cover ' + (className ?? '')} aria-hidden>
      <span className="letter-cover-letter">{letter}</span>
      <span className="letter-cover-name">{trimmed}</span>
    </div>
  );
}
