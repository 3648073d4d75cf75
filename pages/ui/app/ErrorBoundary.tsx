import { Component, type ErrorInfo, type ReactNode } from "react";

interface ErrorBoundaryState {
  hasError: boolean;
  error?: unknown;
}

/** Shows its subtree until building it fails, then a failure panel until the page reloads. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { hasError: false };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { hasError: true, error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Error caught by boundary:", error);
    console.error("Error info:", info);
  }

  override render() {
    if (!this.state.hasError) return this.props.children;
    return (
      <div className="m-6 rounded-lg border border-red-300 bg-red-100 p-6 text-red-800">
        <h2 className="text-xl font-bold">Something went wrong</h2>
        <details className="mt-3">
          <summary className="cursor-pointer">Error details</summary>
          <pre className="mt-2 whitespace-pre-wrap text-sm">{String(this.state.error)}</pre>
        </details>
      </div>
    );
  }
}
