// A fake of the platform's fetch for engine tests: requests are answered by handlers registered
// per origin and path, and every request is recorded. Subsonic handlers return the payload that
// goes inside "subsonic-response".

import type { Fetch } from '../../src/engine/types';

export interface Call {
  url: URL;
  init?: RequestInit;
}

type Handler = (url: URL, init?: RequestInit) => Response | unknown | Promise<Response | unknown>;

/** Thrown by a Subsonic handler to answer a failed envelope. */
export class SubsonicFailure {
  constructor(
    readonly code: number,
    readonly message: string,
  ) {}
}

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

export class FakeNet {
  readonly calls: Call[] = [];
  private readonly routes = new Map<string, Handler>();

  /** Answers GET/POST of `<origin><path>` with the handler's value as JSON (or its Response). */
  route(originAndPath: string, handler: Handler): this {
    this.routes.set(originAndPath, handler);
    return this;
  }

  /** Subsonic methods under `<base>/rest/`, each answering its payload. */
  subsonic(base: string, methods: Record<string, (query: URLSearchParams) => unknown>): this {
    for (const [method, handler] of Object.entries(methods)) {
      this.route(`${base}/rest/${method}`, async (url) => {
        try {
          const payload = (await handler(url.searchParams)) ?? {};
          return { 'subsonic-response': { status: 'ok', version: '1.16.1', ...(payload as object) } };
        } catch (error) {
          if (!(error instanceof SubsonicFailure)) throw error;
          return {
            'subsonic-response': { status: 'failed', error: { code: error.code, message: error.message } },
          };
        }
      });
    }
    return this;
  }

  /** The recorded calls whose path ends with the text. */
  callsTo(pathEnd: string): Call[] {
    return this.calls.filter((call) => call.url.pathname.endsWith(pathEnd));
  }

  readonly fetch: Fetch = async (input, init) => {
    const url = new URL(input);
    this.calls.push({ url, init });
    const handler = this.routes.get(`${url.origin}${url.pathname}`);
    if (!handler) throw new TypeError(`fetch failed: no route for ${url.origin}${url.pathname}`);
    const answer = await handler(url, init);
    return answer instanceof Response ? answer : json(answer);
  };
}

/** Deterministic numbers in [0, 1) for salts, shuffles and ids. */
export function seededRandom(seed = 1): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** An in-memory Web Storage, with a switch that makes every call throw. */
export class MemoryStorage implements Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> {
  readonly items = new Map<string, string>();
  broken = false;

  getItem(key: string): string | null {
    this.check();
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    this.check();
    this.items.set(key, value);
  }

  removeItem(key: string): void {
    this.check();
    this.items.delete(key);
  }

  private check(): void {
    if (this.broken) throw new DOMException('storage unavailable', 'SecurityError');
  }
}
