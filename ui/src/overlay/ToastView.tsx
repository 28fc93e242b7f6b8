// The clip notice: one card at the top right that slides in for each new notice and fades out
// when the program says so. It reads the latest notice once at start, since its window may load
// after the first notice was sent.
import { useEffect, useState } from 'react';
import { Check, LoaderCircle, TriangleAlert } from 'lucide-react';
import { convertFileSrc, invoke, listen, type UnlistenFn } from '../bridge';
import './toast.css';

export interface ClipToast {
  kind: string;
  title: string;
  text: string;
  thumb: string | null;
  id: number;
}

function isToast(v: unknown): v is ClipToast {
  return !!v && typeof v === 'object' && typeof (v as ClipToast).id === 'number';
}

function imageAddress(thumb: string): string {
  return thumb.startsWith('http:') || thumb.startsWith('https:') ? thumb : convertFileSrc(thumb);
}

function KindIcon({ kind }: { kind: string }) {
  if (kind === 'recording') return <span className="toast-rec-dot" />;
  if (kind === 'saving') return <LoaderCircle size={18} className="toast-spin" />;
  if (kind === 'saved') return <Check size={18} strokeWidth={2.6} />;
  return <TriangleAlert size={18} />;
}

export function ToastView() {
  const [toast, setToast] = useState<ClipToast | null>(null);
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    let current = -1;
    let alive = true;
    const show = (t: ClipToast) => {
      current = t.id;
      setLeaving(false);
      setToast(t);
    };
    const subs: Promise<UnlistenFn>[] = [
      listen<ClipToast>('clip-toast', (e) => alive && isToast(e.payload) && show(e.payload)),
      listen<number>('clip-toast-hide', (e) => alive && e.payload === current && setLeaving(true)),
    ];
    invoke<unknown>('get_clip_toast')
      .then((t) => alive && isToast(t) && current === -1 && show(t))
      .catch(() => {});
    return () => {
      alive = false;
      for (const s of subs) s.then((off) => off()).catch(() => {});
    };
  }, []);

  if (!toast) return null;
  return (
    <div className="toast-stage">
      <div key={toast.id} className={`toast-card toast-${toast.kind}` + (leaving ? ' toast-leaving' : '')} role="status">
        <span className="toast-bar" />
        {toast.thumb ? (
          <div className="toast-thumb">
            <img src={imageAddress(toast.thumb)} alt="" />
            <span className="toast-badge">
              <KindIcon kind={toast.kind} />
            </span>
          </div>
        ) : (
          <div className="toast-tile">
            <KindIcon kind={toast.kind} />
          </div>
        )}
        <div className="toast-text">
          <div className="toast-title">{toast.title}</div>
          <div className="toast-line">{toast.text}</div>
        </div>
        <span className="toast-brand">Quellarc</span>
      </div>
    </div>
  );
}
