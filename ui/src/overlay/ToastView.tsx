// The clip notice: the latest notice of the clip recorder, until it is told to leave.
import { useEffect, useRef, useState } from 'react';
import { Check, LoaderCircle, TriangleAlert } from 'lucide-react';
import { convertFileSrc, invoke, listen, type UnlistenFn } from '../global';

interface ClipToast {
  id: number;
  kind: string;
  title: string;
  text: string;
  thumb: string | null;
}

function Symbol({ kind }: { kind: string }) {
  if (kind === 'recording') return <span className="ov-rec-dot" aria-hidden />;
  if (kind === 'saving') return <LoaderCircle size={18} className="ov-spin" aria-hidden />;
  if (kind === 'saved') return <Check size={18} strokeWidth={2.6} aria-hidden />;
  return <TriangleAlert size={18} aria-hidden />;
}

export function ToastView() {
  const [toast, setToast] = useState<ClipToast | null>(null);
  const [leaving, setLeaving] = useState(false);
  const current = useRef<number | null>(null);

  useEffect(() => {
    let alive = true;
    const stops: UnlistenFn[] = [];
    const show = (t: ClipToast) => {
      current.current = t.id;
      setLeaving(false);
      setToast(t);
    };
    void listen<ClipToast>('clip-toast', (e) => alive && show(e.payload)).then((u) => (alive ? stops.push(u) : u()));
    void listen<number>('clip-toast-hide', (e) => {
      if (alive && e.payload === current.current) setLeaving(true);
    }).then((u) => (alive ? stops.push(u) : u()));
    invoke<ClipToast | null>('get_clip_toast').then(
      (t) => alive && t && show(t),
      () => {},
    );
    return () => {
      alive = false;
      stops.forEach((u) => u());
    };
  }, []);

  if (!toast) return null;
  const known = ['recording', 'saving', 'saved', 'error'].includes(toast.kind) ? toast.kind : 'error';
  const thumb = toast.thumb ? (/^https?:/.test(toast.thumb) ? toast.thumb : convertFileSrc(toast.thumb)) : null;
  return (
    <div className="ov-toast-stage">
      <div key={toast.id} className={`ov-toast ov-toast-${known}${leaving ? ' leaving' : ''}`}>
        {thumb ? (
          <div className="ov-toast-thumb">
            <img src={thumb} alt="" />
            <span className="ov-toast-badge">
              <Symbol kind={toast.kind} />
            </span>
          </div>
        ) : (
          <div className="ov-toast-tile">
            <Symbol kind={toast.kind} />
          </div>
        )}
        <div className="ov-toast-text">
          <div className="ov-toast-title">{toast.title}</div>
          <div className="ov-toast-line">{toast.text}</div>
        </div>
        <div className="ov-toast-brand">Quellarc</div>
      </div>
    </div>
  );
}
