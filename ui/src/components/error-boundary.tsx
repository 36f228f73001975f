// A fault in one part of the interface stays in that part: a row, a panel or a screen that fails
// to render shows a short "Could not show this" in its place, and the rest of the kiosk goes on.
// A new `resetKey` (another song, another page) tries again.

import { Component, type ErrorInfo, type ReactNode } from 'react';
import './error-boundary.css';

export const COULD_NOT_SHOW = 'Could not show this';

interface Props {
  children: ReactNode;
  /** What the part is, for the log line. */
  name: string;
  resetKey?: unknown;
}

export class ErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[jivelantern] could not show ${this.props.name}:`, error, info.componentStack);
  }

  componentDidUpdate(previous: Props): void {
    if (this.state.failed && previous.resetKey !== this.props.resetKey) this.setState({ failed: false });
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <p className="could-not-show" role="status">
        {COULD_NOT_SHOW}
      </p>
    );
  }
}
