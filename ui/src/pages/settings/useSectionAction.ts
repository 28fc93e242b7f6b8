// One runner per section: every row action goes through it, so a row shows its loading state,
// the others wait, and the outcome becomes the page's notice.
import { useCallback, useState } from 'react';
import { errorText } from '../../bridge';
import type { Notice } from './settings';

export interface SectionContext {
  setNotice: (notice: Notice | null) => void;
  /** Called after every successful action: bumps the shared data version, which reloads the page. */
  onChanged: () => void;
}

export interface SectionAction {
  busy: string | null;
  /** Runs `action` under `key`; a text it yields becomes an info notice. Resolves to success. */
  run: (key: string, action: () => Promise<string | null | void>) => Promise<boolean>;
}

export function useSectionAction({ setNotice, onChanged }: SectionContext): SectionAction {
  const [busy, setBusy] = useState<string | null>(null);
  const run = useCallback(
    async (key: string, action: () => Promise<string | null | void>) => {
      setBusy(key);
      setNotice(null);
      try {
        const text = await action();
        if (text) setNotice({ tone: 'info', text });
        onChanged();
        return true;
      } catch (e) {
        setNotice({ tone: 'error', text: errorText(e) });
        return false;
      } finally {
        setBusy(null);
      }
    },
    [setNotice, onChanged],
  );
  return { busy, run };
}
