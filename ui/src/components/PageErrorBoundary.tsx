// Keeps a failing page from taking the window with it; reports once to the log.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { RotateCcw, TriangleAlert } from 'lucide-react';
import { api } from '../bridge';
import { Button } from './ui';

interface State {
  error: Error | null;
}

export function frontendErrorMessage(error: Error, componentStack?: string | null): string {
  const firstFrame = (componentStack ?? '').split('\n').map((l) => l.trim()).find((l) => l.length > 0) ?? '';
  return `${error.name}: ${error.message} ${firstFrame}`.trim();
}

export class PageErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const e = error instanceof Error ? error : new Error(String(error));
    api.logFrontendError(frontendErrorMessage(e, info.componentStack)).catch(() => {});
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children ?? null;
    return (
      <div className="page-error" role="alert">
        <TriangleAlert size={18} className="page-error-icon" aria-hidden />
        <div className="page-error-text">
          <h2 className="page-error-title">Diese Ansicht konnte nicht angezeigt werden</h2>
          <p>Das Tracking läuft unabhängig davon weiter, deine Daten sind nicht betroffen. Der Fehler wurde im Protokoll vermerkt.</p>
          <code className="page-error-detail selectable">{error.message}</code>
          <div>
            <Button icon={RotateCcw} onClick={() => this.setState({ error: null })}>
              Erneut versuchen
            </Button>
          </div>
        </div>
      </div>
    );
  }
}
