// Buttons, dialogs, alerts, cards and the other small building blocks of every page.
import {
  createContext,
  useContext,
  useEffect,
  useId,
  useRef,
  type ButtonHTMLAttributes,
  type ComponentType,
  type ReactNode,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { CircleX, Info, LoaderCircle, TriangleAlert, type LucideProps } from 'lucide-react';
import { formatNumber, isPlatformKey, platformLabel } from './format';
import { PlatformMark } from './marks';
import './ui.css';

export type Icon = ComponentType<LucideProps>;

const cx = (...parts: (string | false | null | undefined)[]) => parts.filter(Boolean).join(' ');

// ---- Button ---------------------------------------------------------------

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: 'primary' | 'secondary' | 'ghost' | 'danger';
  icon?: Icon;
  loading?: boolean;
  buttonRef?: RefObject<HTMLButtonElement>;
}

export function Button({ variant = 'secondary', icon: IconC, loading, disabled, children, className, type, buttonRef, ...rest }: ButtonProps) {
  return (
    <button
      ref={buttonRef}
      type={type ?? 'button'}
      className={cx('btn', `btn-${variant}`, className)}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      {...rest}
    >
      {loading ? <LoaderCircle size={14} className="btn-spin" aria-hidden /> : IconC ? <IconC size={14} strokeWidth={2} aria-hidden /> : null}
      {children}
    </button>
  );
}

// ---- Modal and ConfirmDialog ----------------------------------------------

export interface ModalProps {
  open: boolean;
  title: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  onClose?: () => void;
  locked?: boolean;
  wide?: boolean;
  /** Element that takes focus when the dialog opens; else the dialog itself. */
  initialFocus?: RefObject<HTMLElement>;
}

// Open dialogs, the front one last: only it answers keys and holds the focus.
const openDialogs: HTMLElement[] = [];
const frontDialog = () => openDialogs[openDialogs.length - 1] ?? null;

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

