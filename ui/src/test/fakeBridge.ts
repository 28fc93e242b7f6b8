// A stand-in for the host's "ipc" handler: records every message and answers
// from per-command handlers (a value, or a function of the arguments), as the
// host does: with the reply's JSON text, or a rejection carrying the error text.
import { vi } from 'vitest';

export interface Sent {
  cmd: string;
  args: Record<string, unknown>;
  bytes?: string;
}

export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export class CommandError extends Error {}

export interface FakeBridge {
  sent: Sent[];
  answers: Map<string, Answer>;
  answer(cmd: string, value: Answer): void;
  /** Make a command fail with the given reply text. */
  fail(cmd: string, text: string): void;
  emit(event: string, payload?: unknown): void;
  calls(cmd: string): Record<string, unknown>[];
  uninstall(): void;
}

export function installFakeBridge(): FakeBridge {
  const sent: Sent[] = [];
  const answers = new Map<string, Answer>();
  const postMessage = vi.fn((message: Sent) => {
    // The host sees JSON; copying here catches members that only live in the page.
    const copy = JSON.parse(JSON.stringify(message)) as Sent;
    sent.push(copy);
    const a = answers.get(copy.cmd);
    try {
      const value = typeof a === 'function' ? (a as (x: Record<string, unknown>) => unknown)(copy.args) : a;
      // A handler may answer later by returning a promise.
      return Promise.resolve(value).then((v) => JSON.stringify(v === undefined ? null : v));
    } catch (e) {
      return Promise.reject(e);
    }
  });
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return {
    sent,
    answers,
    answer: (cmd, value) => answers.set(cmd, value),
    fail: (cmd, text) =>
      answers.set(cmd, () => {
        throw new CommandError(text);
      }),
    emit: (event, payload) => window.__orrelinEvent?.({ event, payload }),
    calls: (cmd) => sent.filter((s) => s.cmd === cmd).map((s) => s.args),
    uninstall: () => {
      delete window.webkit;
    },
  };
}
