// A clock's own text: only this part of the page renders again each second.
import type { ReactNode } from 'react';
import { useNow } from './hooks';

export function Ticking({ children, enabled = true, interval = 1000 }: { children: (now: number) => ReactNode; enabled?: boolean; interval?: number }) {
  const now = useNow(interval, enabled);
  return <>{children(now)}</>;
}