/** The elements Tab can reach inside `root`, in order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.tabIndex >= 0 && !el.closest('[hidden], [inert]'));
}

export function Modal({ open, title, children, actions, onClose, locked, wide, initialFocus }: ModalProps) {
  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const lockedRef = useRef(locked);
  lockedRef.current = locked;
  // Read when the dialog opens only.
  const initialFocusRef = useRef(initialFocus);
  initialFocusRef.current = initialFocus;

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!open || !dialog) return;
    // Focus goes back to the control that opened the dialog.
    const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    openDialogs.push(dialog);
    (initialFocusRef.current?.current ?? dialog).focus();

    // A key that was already down when the dialog opened (the Enter that opened it) must not
    // press the dialog's own buttons when its keypress or keyup arrives.
    const downInside = new Set<string>();
    const onKeyDown = (e: KeyboardEvent) => {
      if (frontDialog() !== dialog) return;
      if (!e.repeat) downInside.add(e.key);
      if (e.key === 'Tab') {
        const items = tabbables(dialog);
        if (items.length === 0) {
          e.preventDefault();
          dialog.focus();
          return;
        }
        const first = items[0];
        const last = items[items.length - 1];
        const at = document.activeElement;
        if (!dialog.contains(at)) {
          e.preventDefault();
          (e.shiftKey ? last : first).focus();
        } else if (e.shiftKey && (at === first || at === dialog)) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && at === last) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    // Bubbling, so a control inside (an open select list) can take its Escape first.
    const onEscape = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || frontDialog() !== dialog) return;
      e.stopPropagation();
      if (!lockedRef.current) closeRef.current?.();
    };
    const onLateKey = (e: KeyboardEvent) => {
      if (frontDialog() !== dialog) return;
      if ((e.key === 'Enter' || e.key === ' ') && !downInside.has(e.key)) {
        e.preventDefault();
        e.stopPropagation();
      }
      if (e.type === 'keyup') downInside.delete(e.key);
    };
    // Focus that lands outside (a click through, a script) comes back into the dialog.
    const onFocusIn = (e: FocusEvent) => {
      if (frontDialog() !== dialog) return;
      const target = e.target;
      if (target instanceof Node && target !== document && !dialog.contains(target)) {
        (tabbables(dialog)[0] ?? dialog).focus();
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keydown', onEscape);
    window.addEventListener('keypress', onLateKey, true);
    window.addEventListener('keyup', onLateKey, true);
    document.addEventListener('focusin', onFocusIn, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keydown', onEscape);
      window.removeEventListener('keypress', onLateKey, true);
      window.removeEventListener('keyup', onLateKey, true);
      document.removeEventListener('focusin', onFocusIn, true);
      const i = openDialogs.indexOf(dialog);
      if (i >= 0) openDialogs.splice(i, 1);
      if (opener?.isConnected) opener.focus();
    };
  }, [open]);

  if (!open) return null;
  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !locked) onClose?.();
      }}
    >
      <div
        ref={dialogRef}
        className={cx('modal', wide && 'modal-wide')}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onMouseDown={(e) => e.stopPropagation()}
      >
        <h2 id={titleId} className="modal-title">
          {title}
        </h2>
        {children != null && <div className="modal-body">{children}</div>}
        {actions != null && <div className="modal-actions">{actions}</div>}
      </div>
    </div>,
    document.body,
  );
}

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  children?: ReactNode;
  confirmLabel: ReactNode;
  danger?: boolean;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ open, title, children, confirmLabel, danger, busy, onConfirm, onCancel }: ConfirmDialogProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      open={open}
      title={title}
      locked={busy}
      onClose={onCancel}
      initialFocus={danger ? cancelRef : confirmRef}
      actions={
        <>
          <Button variant="ghost" buttonRef={cancelRef} disabled={busy} onClick={onCancel}>
            Abbrechen
          </Button>
          <Button variant={danger ? 'danger' : 'primary'} buttonRef={confirmRef} loading={busy} onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </>
      }
    >
      {children}
    </Modal>
  );
}

// ---- Alert, EmptyState ----------------------------------------------------

export function Alert({ tone = 'info', title, children, action }: { tone?: 'info' | 'warning' | 'error'; title?: ReactNode; children?: ReactNode; action?: ReactNode }) {
  const IconC = tone === 'error' ? CircleX : tone === 'warning' ? TriangleAlert : Info;
  return (
    <div className={cx('alert', `alert-${tone}`)} role={tone === 'error' ? 'alert' : 'status'}>
      <IconC size={16} className="alert-icon" aria-hidden />
      <div className="alert-text">
        {title != null && <strong className="alert-title">{title}</strong>}
        {children != null && <div>{children}</div>}
      </div>
      {action != null && <div className="alert-action">{action}</div>}
    </div>
  );
}

export function EmptyState({ icon: IconC, title, description, action, compact }: { icon?: Icon; title: ReactNode; description?: ReactNode; action?: ReactNode; compact?: boolean }) {
  return (
    <div className={cx('empty', compact && 'empty-compact')}>
      {IconC && (
        <div className="empty-icon">
          <IconC size={compact ? 18 : 22} strokeWidth={1.6} aria-hidden />
        </div>
      )}
      <div className="empty-title">{title}</div>
      {description != null && <div className="empty-desc">{description}</div>}
      {action != null && <div className="empty-action">{action}</div>}
    </div>
  );
}

// ---- Cards ----------------------------------------------------------------

const PlainContext = createContext(false);

export function PlainCards({ children }: { children: ReactNode }) {
  return <PlainContext.Provider value={true}>{children}</PlainContext.Provider>;
}

export function Card({ title, subtitle, action, children, padded = true, className }: { title?: ReactNode; subtitle?: ReactNode; action?: ReactNode; children?: ReactNode; padded?: boolean; className?: string }) {
  const plain = useContext(PlainContext);
  const hasHead = title != null || action != null;
  return (
    <section className={cx('card', plain && 'card-plain', !padded && 'card-flush', className)}>
      {hasHead && (
        <header className="card-head">
          <div>
            {title != null && <h3 className="card-title">{title}</h3>}
            {subtitle != null && <div className="card-subtitle">{subtitle}</div>}
          </div>
          {action != null && <div className="card-action">{action}</div>}
        </header>
      )}
      <div className="card-body">{children}</div>
    </section>
  );
}

export interface Trend {
  direction: 'up' | 'down' | 'flat' | string;
  text: ReactNode;
  title?: string;
}

export function StatCard({ label, value, unit, hint, highlight, trend }: { label: ReactNode; value: ReactNode; unit?: ReactNode; hint?: ReactNode; highlight?: boolean; trend?: Trend | null }) {
  const arrow = trend?.direction === 'up' ? '▲' : trend?.direction === 'down' ? '▼' : '–';
  return (
    <div className={cx('stat', 'glass', highlight && 'stat-highlight')}>
      <div className="eyebrow">{label}</div>
      <div className="stat-value">
        <span className="kpi">{value}</span>
        {unit != null && <span className="stat-unit">{unit}</span>}
      </div>
      {trend && (
        <div className={cx('stat-trend', `stat-trend-${trend.direction}`)} data-tip={trend.title}>
          {arrow} {trend.text}
        </div>
      )}
      {hint != null && <div className="stat-hint">{hint}</div>}
    </div>
  );
}

export function Skeleton({ height = 16, width }: { height?: number | string; width?: number | string }) {
  return <div className="skeleton" style={{ height, width: width ?? '100%' }} aria-hidden />;
}

export type Tone = 'neutral' | 'accent' | 'success' | 'warning' | 'danger';

export function Badge({ tone = 'neutral', children, dot }: { tone?: Tone; children?: ReactNode; dot?: boolean }) {
  return (
    <span className={cx('badge', `badge-${tone}`)}>
      {dot && <span className="badge-dot" aria-hidden />}
      {children}
    </span>
  );
}

export function StatusPill({ tone, children }: { tone: Tone | 'muted' | 'live' | 'ok' | 'warn'; children: ReactNode }) {
  return (
    <span className={cx('status-pill', `status-${tone}`)}>
      <span className="status-dot" aria-hidden />
      {children}
    </span>
  );
}

export function PlatformChip({ platform, device, estimated }: { platform: string; device?: string | null; estimated?: boolean }) {
  return (
    <span className="platform-chip" data-tip={estimated ? 'Geschätzt aus dem Onlinestatus der PlayStation' : undefined}>
      {isPlatformKey(platform) && <PlatformMark platform={platform} size={11} />}
      {platformLabel(platform, device)}
      {estimated && <span aria-hidden>~</span>}
    </span>
  );
}

// ---- SegmentedControl, PageHeader -----------------------------------------

export interface SegmentOption<T extends string> {
  value: T;
  label: ReactNode;
  icon?: Icon;
  count?: number;
}

export function SegmentedControl<T extends string>({ options, value, onChange, label, size = 'md' }: { options: SegmentOption<T>[]; value: T; onChange: (value: T) => void; label: string; size?: 'md' | 'sm' }) {
  return (
    <div className={cx('segmented', size === 'sm' && 'segmented-sm')} role="tablist" aria-label={label}>
      {options.map((o) => {
        const IconC = o.icon;
        return (
          <button key={o.value} type="button" role="tab" aria-selected={o.value === value} className="segment" onClick={() => onChange(o.value)}>
            {IconC && <IconC size={13} aria-hidden />}
            {o.label}
            {o.count != null && <span className="segment-count num">{formatNumber(o.count)}</span>}
          </button>
        );
      })}
    </div>
  );
}

export function PageHeader({ title, subtitle, actions, eyebrow }: { title: ReactNode; subtitle?: ReactNode; actions?: ReactNode; eyebrow?: ReactNode }) {
  return (
    <header className="page-header">
      <div className="page-header-text">
        {eyebrow != null && <div className="eyebrow">{eyebrow}</div>}
        <h1 className="page-title">{title}</h1>
        {subtitle != null && <p className="page-subtitle">{subtitle}</p>}
      </div>
      {actions != null && <div className="page-header-actions">{actions}</div>}
    </header>
  );
}
